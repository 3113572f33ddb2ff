// The up and down arrows step onto a line that a drawn block (picture, table, formula,
// diagram) stands in for, so the keyboard reveals its source. The library's vertical motion
// measures on screen and would jump over the block to the line beyond it.
import { Prec, type EditorState, type StateField } from '@codemirror/state';
import { keymap, type DecorationSet, type EditorView } from '@codemirror/view';

function coveredBy(state: EditorState, fields: readonly StateField<DecorationSet>[], from: number, to: number, dir: 1 | -1): boolean {
  for (const field of fields) {
    const set = state.field(field, false);
    if (!set) continue;
    let hit = false;
    set.between(from, to, (rFrom, rTo) => {
      if (dir === 1 ? rFrom === from : rTo === to) {
        hit = true;
        return false;
      }
      return undefined;
    });
    if (hit) return true;
  }
  return false;
}

function step(fields: readonly StateField<DecorationSet>[], dir: 1 | -1) {
  return (view: EditorView): boolean => {
    const { state } = view;
    const sel = state.selection;
    if (sel.ranges.length !== 1 || !sel.main.empty) return false;
    const line = state.doc.lineAt(sel.main.head).number + dir;
    if (line < 1 || line > state.doc.lines) return false;
    const target = state.doc.line(line);
    if (!coveredBy(state, fields, target.from, target.to, dir)) return false;
    view.dispatch({ selection: { anchor: target.from }, scrollIntoView: true, userEvent: 'select' });
    return true;
  };
}

export function blockStepKeys(fields: readonly StateField<DecorationSet>[]) {
  return Prec.high(
    keymap.of([
      { key: 'ArrowDown', run: step(fields, 1) },
      { key: 'ArrowUp', run: step(fields, -1) },
    ]),
  );
}
