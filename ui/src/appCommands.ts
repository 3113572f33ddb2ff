// The window's commands as the shell wires them: the command table (the 44 named actions
// in their order, each with its label key, shortcut and handler), the window's key handler,
// and the start of the menu bridge. Actions whose feature this build does not have say so
// instead of failing silently.
import {
  closePalette,
  commandRegistry,
  createGlobalKeyHandler,
  displayShortcut,
  listenMenuCommands,
  shortcutStore,
  startMenuRefresh,
  togglePalette,
  type CommandRegistry,
} from './lib/actions';
import type { EditorView } from '@codemirror/view';
import { commands } from './lib/bindings';
import {
  convertChinese,
  copyPinyin,
  copyPlainText,
  copyRichText,
  formattingCommands,
  getActiveEditorView,
  handleGoToLine,
  runBenchmarkCommand,
  runScrollTestCommand,
} from './lib/editor';
import { t } from './lib/i18n';
import { message } from './lib/ipc';
import { projectStore, recentProjects } from './lib/projects';
import { toggleProjectSearch } from './lib/search';
import { openNewWindow, uiStore, workspace, type EditorContextMenu } from './lib/shell';
import { requestNewAgentSession } from './lib/agent';
import { requestNewChat } from './lib/aiTalk';
import { newFileInProject, newScratchFile, openMovePalette, sidebarSources } from './lib/sidebar';
import { newProjectDialog, saveCurrentFileAsTemplate } from './lib/templates';
import { tabsStore } from './lib/workspace';
import { closeTabHandler, renameCurrentFile, saveCurrentFile } from './lib/workspace/shellConnection.svelte';
import { openDirectory, openProject, requestProjectSwitcher } from './appProject';

/** What the command handlers call; the shell supplies it. */
export interface CommandContext {
  t: (key: string) => string;
  getActiveEditorView: () => unknown;
  renameCurrentFile: () => unknown;
  openNewWindow: () => unknown;
  handleNewFile: () => unknown;
  handleNewScratchFile: () => unknown;
  handleOpenDirectory: () => unknown;
  handleCloseTab: () => unknown;
  handleGoToLine: () => unknown;
  saveCurrentFileAsTemplate: () => unknown;
  togglePalette: () => void;
  openMovePalette: () => void;
  toggleProjectSearch: () => void;
  openExportDialog: () => void;
  openNewProjectDialog: () => void;
  toggleMindmapOverlay: () => void;
  requestProjectSwitcher: () => void;
}

type Shortcut = { store: true } | { fixed: string } | null;

interface CommandRow {
  id: string;
  labelKey: string;
  shortcut: Shortcut;
  handler: (ctx: CommandContext) => unknown;
}

const store: Shortcut = { store: true };
const fixed = (keys: string): Shortcut => ({ fixed: keys });

let portableMode: Promise<boolean> | null = null;

function isPortable(): Promise<boolean> {
  portableMode ??= commands.isPortableMode().then(
    (info) => !!info?.enabled,
    () => false,
  );
  return portableMode;
}

async function checkForUpdates(): Promise<void> {
  if (await isPortable()) {
    await message('Updates disabled in portable mode', { title: 'Check for Updates', kind: 'info' });
    return;
  }
  const { checkForUpdates: check } = await import('./lib/updates/updater');
  await check(false);
}

async function installCliShim(): Promise<void> {
  const { runInstallCliShim } = await import('./lib/updates/cliShim');
  await runInstallCliShim(t);
}

function formatting(id: keyof typeof formattingCommands): (ctx: CommandContext) => void {
  return (ctx) => {
    const view = ctx.getActiveEditorView();
    if (view) formattingCommands[id](view as never);
  };
}

/** A command on the active tab's live view; nothing without one. */
function onView(run: (view: EditorView) => Promise<void>): (ctx: CommandContext) => Promise<void> | undefined {
  return (ctx) => {
    const view = ctx.getActiveEditorView() as EditorView | null;
    return view ? run(view) : undefined;
  };
}

/** Uploads the active document's local images; the image-host code is loaded on first use. */
async function uploadAllImages(ctx: CommandContext): Promise<void> {
  const view = ctx.getActiveEditorView() as EditorView | null;
  if (!view) return;
  const host = await import('./lib/imageHost');
  await host.runUploadAllCommand(view, host.uploadBaseFolder(tabsStore.activeTab?.filePath, projectStore.dirPath));
}

/** The window's commands in registration order. */
export const COMMAND_TABLE: readonly CommandRow[] = [
  { id: 'new-window', labelKey: 'command.newWindow', shortcut: fixed('Cmd+Shift+N'), handler: (c) => c.openNewWindow() },
  { id: 'toggle-sidebar', labelKey: 'command.toggleSidebar', shortcut: store, handler: () => uiStore.toggleSidebar() },
  { id: 'toggle-outline', labelKey: 'command.toggleOutline', shortcut: store, handler: () => uiStore.toggleOutline() },
  { id: 'toggle-zen', labelKey: 'command.toggleZen', shortcut: store, handler: () => uiStore.toggleZen() },
  { id: 'toggle-draft', labelKey: 'command.toggleDraft', shortcut: store, handler: () => uiStore.toggleDraft() },
  { id: 'toggle-snapshot', labelKey: 'command.toggleSnapshot', shortcut: store, handler: () => uiStore.toggleSnapshot() },
  { id: 'toggle-stats', labelKey: 'command.toggleStats', shortcut: store, handler: () => uiStore.toggleStats() },
  { id: 'toggle-template', labelKey: 'command.toggleTemplate', shortcut: store, handler: () => uiStore.toggleTemplate() },
  {
    id: 'save-current-as-template',
    labelKey: 'command.saveCurrentAsTemplate',
    shortcut: store,
    handler: (c) => c.saveCurrentFileAsTemplate(),
  },
  { id: 'command-palette', labelKey: 'command.commandPalette', shortcut: store, handler: (c) => c.togglePalette() },
  {
    id: 'move-file',
    labelKey: 'command.moveFile',
    shortcut: store,
    handler: (c) => {
      if (tabsStore.activeTab && projectStore.dirPath) c.openMovePalette();
    },
  },
  { id: 'project-search', labelKey: 'command.projectSearch', shortcut: fixed('Cmd+Shift+F'), handler: (c) => c.toggleProjectSearch() },
  { id: 'image-host.upload-all', labelKey: 'command.imageHostUploadAll', shortcut: null, handler: uploadAllImages },
  { id: 'toggle-split', labelKey: 'command.toggleSplit', shortcut: store, handler: () => tabsStore.toggleSplit() },
  {
    id: 'new-file',
    labelKey: 'command.newFile',
    shortcut: store,
    handler: (c) => (projectStore.dirPath ? c.handleNewFile() : c.handleNewScratchFile()),
  },
  { id: 'new-project', labelKey: 'command.newProject', shortcut: null, handler: (c) => c.openNewProjectDialog() },
  { id: 'switch-project', labelKey: 'command.switchProject', shortcut: null, handler: (c) => c.requestProjectSwitcher() },
  { id: 'open-directory', labelKey: 'command.openDirectory', shortcut: store, handler: (c) => c.handleOpenDirectory() },
  { id: 'export-project', labelKey: 'command.exportProject', shortcut: store, handler: (c) => c.openExportDialog() },
  { id: 'close-tab', labelKey: 'command.closeTab', shortcut: store, handler: (c) => c.handleCloseTab() },
  { id: 'rename-file', labelKey: 'command.renameFile', shortcut: store, handler: (c) => c.renameCurrentFile() },
  { id: 'open-settings', labelKey: 'command.openSettings', shortcut: store, handler: () => uiStore.toggleSettings() },
  { id: 'go-to-line', labelKey: 'command.goToLine', shortcut: store, handler: (c) => c.handleGoToLine() },
  { id: 'toggle-mindmap', labelKey: 'command.toggleMindmap', shortcut: store, handler: (c) => c.toggleMindmapOverlay() },
  { id: 'toggle-ai-talk', labelKey: 'command.toggleAiTalk', shortcut: store, handler: () => workspace.view.togglePanel('ai-talk') },
  { id: 'toggle-ai-agent', labelKey: 'command.toggleAiAgent', shortcut: store, handler: () => workspace.view.togglePanel('ai-agent') },
  {
    id: 'ai-talk-new-session',
    labelKey: 'command.aiTalkNewSession',
    shortcut: store,
    handler: () => {
      // The panel makes the chat once it has loaded the project's sessions.
      requestNewChat();
      if (workspace.view.activePanelId !== 'ai-talk') workspace.view.togglePanel('ai-talk');
    },
  },
  {
    id: 'ai-agent-new-session',
    labelKey: 'command.aiAgentNewSession',
    shortcut: store,
    handler: () => {
      // The panel makes the session once it has loaded the project's sessions.
      requestNewAgentSession();
      if (workspace.view.activePanelId !== 'ai-agent') workspace.view.togglePanel('ai-agent');
    },
  },
  {
    id: 'ai-talk-save-chat',
    labelKey: 'command.aiTalkSaveChat',
    shortcut: store,
    handler: () => window.dispatchEvent(new CustomEvent('quillory:ai-talk:save-chat')),
  },
  { id: 'editor-bold', labelKey: 'command.bold', shortcut: store, handler: formatting('editor-bold') },
  { id: 'editor-italic', labelKey: 'command.italic', shortcut: store, handler: formatting('editor-italic') },
  { id: 'editor-link', labelKey: 'command.insertLink', shortcut: store, handler: formatting('editor-link') },
  { id: 'editor-heading', labelKey: 'command.toggleHeading', shortcut: store, handler: formatting('editor-heading') },
  { id: 'editor-code-inline', labelKey: 'command.inlineCode', shortcut: store, handler: formatting('editor-code-inline') },
  { id: 'editor-strikethrough', labelKey: 'command.strikethrough', shortcut: store, handler: formatting('editor-strikethrough') },
  { id: 'chinese-s2t', labelKey: 'command.simplifiedToTraditional', shortcut: null, handler: onView((v) => convertChinese(v, 's2t')) },
  { id: 'chinese-t2s', labelKey: 'command.traditionalToSimplified', shortcut: null, handler: onView((v) => convertChinese(v, 't2s')) },
  { id: 'chinese-pinyin', labelKey: 'command.generatePinyin', shortcut: null, handler: onView(copyPinyin) },
  { id: 'copy-rich-text', labelKey: 'command.copyRichText', shortcut: null, handler: onView(copyRichText) },
  { id: 'copy-plain-text', labelKey: 'command.copyPlainText', shortcut: null, handler: onView(copyPlainText) },
  { id: 'run-benchmark', labelKey: 'command.runBenchmark', shortcut: null, handler: () => runBenchmarkCommand() },
  { id: 'run-scroll-test', labelKey: 'command.runScrollTest', shortcut: null, handler: () => runScrollTestCommand() },
  { id: 'check-for-updates', labelKey: 'command.checkForUpdates', shortcut: null, handler: checkForUpdates },
  { id: 'install-cli-shim', labelKey: 'command.installCliShim', shortcut: null, handler: installCliShim },
];

/**
 * Registers the table's commands. A configurable command keeps the key string in force now;
 * a later change in the settings changes what the keys do, not the text shown for it.
 */
export function registerCommands(ctx: CommandContext, registry: CommandRegistry = commandRegistry): void {
  for (const row of COMMAND_TABLE) {
    const shortcut = row.shortcut === null ? undefined : 'fixed' in row.shortcut ? row.shortcut.fixed : shortcutStore.get(row.id);
    registry.registerSpec({ id: row.id, labelKey: row.labelKey, shortcut: shortcut || undefined, handler: () => row.handler(ctx) });
  }
}

/** What the shell itself owns and hands to its commands. */
export interface ShellHooks {
  openExportDialog: () => void;
  toggleMindmap: () => void;
}

/** The shell's context: the window's stores and flows. */
export function commandContext({ openExportDialog, toggleMindmap }: ShellHooks): CommandContext {
  return {
    t,
    getActiveEditorView,
    renameCurrentFile,
    openNewWindow: () => openNewWindow(),
    handleNewFile: newFileInProject,
    handleNewScratchFile: newScratchFile,
    handleOpenDirectory: openDirectory,
    handleCloseTab: () => closeTabHandler.handleCloseTab(),
    handleGoToLine: () => handleGoToLine(),
    saveCurrentFileAsTemplate: () => saveCurrentFileAsTemplate(getActiveEditorView, t, uiStore),
    togglePalette,
    openMovePalette,
    toggleProjectSearch,
    openExportDialog,
    openNewProjectDialog: () => {
      newProjectDialog.open = true;
    },
    toggleMindmapOverlay: toggleMindmap,
    requestProjectSwitcher,
  };
}

/** The window's key handler: the editor's context menu first, then the shortcut rules. */
export function windowKeyHandler(contextMenu: EditorContextMenu): (e: KeyboardEvent) => void {
  return createGlobalKeyHandler({
    openNewWindow: () => openNewWindow(),
    saveActiveFile: saveCurrentFile,
    toggleProjectSearch,
    getRecentProjects: () => recentProjects.list,
    openProjectFromPath: openProject,
    getOpenProjectDir: () => projectStore.dirPath,
    contextMenuOpen: () => contextMenu.state !== null,
    closeContextMenu: contextMenu.close,
    cycleActiveTab: (step) => tabsStore.cycleActiveTab(step),
    zenMode: () => uiStore.zenMode,
    leaveZen: () => (uiStore.zenMode = false),
    zoomIn: uiStore.zoomIn,
    zoomOut: uiStore.zoomOut,
    resetZoom: uiStore.resetZoom,
  });
}

/** A control's title with the current shortcut of the command it runs, when it has one. */
export function titleWithShortcut(label: string, commandId: string): string {
  const keys = displayShortcut(shortcutStore.get(commandId));
  return keys ? `${label} (${keys})` : label;
}

/**
 * The mount steps of the window's commands: the shortcut store gets the translator, the
 * commands register, the menu starts following the language and the recent list, and on
 * the first frame the menu's clicks start to arrive. Answers the function that undoes them.
 */
export function startCommands(hooks: ShellHooks): () => void {
  shortcutStore.setTranslator(t);
  registerCommands(commandContext(hooks));
  sidebarSources.connectNewFileShortcut(() => displayShortcut(shortcutStore.get('new-file')));
  const stopRefresh = startMenuRefresh(() => recentProjects.list);
  let stopListening: (() => void) | null = null;
  const frame = requestAnimationFrame(() => {
    stopListening = listenMenuCommands({ onOpenRecent: openProject });
  });
  return () => {
    cancelAnimationFrame(frame);
    stopRefresh();
    stopListening?.();
    closePalette();
  };
}
