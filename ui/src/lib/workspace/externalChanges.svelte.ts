// How open tabs and the tree react to changes made outside this window: a clean tab takes
// the new text, a tab with unsaved edits raises the conflict question, renames re-point
// tabs, and the changed folders are re-listed.
import { commands } from '../bindings';
import { listen } from '../ipc';
import { projectStore, parentPath } from '../projects';
import { tabsStore } from './tabsStore.svelte';
import { tellSaveFailed, writeStep } from './saveProtocol';

/** The file whose outside change waits for the user's answer; the shell shows the dialog while set. */
export const conflict = $state<{ path: string | null }>({ path: null });

/**
 * A dirty tab keeps its text and raises the conflict (by default the question above); a
 * clean one takes the file's. Then the folder is re-listed.
 */
export async function onFileChanged(
  path: string,
  onConflict: (path: string) => void = (p) => (conflict.path = p),
): Promise<void> {
  const tab = tabsStore.findByPath(path);
  if (tab?.isDirty) {
    onConflict(path);
  } else if (tab) {
    const read = await commands.readFile(path);
    if (read.status === 'ok') tabsStore.reloadContent(tab.id, read.data);
  }
  const folder = parentPath(path);
  if (folder !== '') await projectStore.refreshFolder(folder);
}

export async function onDirectoryChanged(path: string): Promise<void> {
  await projectStore.refreshFolder(path);
}

export function onFileRenamed(oldPath: string, newPath: string): void {
  tabsStore.updatePath(oldPath, newPath);
  const folder = parentPath(newPath);
  if (folder !== '') void projectStore.refreshFolder(folder).catch(() => {});
}

/** Writes the editor's text over the outside version. */
export async function keepMine(path: string): Promise<void> {
  const tab = tabsStore.findByPath(path);
  if (!tab) return;
  tabsStore.syncFromView(tab.id);
  const content = tab.content;
  const outcome = await writeStep(path, content);
  if (!outcome.ok) {
    console.error('Failed to save (keep mine):', outcome.error);
    await tellSaveFailed(outcome.error);
    return;
  }
  await tabsStore.tryRenameAfterSave(path, content);
  tabsStore.markSaved(tab.id);
}

/** Replaces the tab's text by the file's, dropping the unsaved edits as the user chose. */
export async function loadTheirs(path: string): Promise<void> {
  const tab = tabsStore.findByPath(path);
  if (!tab) return;
  const read = await commands.readFile(path);
  if (read.status === 'ok') tabsStore.reloadContent(tab.id, read.data);
  else console.error('Failed to read file (load theirs):', read.error);
}

const PERIODIC_REFRESH_MS = 15000;

/**
 * Subscribes this window to the watcher's events and re-lists loaded folders every 15 s.
 * Returns the disposer.
 */
export function listenWorkspaceEvents(): () => void {
  const removers: (() => void)[] = [];
  let disposed = false;
  const guard =
    <T>(name: string, handler: (payload: T) => unknown) =>
    (e: { payload: T }) => {
      Promise.resolve()
        .then(() => handler(e.payload))
        .catch((err) => console.error(`[app-events] event:${name} failed:`, err));
    };
  const subscribe = <T>(name: string, handler: (payload: T) => unknown): void => {
    const failed = (err: unknown) => console.error(`[app-events] listen:${name} failed:`, err);
    try {
      listen<T>(name, guard(name, handler)).then((remove) => (disposed ? remove() : removers.push(remove)), failed);
    } catch (err) {
      failed(err);
    }
  };
  subscribe<{ path: string }>('file-changed', (p) => onFileChanged(p.path));
  subscribe<{ path: string }>('directory-changed', (p) => onDirectoryChanged(p.path));
  subscribe<{ old_path: string; new_path: string }>('file-renamed', (p) => onFileRenamed(p.old_path, p.new_path));
  const timer = setInterval(() => {
    if (projectStore.dirPath !== null) void projectStore.refreshLoadedFolders().catch(() => {});
  }, PERIODIC_REFRESH_MS);
  return () => {
    disposed = true;
    clearInterval(timer);
    for (const remove of removers.splice(0)) remove();
  };
}
