// Guards against the scroll jumps of long documents: when the browser moves the scroller by
// more than half a screen in one event (heights of unmeasured lines being corrected), the
// next click must not land on text the user never saw, and the editor's own "scroll the
// cursor into view" must not throw the view somewhere else once more.
import { EditorView, ViewPlugin } from '@codemirror/view';

const SETTLE_MS = 150;

interface Guard {
  scrollTop: number;
  pos: number;
  active: boolean;
}

class ScrollJumpGuard {
  pending = false;
  locked = false;
  lastTop: number;
  settle: ReturnType<typeof setTimeout> | undefined;
  guard: Guard = { scrollTop: 0, pos: -1, active: false };
  private readonly onScroll = () => this.scrolled();
  private readonly onMouseDown = (e: MouseEvent) => this.mouseDown(e);

  constructor(readonly view: EditorView) {
    this.lastTop = view.scrollDOM.scrollTop;
    view.scrollDOM.addEventListener('scroll', this.onScroll);
    view.scrollDOM.addEventListener('mousedown', this.onMouseDown, true);
  }

  private unlockAfterFrames(frames: number): void {
    const step = (left: number) =>
      requestAnimationFrame(() => {
        if (left > 1) return step(left - 1);
        this.locked = false;
        this.lastTop = this.view.scrollDOM.scrollTop;
      });
    step(frames);
  }

  private scrolled(): void {
    const scroller = this.view.scrollDOM;
    const top = scroller.scrollTop;
    const height = scroller.clientHeight;
    if (this.guard.active && this.pending) {
      if (Math.abs(top - this.guard.scrollTop) > height) {
        scroller.scrollTop = this.guard.scrollTop;
        const pos = this.guard.pos;
        this.guard = { scrollTop: 0, pos: -1, active: false };
        this.pending = false;
        this.locked = true;
        if (pos !== -1) queueMicrotask(() => this.view.dispatch({ selection: { anchor: Math.min(pos, this.view.state.doc.length) } }));
        this.unlockAfterFrames(2);
        return;
      }
      this.guard = { scrollTop: 0, pos: -1, active: false };
    }
    if (this.locked) return;
    if (Math.abs(top - this.lastTop) > height / 2) {
      this.pending = true;
      this.view.requestMeasure();
    }
    this.lastTop = top;
    clearTimeout(this.settle);
    this.settle = setTimeout(() => this.view.requestMeasure(), SETTLE_MS);
  }

  private mouseDown(e: MouseEvent): void {
    if (e.button !== 0 || !this.pending) return;
    if (!(e.target instanceof Node) || !this.view.contentDOM.contains(e.target)) return;
    const pos = this.view.posAtCoords({ x: e.clientX, y: e.clientY });
    this.guard = { scrollTop: this.view.scrollDOM.scrollTop, pos: pos ?? -1, active: true };
  }

  /** Swallows one scroll-into-view request for a head that is already on screen. */
  swallowScroll(head: number): boolean {
    if (!this.pending) return false;
    const { from, to } = this.view.viewport;
    if (head < from || head > to) return false;
    this.pending = false;
    this.locked = true;
    clearTimeout(this.settle);
    this.unlockAfterFrames(1);
    return true;
  }

  destroy(): void {
    clearTimeout(this.settle);
    this.view.scrollDOM.removeEventListener('scroll', this.onScroll);
    this.view.scrollDOM.removeEventListener('mousedown', this.onMouseDown, true);
  }
}

export const guardPlugin = ViewPlugin.fromClass(ScrollJumpGuard);

export const scrollJumpGuard = [
  guardPlugin,
  EditorView.scrollHandler.of((view, range) => view.plugin(guardPlugin)?.swallowScroll(range.head) ?? false),
];
