/** The text after the last slash or backslash of a path; the whole path when it has neither. */
export function noteFileName(filePath: string): string {
  const cut = Math.max(filePath.lastIndexOf('/'), filePath.lastIndexOf('\\'));
  return filePath.slice(cut + 1);
}
