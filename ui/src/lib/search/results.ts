// How the panel shows a search reply: hits grouped by file, and a hit's line as HTML with
// the hit marked. The offsets of a hit count UTF-16 code units, as JavaScript strings do.
import type { SearchMatch } from '../bindings';

/** The most hits the core returns; a full list cannot tell whether more exist. */
export const RESULT_LIMIT = 200;

export interface SearchGroup {
  filePath: string;
  fileName: string;
  matches: SearchMatch[];
}

/** One group per file, in the order the files first appear; hits keep their order. */
export function groupByFile(results: readonly SearchMatch[]): SearchGroup[] {
  const groups = new Map<string, SearchGroup>();
  for (const hit of results) {
    let group = groups.get(hit.file_path);
    if (!group) {
      group = { filePath: hit.file_path, fileName: hit.file_name, matches: [] };
      groups.set(hit.file_path, group);
    }
    group.matches.push(hit);
  }
  return [...groups.values()];
}

function escapeUnit(unit: string): string {
  if (unit === '&') return '&amp;';
  if (unit === '<') return '&lt;';
  if (unit === '>') return '&gt;';
  return unit;
}

/** The line as HTML text, the hit wrapped in a mark. */
export function markedLine(hit: Pick<SearchMatch, 'line_text' | 'match_start' | 'match_end'>): string {
  const text = hit.line_text;
  let escaped = '';
  let start = -1;
  let end = -1;
  for (let i = 0; i < text.length; i++) {
    if (i === hit.match_start) start = escaped.length;
    if (i === hit.match_end) end = escaped.length;
    escaped += escapeUnit(text[i]);
  }
  // A hit that reaches the line's end (or offsets past it) runs to the end.
  if (start < 0) start = escaped.length;
  if (end < 0) end = escaped.length;
  if (end < start) end = start;
  return `${escaped.slice(0, start)}<mark class="search-highlight">${escaped.slice(start, end)}</mark>${escaped.slice(end)}`;
}
