// Opening a project file in a tab: only openable files, read first, then registered with
// the watcher so that outside changes reach the tab.
import { commands } from '../bindings';
import { tabsStore, type PaneId } from './tabsStore.svelte';
import { isOpenableFile } from './openable';
import { baseName } from '../projects';

async function register(path: string): Promise<void> {
  try {
    await commands.registerOpenFile(path);
  } catch {
    // Without the registration only the outside-change check is missing.
  }
}

/** Opens the file in the active pane (re-activating an open tab of it). */
export async function openFile(path: string): Promise<boolean> {
  if (!isOpenableFile(baseName(path))) return false;
  const read = await commands.readFile(path);
  if (read.status !== 'ok') return false;
  tabsStore.openTab(path, read.data);
  await register(path);
  return true;
}

export async function openFileInPane(paneId: PaneId, path: string): Promise<boolean> {
  if (!isOpenableFile(baseName(path))) return false;
  const read = await commands.readFile(path);
  if (read.status !== 'ok') return false;
  tabsStore.openTabInPane(paneId, path, read.data);
  tabsStore.setActivePane(paneId);
  await register(path);
  return true;
}

/** Opens the file on the right-hand side, splitting the window when it is not split. */
export async function openSplitRight(path: string): Promise<boolean> {
  if (!isOpenableFile(baseName(path))) return false;
  if (!tabsStore.splitActive) tabsStore.toggleSplit();
  return openFileInPane('pane-2', path);
}
