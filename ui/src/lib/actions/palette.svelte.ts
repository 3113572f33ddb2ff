// The window's command-palette flag (the shell shows the palette while it is set) and the
// palette's selection rules.
export const commandPalette = $state({ open: false });

export function togglePalette(): void {
  commandPalette.open = !commandPalette.open;
}

export function closePalette(): void {
  commandPalette.open = false;
}

/** The selected row after an arrow key; -1 stays when there are no rows. */
export function moveSelection(index: number, key: 'ArrowDown' | 'ArrowUp', count: number): number {
  return key === 'ArrowDown' ? Math.min(index + 1, count - 1) : Math.max(index - 1, 0);
}
