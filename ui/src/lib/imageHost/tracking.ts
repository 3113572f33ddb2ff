// Uploads take seconds, and the user may type meanwhile. A tracker follows every change made
// to a view's document from the moment it is taken, so that a position computed before an
// upload can be carried to where that text is now, and a replacement lands on the text it was
// computed for or is not made.
import { ChangeSet, StateEffect, StateField, type ChangeDesc } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

const start = StateEffect.define<number>();
const stop = StateEffect.define<number>();

const followed = StateField.define<ReadonlyMap<number, ChangeDesc>>({
  create: () => new Map(),
  update(value, tr) {
    const own = tr.effects.filter((e) => e.is(start) || e.is(stop));
    if (!tr.docChanged && own.length === 0) return value;
    const next = new Map<number, ChangeDesc>();
    for (const [id, desc] of value) next.set(id, tr.docChanged ? desc.composeDesc(tr.changes.desc) : desc);
    for (const e of own) {
      if (e.is(start)) next.set(e.value, ChangeSet.empty(tr.state.doc.length).desc);
      if (e.is(stop)) next.delete(e.value);
    }
    return next;
  },
});

let nextId = 1;

export interface ChangeTracker {
  /** Where a position of the document as it was when tracking began is now. */
  map(pos: number, assoc?: -1 | 1): number;
  /** Whether the view still shows an editor: a closed or switched tab drops its view. */
  live(): boolean;
  release(): void;
}

export function trackChanges(view: EditorView): ChangeTracker {
  if (view.state.field(followed, false) === undefined) view.dispatch({ effects: StateEffect.appendConfig.of(followed) });
  const id = nextId++;
  view.dispatch({ effects: start.of(id) });
  return {
    map(pos, assoc = -1) {
      const desc = view.state.field(followed, false)?.get(id);
      return desc ? desc.mapPos(pos, assoc) : pos;
    },
    live: () => view.dom.isConnected && view.state.field(followed, false)?.has(id) === true,
    release() {
      if (view.state.field(followed, false)?.has(id) && view.dom.isConnected) view.dispatch({ effects: stop.of(id) });
    },
  };
}

/**
 * Replaces the text `expected`, found at `from` when tracking began, with `insert`, provided
 * the same text is still at the mapped place. Answers whether the replacement was made.
 */
export function replaceTracked(view: EditorView, tracker: ChangeTracker, edits: { from: number; expected: string; insert: string }[]): boolean[] {
  if (!tracker.live()) return edits.map(() => false);
  const changes: { from: number; to: number; insert: string }[] = [];
  const made = edits.map(({ from, expected, insert }) => {
    const a = tracker.map(from, 1);
    const b = tracker.map(from + expected.length, -1);
    if (b - a !== expected.length || view.state.sliceDoc(a, b) !== expected) return false;
    changes.push({ from: a, to: b, insert });
    return true;
  });
  if (changes.length > 0) view.dispatch({ changes });
  return made;
}
