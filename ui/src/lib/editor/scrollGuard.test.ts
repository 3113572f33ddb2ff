// jsdom lays nothing out: every scroller is 0 px high, so any move counts as a jump.
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { guardPlugin, scrollJumpGuard } from './scrollGuard';
import { mountView } from './testing';

let view: EditorView;
afterEach(() => view.destroy());

function guarded() {
  view = mountView(EditorState.create({ doc: 'one\ntwo\nthree', extensions: scrollJumpGuard }));
  const guard = view.plugin(guardPlugin)!;
  const scrollTo = (top: number) => {
    view.scrollDOM.scrollTop = top;
    view.scrollDOM.dispatchEvent(new Event('scroll'));
  };
  return { guard, scrollTo };
}

describe('scroll-jump guard', () => {
  it('swallows one scroll-into-view request for a head on screen after a jump', () => {
    const { guard, scrollTo } = guarded();
    expect(guard.swallowScroll(0)).toBe(false);
    scrollTo(500);
    expect(guard.pending).toBe(true);
    expect(guard.swallowScroll(view.state.doc.length + 100)).toBe(false);
    expect(guard.swallowScroll(1)).toBe(true);
    expect(guard.swallowScroll(1)).toBe(false);
  });

  it('puts the scroller back when a click during a jump is followed by another jump', () => {
    const { guard, scrollTo } = guarded();
    scrollTo(500);
    view.contentDOM.dispatchEvent(new MouseEvent('mousedown', { button: 0, bubbles: true }));
    expect(guard.guard.active).toBe(true);
    scrollTo(4000);
    expect(view.scrollDOM.scrollTop).toBe(500);
    expect(guard.locked).toBe(true);
    expect(guard.pending).toBe(false);
  });
});
