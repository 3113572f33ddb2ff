// Lines covered whole by a selection get a line class, so a selection shows as full-width
// bands (empty lines included) instead of ragged text highlights.
import type { EditorState, Range } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';

const selectedLine = Decoration.line({ class: 'cm-quillory-selected-line' });

/** Starts of the lines in [from, to] that some non-empty range covers from start to end. */
export function coveredLineStarts(state: EditorState, from = 0, to = state.doc.length): number[] {
  const starts = new Set<number>();
  for (const r of state.selection.ranges) {
    if (r.empty) continue;
    const first = state.doc.lineAt(Math.max(r.from, from)).number;
    const last = state.doc.lineAt(Math.min(r.to, to)).number;
    for (let n = first; n <= last; n++) {
      const line = state.doc.line(n);
      if (r.from <= line.from && r.to >= line.to) starts.add(line.from);
    }
  }
  return [...starts].sort((a, b) => a - b);
}

function build(view: EditorView): DecorationSet {
  const { from, to } = view.viewport;
  const ranges: Range<Decoration>[] = coveredLineStarts(view.state, from, to).map((p) => selectedLine.range(p));
  return Decoration.set(ranges);
}

export const selectedLineHighlight = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = build(view);
    }
    update(u: ViewUpdate): void {
      if (u.selectionSet || u.docChanged || u.viewportChanged) this.decorations = build(u.view);
    }
  },
  { decorations: (p) => p.decorations },
);
