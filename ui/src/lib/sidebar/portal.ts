// Moves an element to the end of the document body, so menus sit above every other layer.
export function portal(node: HTMLElement): { destroy(): void } {
  document.body.append(node);
  return { destroy: () => node.remove() };
}
