// One drag routine for the three resize handles: it follows the pointer on the window from
// mouse-down until the next mouse-up, so a drag that leaves the handle keeps working.
export interface DragSpec<S> {
  /** Refuses to start by answering false (the split divider only drags while split). */
  canStart?: () => boolean;
  start: (e: MouseEvent) => S;
  move: (e: MouseEvent, start: S) => void;
  setActive: (active: boolean) => void;
}

export function beginDrag<S>(e: MouseEvent, spec: DragSpec<S>, win: Window = window): boolean {
  if (spec.canStart && !spec.canStart()) return false;
  e.preventDefault();
  const start = spec.start(e);
  spec.setActive(true);
  const onMove = (ev: MouseEvent) => spec.move(ev, start);
  const onUp = () => {
    spec.setActive(false);
    win.removeEventListener('mousemove', onMove);
    win.removeEventListener('mouseup', onUp);
  };
  win.addEventListener('mousemove', onMove);
  win.addEventListener('mouseup', onUp);
  return true;
}

export const splitRatioAt = (pointerX: number, rowLeft: number, rowWidth: number): number =>
  rowWidth > 0 ? (pointerX - rowLeft) / rowWidth : 0.5;

export const sidebarWidthAt = (startWidth: number, startX: number, x: number): number => startWidth + (x - startX);

/** The right panels grow as the pointer moves left. */
export const rightPanelWidthAt = (startWidth: number, startX: number, x: number): number => startWidth - (x - startX);
