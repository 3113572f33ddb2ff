// The command table: the 44 commands in order with their ids, labels in both languages and
// the shortcuts they carry, and what the handlers reach in the window's stores.
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ messages: [] as unknown[][] }));
vi.mock('./lib/ipc', async (original) => ({
  ...(await original<typeof import('./lib/ipc')>()),
  message: vi.fn(async (...args: unknown[]) => void shell.messages.push(args)),
}));
vi.mock('./lib/bindings', async (original) => {
  const real = await original<typeof import('./lib/bindings')>();
  return { ...real, commands: { ...real.commands, isPortableMode: async () => ({ enabled: true, data_root: '/opt/q/data' }) } };
});

import { CommandRegistry, secondaryLabelOf, shortcutStore } from './lib/actions';
import { i18n } from './lib/i18n';
import { projectStore } from './lib/projects';
import { nothingOpen, uiStore, workspace } from './lib/shell';
import { tabsStore } from './lib/workspace';
import { COMMAND_TABLE, registerCommands, type CommandContext } from './appCommands';

// id, English label, shortcut carried at registration (with no overrides stored).
const TABLE: [string, string, string | undefined][] = [
  ['new-window', 'New Window', 'Cmd+Shift+N'],
  ['toggle-sidebar', 'Toggle Sidebar', 'Cmd+Shift+B'],
  ['toggle-outline', 'Toggle Outline', 'Cmd+Shift+1'],
  ['toggle-zen', 'Toggle Zen Mode', 'Cmd+Alt+Z'],
  ['toggle-draft', 'Toggle Draft Note', 'Cmd+Shift+2'],
  ['toggle-snapshot', 'Toggle Snapshots', 'Cmd+Shift+3'],
  ['toggle-stats', 'Toggle Writing Stats', 'Cmd+Shift+4'],
  ['toggle-template', 'Toggle Templates Panel', 'Cmd+Alt+5'],
  ['save-current-as-template', 'Save Current File as Template…', undefined],
  ['command-palette', 'Command Palette', 'Cmd+Shift+P'],
  ['move-file', 'Move file to folder…', 'Cmd+M'],
  ['project-search', 'Search in Project', 'Cmd+Shift+F'],
  ['image-host.upload-all', 'Upload all local images in this document', undefined],
  ['toggle-split', 'Toggle Split View', 'Cmd+\\'],
  ['new-file', 'New File', 'Cmd+N'],
  ['new-project', 'New Project from Template', undefined],
  ['switch-project', 'Switch Project', undefined],
  ['open-directory', 'Open Directory', 'Cmd+O'],
  ['export-project', 'Export Project', 'Cmd+P'],
  ['close-tab', 'Close Tab', 'Cmd+W'],
  ['rename-file', 'Rename / Save As', 'Cmd+Shift+R'],
  ['open-settings', 'Open Settings', 'Cmd+,'],
  ['go-to-line', 'Go to Line', 'Cmd+G'],
  ['toggle-mindmap', 'Toggle Mindmap', 'Cmd+Shift+M'],
  ['toggle-ai-talk', 'Toggle AI Talk', 'Cmd+Shift+L'],
  ['toggle-ai-agent', 'Toggle AI Agent', 'Cmd+Shift+I'],
  ['ai-talk-new-session', 'AI Talk: New Chat Session', 'Cmd+Alt+N'],
  ['ai-agent-new-session', 'AI Agent: New Agent Session', 'Cmd+Alt+Shift+N'],
  ['ai-talk-save-chat', 'AI Talk: Save Chat to Project', 'Cmd+Alt+S'],
  ['editor-bold', 'Bold', 'Cmd+B'],
  ['editor-italic', 'Italic', 'Cmd+I'],
  ['editor-link', 'Insert Link', 'Cmd+K'],
  ['editor-heading', 'Toggle Heading', 'Cmd+H'],
  ['editor-code-inline', 'Inline Code', 'Cmd+E'],
  ['editor-strikethrough', 'Strikethrough', 'Cmd+Shift+X'],
  ['chinese-s2t', 'Convert to Traditional Chinese', undefined],
  ['chinese-t2s', 'Convert to Simplified Chinese', undefined],
  ['chinese-pinyin', 'Copy Pinyin to Clipboard', undefined],
  ['copy-rich-text', 'Copy as Rich Text', undefined],
  ['copy-plain-text', 'Copy as Plain Text', undefined],
  ['run-benchmark', 'Run Performance Benchmark (150K lines)', undefined],
  ['run-scroll-test', 'Run Scroll+Edit Stability Test', undefined],
  ['check-for-updates', 'Check for Updates', undefined],
  ['install-cli-shim', "Install 'quillory' Command in PATH", undefined],
];

function fakeContext(view: EditorView | null = null) {
  const calls: string[] = [];
  const member = (name: string) => () => void calls.push(name);
  const ctx: CommandContext = {
    t: i18n.t,
    getActiveEditorView: () => view,
    renameCurrentFile: member('renameCurrentFile'),
    openNewWindow: member('openNewWindow'),
    handleNewFile: member('handleNewFile'),
    handleNewScratchFile: member('handleNewScratchFile'),
    handleOpenDirectory: member('handleOpenDirectory'),
    handleCloseTab: member('handleCloseTab'),
    handleGoToLine: member('handleGoToLine'),
    saveCurrentFileAsTemplate: member('saveCurrentFileAsTemplate'),
    togglePalette: member('togglePalette'),
    openMovePalette: member('openMovePalette'),
    toggleProjectSearch: member('toggleProjectSearch'),
    openExportDialog: member('openExportDialog'),
    openNewProjectDialog: member('openNewProjectDialog'),
    toggleMindmapOverlay: member('toggleMindmapOverlay'),
    requestProjectSwitcher: member('requestProjectSwitcher'),
  };
  return { ctx, calls };
}

function registered(ctx: CommandContext): CommandRegistry {
  const registry = new CommandRegistry();
  registerCommands(ctx, registry);
  return registry;
}

beforeAll(async () => {
  await i18n.loadTable('zh-CN');
});
beforeEach(async () => {
  await i18n.setLocale('en');
  shortcutStore.resetAll();
  shell.messages = [];
});
afterEach(() => {
  shortcutStore.resetAll();
  tabsStore.closeAll();
  projectStore.dirPath = null;
});

describe('registerCommands', () => {
  it('registers the 44 commands in order with their English labels and shortcuts', () => {
    const registry = registered(fakeContext().ctx);
    expect(registry.commands.map((c) => [c.id, c.label, c.shortcut])).toEqual(TABLE);
    // Searching for nothing lists them all in that order.
    expect(registry.search('   ').map((c) => c.id)).toEqual(TABLE.map(([id]) => id));
    expect(registry.search('BOLD').map((c) => c.id)).toEqual(['editor-bold']);
  });

  it('labels every command in Chinese, and finds it by the Chinese name from English', async () => {
    const english = registered(fakeContext().ctx);
    for (const entry of english.commands) {
      const chinese = secondaryLabelOf(entry);
      expect(chinese, entry.id).toBeTruthy();
      expect(chinese, entry.id).not.toMatch(/^command\./);
      expect(english.search(chinese!).map((c) => c.id), entry.id).toContain(entry.id);
    }
    expect(secondaryLabelOf(english.commands[1])).toBe('切换侧栏');
    const secondaries = english.commands.map((c) => secondaryLabelOf(c));

    await i18n.setLocale('zh-CN');
    const chinese = registered(fakeContext().ctx);
    expect(chinese.commands.map((c) => c.label)).toEqual(secondaries);
    expect(chinese.commands.map((c) => secondaryLabelOf(c))).toEqual(TABLE.map(([, label]) => label));
  });

  it('carries the shortcut in force at registration; a later change moves the keys, not the text', () => {
    shortcutStore.set('toggle-sidebar', 'Cmd+Alt+B');
    shortcutStore.set('close-tab', '');
    const registry = registered(fakeContext().ctx);
    const shortcutOf = (id: string) => registry.commands.find((c) => c.id === id)!.shortcut;
    expect(shortcutOf('toggle-sidebar')).toBe('Cmd+Alt+B');
    expect(shortcutOf('close-tab')).toBeUndefined();
    shortcutStore.set('toggle-sidebar', 'Cmd+J');
    expect(shortcutOf('toggle-sidebar')).toBe('Cmd+Alt+B');
  });

  it('gives each of the 30 configurable commands a row, and the menu ids a command each', () => {
    const ids = COMMAND_TABLE.map((row) => row.id);
    expect(new Set(ids).size).toBe(44);
    for (const id of shortcutStore.allCommandIds) expect(ids, id).toContain(id);
    const notInMenu = [
      'image-host.upload-all',
      'toggle-ai-talk',
      'toggle-ai-agent',
      'ai-talk-new-session',
      'ai-agent-new-session',
      'ai-talk-save-chat',
      'run-benchmark',
      'run-scroll-test',
      'install-cli-shim',
    ];
    expect(ids.filter((id) => !notInMenu.includes(id))).toHaveLength(35);
  });

  it('registers nothing new when called again', () => {
    const { ctx } = fakeContext();
    const registry = registered(ctx);
    const first = registry.commands[0];
    registerCommands(ctx, registry);
    expect(registry.commands).toHaveLength(44);
    expect(registry.commands[0]).toBe(first);
  });
});

describe('the handlers', () => {
  function run(id: string, view: EditorView | null = null): string[] {
    const { ctx, calls } = fakeContext(view);
    registered(ctx).commands.find((c) => c.id === id)!.handler();
    return calls;
  }

  it('flip the window layout in its stores', () => {
    uiStore.sidebarVisible = true;
    run('toggle-sidebar');
    expect(uiStore.sidebarVisible).toBe(false);
    uiStore.activeRightPanel = null;
    run('toggle-template');
    expect(uiStore.activeRightPanel).toBe('template');
    run('toggle-stats');
    expect(uiStore.activeRightPanel).toBe('stats');
    uiStore.settingsOpen = false;
    run('open-settings');
    expect(uiStore.settingsOpen).toBe(true);
    uiStore.settingsOpen = false;
    run('toggle-split');
    expect(tabsStore.splitActive).toBe(true);
    run('toggle-split');
    expect(tabsStore.splitActive).toBe(false);
  });

  it('call the context members the table names', () => {
    expect(
      ['new-window', 'command-palette', 'project-search', 'switch-project', 'open-directory', 'close-tab', 'rename-file', 'go-to-line'].map(
        (id) => run(id)[0],
      ),
    ).toEqual([
      'openNewWindow',
      'togglePalette',
      'toggleProjectSearch',
      'requestProjectSwitcher',
      'handleOpenDirectory',
      'handleCloseTab',
      'renameCurrentFile',
      'handleGoToLine',
    ]);
  });

  it('make a scratch file without a project and a project file with one; move only an open file of a project', () => {
    expect(run('new-file')).toEqual(['handleNewScratchFile']);
    expect(run('move-file')).toEqual([]);
    projectStore.dirPath = '/books/saga';
    expect(run('new-file')).toEqual(['handleNewFile']);
    expect(run('move-file')).toEqual([]);
    tabsStore.openTab('/books/saga/a.md', 'text');
    expect(run('move-file')).toEqual(['openMovePalette']);
  });

  it('format the active editor view and do nothing without one', () => {
    expect(run('editor-bold', null)).toEqual([]);
    const view = new EditorView({ doc: 'one two', selection: EditorSelection.single(4, 7) });
    run('editor-bold', view);
    expect(view.state.doc.toString()).toBe('one **two**');
    run('editor-link', view);
    expect(view.state.doc.toString()).toBe('one **[two](url)**');
    view.destroy();
  });

  it('open the export dialog through the shell', () => {
    expect(run('export-project')).toEqual(['openExportDialog']);
  });

  it('convert the active view between simplified and traditional Chinese, and do nothing without one', { timeout: 60000 }, async () => {
    const { ctx, calls } = fakeContext(null);
    const registry = registered(ctx);
    const handler = (id: string) => registry.commands.find((c) => c.id === id)!.handler;
    for (const id of ['chinese-s2t', 'chinese-t2s', 'chinese-pinyin', 'copy-rich-text', 'copy-plain-text']) handler(id)();
    expect(calls).toEqual([]);

    const view = new EditorView({ doc: '汉字' });
    run('chinese-s2t', view);
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe('漢字'), { timeout: 50000 });
    run('chinese-t2s', view);
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe('汉字'), { timeout: 50000 });
    view.destroy();
  });

  // The panels make the new session themselves once they have loaded the project's sessions.
  it.each([
    ['ai-talk-new-session', 'toggle-ai-talk', 'ai-talk', 'quillory:ai-talk:new-session'],
    ['ai-agent-new-session', 'toggle-ai-agent', 'ai-agent', 'quillory:ai-agent:new-session'],
  ])('%s opens its panel once and asks it for a new session each time', (command, toggle, panel, event) => {
    let activePanelId: string | null = null;
    const toggled: string[] = [];
    const heard = vi.fn();
    window.addEventListener(event, heard);
    workspace.connect({
      ...nothingOpen,
      get activePanelId() {
        return activePanelId;
      },
      togglePanel: (id: string) => {
        toggled.push(id);
        activePanelId = activePanelId === id ? null : id;
      },
    });
    try {
      run(command);
      expect(toggled).toEqual([panel]);
      run(toggle);
      run(command);
      run(command);
      // Closed, then opened by the first of these; open, left open.
      expect(toggled).toEqual([panel, panel, panel]);
      expect(heard).toHaveBeenCalledTimes(3);
    } finally {
      window.removeEventListener(event, heard);
      workspace.connect(nothingOpen);
    }
  });

  it('send the save-chat event for the AI panel', () => {
    const heard = vi.fn();
    window.addEventListener('quillory:ai-talk:save-chat', heard);
    run('ai-talk-save-chat');
    window.removeEventListener('quillory:ai-talk:save-chat', heard);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it('tell a portable installation that it does not update', async () => {
    expect(run('check-for-updates')).toEqual([]);
    await vi.waitFor(() => expect(shell.messages).toHaveLength(1));
    expect(shell.messages[0]).toEqual(['Updates disabled in portable mode', { title: 'Check for Updates', kind: 'info' }]);
  });
});
