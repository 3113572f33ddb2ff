// Which files open in a tab, and how the tree shows a file's name and extension.
export const OPENABLE_EXTENSIONS = ['.md', '.markdown', '.txt', '.canvas', '.kanban', '.json', '.jsonl', '.csv'] as const;

export function isOpenableFile(name: string): boolean {
  const lower = name.toLowerCase();
  return OPENABLE_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

// Text files show without their extension; board files keep theirs, so "board.canvas"
// is not mistaken for a chapter.
const HIDDEN_EXTENSION = /\.(md|markdown|txt|json|jsonl|csv)$/i;

export function displayName(name: string): string {
  return name.replace(HIDDEN_EXTENSION, '');
}

export function extensionLabel(name: string): string {
  return `.${name.slice(name.lastIndexOf('.') + 1)}`;
}
