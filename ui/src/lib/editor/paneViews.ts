// The CodeMirror views the editor panes show, by tab id, so that an edit in one pane can be
// replayed as the same changes in the other pane's view of the same file, and so that
// commands reach the view of the active tab.
import { Annotation } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { tabsStore } from '../workspace';

/** Marks a transaction that replays another pane's edit, so it is not replayed back. */
export const mirrored = Annotation.define<boolean>();

const views = new Map<string, EditorView>();

export const paneViews = {
  set(tabId: string, view: EditorView): void {
    views.set(tabId, view);
  },
  delete(tabId: string, view: EditorView): void {
    if (views.get(tabId) === view) views.delete(tabId);
  },
  get(tabId: string): EditorView | undefined {
    return views.get(tabId);
  },
};

/** The live view of the active tab, or null when it has none. */
export function getActiveEditorView(): EditorView | null {
  const tab = tabsStore.activeTab;
  return (tab && views.get(tab.id)) ?? null;
}
