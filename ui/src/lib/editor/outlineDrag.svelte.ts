// The drag state of the outline panel: which heading is being dragged and which one it is
// over. A drop on another heading asks for a section move; the state lives for one drag.
export class OutlineDrag {
  dragged = $state<number | null>(null);
  target = $state<number | null>(null);

  start(index: number): void {
    this.dragged = index;
  }

  /** Drag enter and drag over: another heading becomes the drop target. */
  over(index: number): void {
    if (this.dragged !== null && index !== this.dragged) this.target = index;
  }

  /** The pointer left the item for an element outside it, or for none. */
  leave(item: Element, to: EventTarget | null): void {
    if (!(to instanceof Node) || !item.contains(to)) this.target = null;
  }

  /** A drop on a heading: the dragged and the target index when they make a move. */
  drop(index: number): [number, number] | null {
    const from = this.dragged;
    this.end();
    return from !== null && from !== index ? [from, index] : null;
  }

  end(): void {
    this.dragged = null;
    this.target = null;
  }
}
