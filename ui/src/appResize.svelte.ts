// The working layout's three resize handles: the sidebar's edge, the right panels' edge and
// the split divider. While one drags its flag is set, so the layout can show the resize
// cursor and stop text selection.
import { beginDrag, rightPanelWidthAt, sidebarWidthAt, splitRatioAt, uiStore, workspace } from './lib/shell';

export class LayoutResize {
  split = $state(false);
  sidebar = $state(false);
  right = $state(false);

  /** `paneRow` gives the row of panes that the split divider divides. */
  constructor(private readonly paneRow: () => HTMLElement | undefined) {}

  get active(): boolean {
    return this.split || this.sidebar || this.right;
  }

  startSplit = (e: MouseEvent): void => {
    beginDrag(e, {
      canStart: () => workspace.view.splitActive,
      start: () => 0,
      move: (ev) => {
        const r = this.paneRow()?.getBoundingClientRect();
        if (r) uiStore.setSplitRatio(splitRatioAt(ev.clientX, r.left, r.width));
      },
      setActive: (a) => (this.split = a),
    });
  };

  startSidebar = (e: MouseEvent): void => {
    // The chevron on the strip toggles the sidebar; pressing it is no resize.
    if (e.target instanceof Element && e.target.closest('.chevron')) return;
    beginDrag(e, {
      start: (ev) => [ev.clientX, uiStore.sidebarWidth] as const,
      move: (ev, [x0, w0]) => uiStore.setSidebarWidth(sidebarWidthAt(w0, x0, ev.clientX)),
      setActive: (a) => (this.sidebar = a),
    });
  };

  startRight = (e: MouseEvent): void => {
    beginDrag(e, {
      start: (ev) => [ev.clientX, uiStore.rightPanelWidth] as const,
      move: (ev, [x0, w0]) => uiStore.setRightPanelWidth(rightPanelWidthAt(w0, x0, ev.clientX)),
      setActive: (a) => (this.right = a),
    });
  };
}
