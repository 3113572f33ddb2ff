// The editor-view registry, keyed by tab id: the live editor of a shown tab, the saved
// state of a hidden one, and whether a view shows a large file (whose text lives in the
// core, not in the view). Tabs and saving read a tab's live text here.
export interface LiveEditorView {
  /** The document text the user sees now. */
  getText(): string;
  /** Replaces the document text, as an edit of the user would. */
  setText(text: string): void;
  focus(): void;
  /** The main selection, as offsets into the text, when the view has one. */
  selection?(): { from: number; to: number };
}

interface Entry {
  view: LiveEditorView;
  largeFile: boolean;
}

const views = new Map<string, Entry>();
const savedStates = new Map<string, unknown>();

export const editorViews = {
  register(tabId: string, view: LiveEditorView, largeFile = false): void {
    views.set(tabId, { view, largeFile });
  },
  /** Drops the entry only when it still belongs to this view. */
  unregister(tabId: string, view?: LiveEditorView): void {
    const entry = views.get(tabId);
    if (entry && (view === undefined || entry.view === view)) views.delete(tabId);
  },
  /** The live text of a tab, or null without a live view or for a large-file view. */
  liveText(tabId: string): string | null {
    const entry = views.get(tabId);
    if (!entry || entry.largeFile) return null;
    return entry.view.getText();
  },
  /** The live view of a tab, for keeping several views of one file in step. */
  liveView(tabId: string): LiveEditorView | null {
    return views.get(tabId)?.view ?? null;
  },
  setState(tabId: string, state: unknown): void {
    savedStates.set(tabId, state);
  },
  getState(tabId: string): unknown {
    return savedStates.get(tabId);
  },
  deleteState(tabId: string): void {
    savedStates.delete(tabId);
  },
  clearStates(): void {
    savedStates.clear();
  },
};
