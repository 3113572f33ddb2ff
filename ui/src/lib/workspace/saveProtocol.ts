// Writing a tab's text to disk. Every save follows one road: announce the write to the
// watcher, write through `write_file`, let the name follow the first heading, mark the tab
// clean. A write that fails never marks anything clean, and the user is told.
import { commands } from '../bindings';
import { t } from '../i18n';
import { ask, message, saveDialog } from '../ipc';
import { projectStore, baseName, joinPath, parentPath } from '../projects';
import type { Tab, TabsStore } from './tabsStore.svelte';
import { editorViews } from './editorViews';
import { savePrompt } from './savePrompt.svelte';
import { currentRenameRules, firstH1, isScratchFile } from './naming';

export const TEXT_FILES_FILTER = { name: 'Text files', extensions: ['md', 'markdown', 'txt', 'json', 'jsonl', 'csv'] };

export type WriteOutcome = { ok: true } | { ok: false; error: string };

/** Announces the write to the watcher (its outcome does not matter), then writes. */
export async function writeStep(path: string, text: string): Promise<WriteOutcome> {
  try {
    await commands.registerWriteIgnore(path);
  } catch {
    // Without the announcement the watcher may report our own write; the save still goes on.
  }
  try {
    const result = await commands.writeFile(path, text);
    return result.status === 'ok' ? { ok: true } : { ok: false, error: String(result.error ?? '') };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

/** Tells the user that a save failed; the text stays in its tab. */
export async function tellSaveFailed(error: string): Promise<void> {
  try {
    await message(error || t('dialog.saveFailedGeneric'), { title: t('dialog.saveFailed'), kind: 'error' });
  } catch (e) {
    console.error('[Save] could not show the failure:', e);
  }
}

async function folderNames(folder: string): Promise<string[]> {
  try {
    const result = await commands.listDirectory(folder, null);
    return result.status === 'ok' ? result.data.map((e) => e.name) : [];
  } catch {
    return [];
  }
}

/** Lets the file's name follow its first level-1 heading; resolves with the path afterwards. */
export async function tryRenameAfterSave(tabs: TabsStore, path: string, text: string): Promise<string> {
  const rules = currentRenameRules();
  if (!rules) return path;
  const template = rules.template();
  if (!template.includes('{title}') || isScratchFile(path)) return path;
  const name = baseName(path);
  // Only Markdown files are named from headings; "Storm.txt" must not become "Calm.txt.md".
  if (!name.endsWith('.md')) return path;
  const prev = tabs.findByPath(path)?.lastSyncedH1 ?? '';
  const h1 = firstH1(text) ?? '';
  const folder = parentPath(path) || path;

  let target: string | null;
  if (rules.isPlaceholderName(name) || rules.matchesTemplateUntitled(name, template)) {
    if (h1.trim() === '') return path;
    const names = await folderNames(folder);
    target = rules.renamePlaceholderFromTitle(name, h1, names) ?? rules.renameTemplateUntitled(name, h1, template, names);
  } else {
    if (h1 === prev) return path;
    if (prev === '') {
      tabs.setLastSyncedH1ByPath(path, h1);
      return path;
    }
    if (h1.trim() === '') return path;
    target = rules.followTitleChange(name, prev, h1, await folderNames(folder));
  }
  if (!target) {
    tabs.setLastSyncedH1ByPath(path, h1);
    return path;
  }

  const renamed = await commands.renameItem(path, target, true);
  if (renamed.status !== 'ok') {
    console.warn('Auto-rename failed:', renamed.error);
    return path;
  }
  const newPath = renamed.data;
  tabs.updatePath(path, newPath);
  tabs.setLastSyncedH1ByPath(newPath, h1);
  try {
    await commands.broadcastFileRenamed(path, newPath);
  } catch {
    // Other windows catch up when their folders refresh.
  }
  return newPath;
}

/** Saves every dirty tab without asking; false when something could not be saved. */
export async function saveAllDirty(tabs: TabsStore): Promise<boolean> {
  let result = true;
  const errors: string[] = [];
  const written = new Map<string, string>();
  const dirty = [...tabs.dirtyTabs];
  for (const tab of dirty) {
    tabs.syncFromView(tab.id);
    const first = tabs.findByPath(tab.filePath);
    if (!first || !first.isDirty) continue;
    const path = first.filePath;
    const content = first.content;
    const outcome = await writeStep(path, content);
    if (outcome.ok) {
      const now = await tabs.tryRenameAfterSave(path, content);
      tabs.markSaved(first.id);
      written.set(now, content);
    } else {
      console.error('[tabs] saveAllDirty failed:', outcome.error);
      errors.push(`${first.fileName}: ${outcome.error}`);
      result = false;
    }
  }
  // A second tab of a saved file holding the same text is saved as well; one holding other
  // text is not, and the caller must not let it go.
  for (const tab of dirty) {
    if (!tab.isDirty) continue;
    const saved = written.get(tab.filePath);
    if (saved === undefined) continue;
    if (saved === tab.content) tabs.markSaved(tab.id);
    else result = false;
  }
  if (errors.length > 0) await tellSaveFailed(errors.join('\n'));
  return result;
}

/** The save a tab's close asked for; true when the close may go on. */
export async function saveBeforeClose(tabs: TabsStore, tab: Tab): Promise<boolean> {
  tabs.syncFromView(tab.id);
  // The closing tab's own text is what the user asked to keep.
  const content = tab.content;
  const fail = async (error: string): Promise<false> => {
    console.error('[tabs] save before close failed:', error);
    await tellSaveFailed(error);
    return false;
  };

  if (isScratchFile(tab.filePath)) {
    const first = tabs.findByPath(tab.filePath) ?? tab;
    const chosen = await saveDialog({ defaultPath: first.fileName, filters: [TEXT_FILES_FILTER] });
    if (!chosen) return false;
    const outcome = await writeStep(chosen, content);
    if (!outcome.ok) return fail(outcome.error);
    tabs.markSaved(tab.id);
    return true;
  }

  const path = tab.filePath;
  const outcome = await writeStep(path, content);
  if (!outcome.ok) return fail(outcome.error);
  const now = await tabs.tryRenameAfterSave(path, content);
  for (const other of tabs.findAllByPath(now)) if (other.content === content) tabs.markSaved(other.id);
  return true;
}

/** Save-as: writes the text under a chosen name and moves the tab there. */
export async function saveFileAs(tabs: TabsStore, tab: Tab, text: string): Promise<void> {
  const folder = projectStore.dirPath ?? parentPath(tab.filePath);
  const chosen = await saveDialog({ defaultPath: joinPath(folder, 'untitled.md'), filters: [TEXT_FILES_FILTER] });
  if (!chosen) return;
  const outcome = await writeStep(chosen, text);
  if (!outcome.ok) {
    console.error('[Save] Failed:', outcome.error);
    await tellSaveFailed(outcome.error);
    return;
  }
  const oldPath = tab.filePath;
  if (isScratchFile(oldPath)) void commands.deleteItem(oldPath).catch(() => {});
  tabs.updateFilePath(tab.id, chosen);
  tabs.updateContent(tab.id, text);
  tabs.markSavedByPath(chosen);
  try {
    await commands.registerOpenFile(chosen);
  } catch {
    // Only the outside-change check is missing; the file is saved.
  }
  const dir = projectStore.dirPath;
  if (dir !== null) {
    const listing = await commands.listDirectory(dir, null);
    if (listing.status === 'ok') projectStore.updateFiles(listing.data);
  }
}

export interface EditorSave {
  saveCurrentFile(): Promise<void>;
  renameCurrentFile(): Promise<void>;
  readonly saving: boolean;
}

/** The save command of one pane's editor; a second request while one runs is dropped. */
export function createEditorSave(
  tabs: TabsStore,
  paneId: string,
  liveText: () => string | null,
  afterSave: (path: string) => void = () => {},
): EditorSave {
  let saving = false;

  async function saveCurrentFile(): Promise<void> {
    if (saving) return;
    const tab = tabs.getPaneActiveTab(paneId);
    const text = liveText();
    if (!tab || text === null) return;
    if (!tab.isDirty) {
      if (!isScratchFile(tab.filePath)) await tabs.tryRenameAfterSave(tab.filePath, text);
      return;
    }
    saving = true;
    try {
      if (isScratchFile(tab.filePath)) {
        await saveFileAs(tabs, tab, text);
        return;
      }
      const path = tab.filePath;
      const outcome = await writeStep(path, text);
      if (outcome.ok) {
        tabs.updateContent(tab.id, text);
        const now = await tabs.tryRenameAfterSave(path, text);
        // Typing that arrived during the write is not on disk yet: that tab stays dirty.
        if ((editorViews.liveText(tab.id) ?? text) === text) tabs.markSavedByPath(now);
        afterSave(now);
        return;
      }
      console.error('[Save] Failed:', outcome.error);
      if (outcome.error.includes('Parent directory does not exist')) {
        const again = await ask(t('dialog.saveParentMissing', { path }), {
          title: t('dialog.saveFailed'),
          kind: 'warning',
          okLabel: t('dialog.saveAs'),
          cancelLabel: t('dialog.cancel'),
        }).catch(() => false);
        if (again) await saveFileAs(tabs, tab, text);
      } else {
        await tellSaveFailed(outcome.error);
      }
    } finally {
      saving = false;
    }
  }

  async function renameCurrentFile(): Promise<void> {
    const tab = tabs.getPaneActiveTab(paneId);
    const text = liveText();
    if (!tab || text === null) return;
    await saveFileAs(tabs, tab, text);
  }

  return {
    saveCurrentFile,
    renameCurrentFile,
    get saving() {
      return saving;
    },
  };
}

/** The unsaved-changes question before a window goes; true when it may go. */
export async function guardUnsavedChanges(tabs: TabsStore): Promise<boolean> {
  const dirty = tabs.dirtyTabs;
  if (dirty.length === 0) return true;
  const answer = await savePrompt.ask(dirty.map((tab) => tab.fileName).join(', '), t('dialog.save'));
  if (answer === 'cancel') return false;
  if (answer === 'save') return tabs.saveAllDirty();
  return answer === 'discard';
}
