// The window's move-palette flag: the shell shows the move palette while it is set.
export const movePalette = $state({ open: false });

export function openMovePalette(): void {
  movePalette.open = true;
}

export function closeMovePalette(): void {
  movePalette.open = false;
}
