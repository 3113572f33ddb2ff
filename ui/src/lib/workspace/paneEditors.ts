// The save commands of the editors shown in the panes, so that the window's keys and
// commands reach the editor of the active pane.
import { tabsStore, type PaneId } from './tabsStore.svelte';
import type { EditorSave } from './saveProtocol';

const editors = new Map<PaneId, EditorSave>();

export const paneEditors = {
  set(paneId: PaneId, editor: EditorSave): () => void {
    editors.set(paneId, editor);
    return () => {
      if (editors.get(paneId) === editor) editors.delete(paneId);
    };
  },
  get(paneId: PaneId): EditorSave | undefined {
    return editors.get(paneId);
  },
  /** The editor of the active pane ("pane-2" when it is active, else "pane-1"). */
  active(): EditorSave | undefined {
    return editors.get(tabsStore.activePaneId === 'pane-2' ? 'pane-2' : 'pane-1');
  },
};
