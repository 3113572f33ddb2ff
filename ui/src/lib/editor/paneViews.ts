// The CodeMirror views the editor panes show, by tab id, so that an edit in one pane can be
// replayed as the same changes in the other pane's view of the same file.
import { Annotation } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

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
