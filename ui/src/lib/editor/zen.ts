// Zen mode's writing aids: the caret line stays in the middle of the editor, and every
// other visible line is dimmed.
import type { Range } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';

const CENTRE_TOLERANCE_PX = 10;

export const typewriterScrolling = ViewPlugin.fromClass(
  class {
    frame = 0;
    constructor(readonly view: EditorView) {}
    update(u: ViewUpdate): void {
      if (!u.selectionSet && !u.docChanged) return;
      cancelAnimationFrame(this.frame);
      this.frame = requestAnimationFrame(() => {
        const coords = this.view.coordsAtPos(this.view.state.selection.main.head);
        if (!coords) return;
        const box = this.view.dom.getBoundingClientRect();
        const diff = (coords.top + coords.bottom) / 2 - (box.top + box.height / 2);
        if (Math.abs(diff) > CENTRE_TOLERANCE_PX) this.view.scrollDOM.scrollTop += diff;
      });
    }
    destroy(): void {
      cancelAnimationFrame(this.frame);
    }
  },
);

const dimmed = Decoration.line({ class: 'cm-quillory-zen-dim' });

/** Line decorations for every visible line except the caret's. */
export function zenDimRanges(view: EditorView): DecorationSet {
  const doc = view.state.doc;
  const caretLine = doc.lineAt(view.state.selection.main.head).number;
  const out: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    for (let n = doc.lineAt(from).number, last = doc.lineAt(to).number; n <= last; n++) {
      if (n !== caretLine) out.push(dimmed.range(doc.line(n).from));
    }
  }
  return Decoration.set(out, true);
}

export const zenDimming = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    frame = 0;
    line: number;
    constructor(readonly view: EditorView) {
      this.decorations = zenDimRanges(view);
      this.line = view.state.doc.lineAt(view.state.selection.main.head).number;
    }
    update(u: ViewUpdate): void {
      // Until the next frame recomputes them, the old lines follow the edit.
      if (u.docChanged) this.decorations = this.decorations.map(u.changes);
      const line = u.state.doc.lineAt(u.state.selection.main.head).number;
      const moved = u.selectionSet && line !== this.line;
      this.line = line;
      if (!u.docChanged && !u.viewportChanged && !moved) return;
      cancelAnimationFrame(this.frame);
      this.frame = requestAnimationFrame(() => {
        this.decorations = zenDimRanges(this.view);
        // An effect-free update lets the view pick up the new decorations.
        this.view.dispatch({});
      });
    }
    destroy(): void {
      cancelAnimationFrame(this.frame);
    }
  },
  { decorations: (p) => p.decorations },
);
