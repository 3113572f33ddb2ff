// The chat's view of the active tab: a snapshot of its text and selection, and one change
// made in its editor as the user would make it.
import { getActiveEditorView } from '../editor';
import { activeEditorSnapshot } from '../persistence';
import { tabsStore } from '../workspace';

export interface SelectionSnapshot {
  tabId: string;
  filePath?: string;
  fullDoc: string;
  from: number;
  to: number;
  text: string;
}

export function currentSelection(): SelectionSnapshot | null {
  const tab = tabsStore.activeTab;
  const snap = activeEditorSnapshot();
  if (!tab || !snap) return null;
  return { tabId: tab.id, ...(snap.path ? { filePath: snap.path } : {}), fullDoc: snap.content, from: snap.from, to: snap.to, text: snap.text };
}

/** The key that tells one selection from another for the composer's suggestion chip. */
export function snapshotKey(s: SelectionSnapshot): string {
  return `${s.filePath ?? 'untitled'}:${s.from}:${s.to}:${s.text.length}`;
}

/** Replaces a range of the active tab's editor as one change; false without an editor. */
export function applyEditorChange(from: number, to: number, text: string): boolean {
  const tab = tabsStore.activeTab;
  const view = getActiveEditorView();
  if (!tab || !view) return false;
  view.dispatch({ changes: { from, to, insert: text } });
  tabsStore.updateContent(tab.id, view.state.doc.toString());
  return true;
}
