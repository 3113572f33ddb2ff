// Running a file template from the panel, and opening the panel's dialog on the active
// file ("Save Current File as Template…"). An insert template goes in at the caret of the
// active editor; a new-file template becomes a file in the project's root, opened in a tab.
import { commands, type TemplateFileSummary } from '../bindings';
import { projectStore } from '../projects';
import { tabsStore } from '../workspace';
import { buildPlaceholderContext, expandPlaceholders } from './placeholders';
import { templateFilesStore } from './templateFilesStore.svelte';

export const CURSOR_MARKER = '$|$';

/** What `applyTemplate` needs of an editor view (a CodeMirror view fits). */
export interface TemplateEditorView {
  state: { selection: { main: { from: number; to: number } }; doc: { toString(): string } };
  dispatch(spec: { changes: { from: number; to: number; insert: string }; selection: { anchor: number } }): void;
  focus(): void;
}

type Translate = (key: string, params?: Record<string, string | number>) => string;

/** The text without its markers, and where the first one stood. */
export function takeCursorMarker(text: string): { text: string; anchor: number | null } {
  const first = text.indexOf(CURSOR_MARKER);
  return { text: text.split(CURSOR_MARKER).join(''), anchor: first < 0 ? null : first };
}

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Runs one template; answers null, or a message for the panel's error line. */
export async function applyTemplate(
  summary: TemplateFileSummary,
  getActiveEditorView: () => TemplateEditorView | null | unknown,
  t: Translate,
): Promise<string | null> {
  try {
    const projectDir = projectStore.dirPath;
    const template = await templateFilesStore.read(summary.source, summary.id, projectDir);
    // One instant for every placeholder of this run.
    const context = buildPlaceholderContext({ activeFilePath: tabsStore.activeTab?.filePath ?? null, projectDir });

    if (summary.mode === 'insert') {
      const { text, anchor } = takeCursorMarker(expandPlaceholders(template.body, context));
      const view = getActiveEditorView() as TemplateEditorView | null;
      if (!view) return t('template.needActiveEditor');
      const { from, to } = view.state.selection.main;
      view.dispatch({ changes: { from, to, insert: text }, selection: { anchor: from + (anchor ?? text.length) } });
      view.focus();
      return null;
    }

    if (!projectDir) return t('template.needProject');
    const filename = expandPlaceholders(summary.defaultFilename ?? `${summary.name}.md`, context);
    const body = expandPlaceholders(template.body, context);
    const created = await commands.createFileWithBody(projectDir, filename, body);
    if (created.status === 'error') return created.error;
    const path = created.data;
    // The file exists now; a failed refresh or read only leaves it unshown.
    try {
      const listed = await commands.listDirectory(projectDir, null);
      if (listed.status === 'ok') projectStore.updateFiles(listed.data);
      const read = await commands.readFile(path);
      if (read.status === 'ok') {
        tabsStore.openTab(path, read.data);
        await commands.registerOpenFile(path);
      }
    } catch {
      // Skipped on purpose.
    }
    return null;
  } catch (e) {
    return messageOf(e);
  }
}

export interface TemplateDialogRequest {
  id: string | null;
  prefill: { name: string; body: string };
}

/** The shell's request to the panel to open its dialog; the panel clears it once taken. */
export const templateDialog = $state<{ request: TemplateDialogRequest | null }>({ request: null });

/** The stem of a file name: the text before its last dot, unless that dot comes first. */
export function fileStem(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

export function saveCurrentFileAsTemplate(
  getActiveEditorView: () => TemplateEditorView | null | unknown,
  t: Translate,
  ui: { templateVisible: boolean; toggleTemplate: () => void },
): void {
  const view = getActiveEditorView() as TemplateEditorView | null;
  const tab = tabsStore.activeTab;
  if (!projectStore.dirPath || !view || !tab) return;
  const name = fileStem(tab.fileName);
  const body = view.state.doc.toString();
  if (!ui.templateVisible) ui.toggleTemplate();
  templateDialog.request = { id: null, prefill: { name: name || t('template.defaultNewName'), body } };
}
