// How the editor pane opens a file: by its size (the project listing's byte size for
// root-level files, else the text's length) and its line count.
import type { EditorState } from '@codemirror/state';
import { countWords } from './countWords';
import type { EditorModeOptions } from './extensions';
import { extractHeadings, type HeadingEntry } from './headings';

export const LARGE_FILE_SIZE = 1024 * 1024;
export const READ_ONLY_SIZE = 3.5 * 1024 * 1024;
export const TALL_DOC_LINES = 5000;

export interface ListedFile {
  path: string;
  size?: number | null;
}

/** Only the root-level listing is searched; other files are sized by their UTF-16 length. */
export function sizeForMode(filePath: string, content: string, rootFiles: readonly ListedFile[]): number {
  const entry = rootFiles.find((f) => f.path === filePath);
  return typeof entry?.size === 'number' ? entry.size : content.length;
}

/** LF characters plus one. */
export function lineCount(content: string): number {
  let lines = 1;
  for (let i = content.indexOf('\n'); i !== -1; i = content.indexOf('\n', i + 1)) lines++;
  return lines;
}

export interface PaneMode {
  options: Required<Pick<EditorModeOptions, 'readOnly' | 'largeFile' | 'tallDoc' | 'wysiwyg' | 'zen'>>;
  readOnly: boolean;
}

export function paneMode(size: number, lines: number, zen: boolean): PaneMode {
  const off = { readOnly: false, largeFile: false, tallDoc: false, wysiwyg: false, zen: false };
  if (size >= READ_ONLY_SIZE) return { options: { ...off, readOnly: true }, readOnly: true };
  if (size >= LARGE_FILE_SIZE) return { options: { ...off, largeFile: true }, readOnly: false };
  if (lines > TALL_DOC_LINES) return { options: { ...off, tallDoc: true, zen }, readOnly: false };
  return { options: { ...off, wysiwyg: true, zen }, readOnly: false };
}

/** The size in the read-only banner: MiB to one decimal. */
export function sizeInMB(size: number): string {
  return (size / LARGE_FILE_SIZE).toFixed(1);
}

/** Above the tall-document line count words are estimated and headings not computed. */
export function documentFigures(state: EditorState): { wordCount: number; headings: HeadingEntry[] | null } {
  if (state.doc.lines > TALL_DOC_LINES) return { wordCount: Math.round(state.doc.length / 4), headings: null };
  return { wordCount: countWords(state.doc.toString()), headings: extractHeadings(state) };
}

/** The word-count throttle window for a document of this many lines. */
export function countDelayMs(lines: number): number {
  if (lines > TALL_DOC_LINES) return 2000;
  if (lines > 2000) return 1000;
  return 500;
}
