// Moving the active pane's editor to a line. A tab opened a moment ago may not have its
// editor yet (the editor loads on first use), so the move waits a few frames for it.
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { paneViews } from '../editor';
import { tabsStore } from '../workspace';

const MAX_FRAMES = 120;

export function moveToLine(view: EditorView, line: number): void {
  const doc = view.state.doc;
  const at = doc.line(Math.min(Math.max(1, line), doc.lines)).from;
  view.dispatch({ selection: EditorSelection.cursor(at), effects: EditorView.scrollIntoView(at, { y: 'center' }) });
  view.focus();
}

export function gotoLine(line: number, frames = MAX_FRAMES): void {
  const tab = tabsStore.activeTab;
  const view = tab ? paneViews.get(tab.id) : undefined;
  if (view) return moveToLine(view, line);
  if (tab && frames > 0) requestAnimationFrame(() => gotoLine(line, frames - 1));
}
