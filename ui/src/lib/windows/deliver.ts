// The winning window's side of a routed file: open it in a tab of the active pane and,
// with a line, move the editor there once the tab is shown.
import { commands } from '../bindings';
import { projectStore } from '../projects';
import { tabsStore, isOpenableFile } from '../workspace';
import { uiStore } from '../shell';

export const GOTO_LINE_EVENT = 'quillory-goto-line';

/** True when the file was opened; other kinds of file and unreadable files open nothing. */
export async function openDeliveredFile(path: string, line: number | null = null): Promise<boolean> {
  if (!isOpenableFile(path)) return false;
  const read = await commands.readFile(path);
  if (read.status !== 'ok') return false;
  if (!projectStore.isOpen) {
    projectStore.enterSingleFileMode();
    uiStore.sidebarVisible = false;
  }
  tabsStore.openTab(path, read.data);
  try {
    await commands.registerOpenFile(path);
  } catch {
    // Without the registration only the outside-change check is missing.
  }
  if (line !== null && line > 0) {
    requestAnimationFrame(() => window.dispatchEvent(new CustomEvent(GOTO_LINE_EVENT, { detail: { line } })));
  }
  return true;
}
