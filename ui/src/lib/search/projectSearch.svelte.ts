// The window's project-search flag: the shell shows the search panel while it is set.
export const projectSearch = $state({ open: false });

export function toggleProjectSearch(): void {
  projectSearch.open = !projectSearch.open;
}

export function closeProjectSearch(): void {
  projectSearch.open = false;
}

/** Ctrl+Shift+F or Cmd+Shift+F, without Alt. */
export function isProjectSearchKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean {
  return (e.ctrlKey || e.metaKey) && e.shiftKey && !e.altKey && e.key.toLowerCase() === 'f';
}
