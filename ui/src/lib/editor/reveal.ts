// The cursor rule of the live preview: a node shows its raw marks when a selection head
// lies within it, ends included. Anchors do not count.
import type { EditorState } from '@codemirror/state';

/** The heads of all selection ranges, sorted, for the binary search below. */
export function sortedHeads(state: EditorState): number[] {
  return state.selection.ranges.map((r) => r.head).sort((a, b) => a - b);
}

/** True when some head h has from ≤ h ≤ to. */
export function isRevealed(heads: readonly number[], from: number, to: number): boolean {
  let lo = 0;
  let hi = heads.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (heads[mid] < from) lo = mid + 1;
    else hi = mid;
  }
  return lo < heads.length && heads[lo] <= to;
}

/** The revealed test on a state, for the preview groups of images, tables and math. */
export function isNodeRevealed(state: EditorState, from: number, to: number): boolean {
  return isRevealed(sortedHeads(state), from, to);
}
