// Text edits proposed by the model: the fenced "quillory-edit" blocks of an answer, the
// word diff shown on their cards and in the rewrite review, and the checks made before a
// change reaches the document.

export const EDIT_FORMAT_INSTRUCTION = [
  "When you propose concrete changes to the user's text (typo fixes, line edits, rewording specific passages), emit each change as a fenced block in exactly this format:",
  '',
  '```quillory-edit',
  'note: <one-line reason, optional>',
  '<<<<<<< SEARCH',
  '<exact text copied verbatim from the document>',
  '=======',
  '<replacement text>',
  '>>>>>>> REPLACE',
  '```',
  '',
  'Rules: copy SEARCH text exactly (including punctuation) and make it long enough to be unique in the document; one change per block; you may emit several blocks. Outside the blocks, keep your commentary brief. The app renders each block as an accept/reject card and applies accepted ones automatically, so do NOT also restate the corrections as a prose list.',
].join('\n');

export const CONFLICT_TEXT = 'Original text not found — document changed?';

export interface EditSuggestion {
  id: string;
  file?: string;
  note?: string;
  search: string;
  replace: string;
}

const BLOCK = /```quillory-edit[ \t]*\n([\s\S]*?)```/g;
const BODY = /<<<<<<< SEARCH\n([\s\S]*?)\n=======\n([\s\S]*?)\n>>>>>>> REPLACE/;

function headerValue(head: string, key: 'file' | 'note'): string | undefined {
  for (const line of head.split('\n'))
    if (line.startsWith(`${key}:`)) {
      const v = line.slice(key.length + 1).trim();
      return v === '' ? undefined : v;
    }
  return undefined;
}

export function parseEditSuggestions(content: string): { body: string; suggestions: EditSuggestion[] } {
  const suggestions: EditSuggestion[] = [];
  let body = '';
  let last = 0;
  for (const m of content.matchAll(BLOCK)) {
    const inner = m[1];
    const b = BODY.exec(inner);
    if (!b || b[1] === '') continue;
    const head = inner.slice(0, b.index);
    const file = headerValue(head, 'file');
    const note = headerValue(head, 'note');
    suggestions.push({
      id: `edit-${suggestions.length}`,
      ...(file !== undefined ? { file } : {}),
      ...(note !== undefined ? { note } : {}),
      search: b[1],
      replace: b[2],
    });
    body += content.slice(last, m.index);
    last = m.index + m[0].length;
  }
  body += content.slice(last);
  return { body: body.replace(/\n{3,}/g, '\n\n').trim(), suggestions };
}

export type DiffSegment = { kind: 'same' | 'removed' | 'added'; text: string };

/** Beyond this many table cells the middle is shown as one removal and one addition. */
export const DIFF_CELL_CAP = 4_000_000;

const tokens = (s: string): string[] => s.match(/\s+|\S+/g) ?? [];

function push(out: DiffSegment[], kind: DiffSegment['kind'], text: string): void {
  if (text === '') return;
  const prev = out[out.length - 1];
  if (prev && prev.kind === kind) prev.text += text;
  else out.push({ kind, text });
}

export function wordDiff(original: string, revised: string, cellCap = DIFF_CELL_CAP): DiffSegment[] {
  const a = tokens(original);
  const b = tokens(revised);
  // The common ends need no table; only what lies between them is compared.
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  const out: DiffSegment[] = [];
  push(out, 'same', a.slice(0, start).join(''));
  const midA = a.slice(start, endA);
  const midB = b.slice(start, endB);
  const n = midA.length;
  const m = midB.length;
  if ((n + 1) * (m + 1) > cellCap) {
    push(out, 'removed', midA.join(''));
    push(out, 'added', midB.join(''));
  } else {
    // lcs[i][j]: the common length of midA[i..] and midB[j..], in one flat array.
    const w = m + 1;
    const lcs = new Uint32Array((n + 1) * w);
    for (let i = n - 1; i >= 0; i--)
      for (let j = m - 1; j >= 0; j--)
        lcs[i * w + j] = midA[i] === midB[j] ? lcs[(i + 1) * w + j + 1] + 1 : Math.max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
    let i = 0;
    let j = 0;
    while (i < n && j < m) {
      if (midA[i] === midB[j]) {
        push(out, 'same', midA[i]);
        i++;
        j++;
      } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) push(out, 'removed', midA[i++]);
      else push(out, 'added', midB[j++]);
    }
    while (i < n) push(out, 'removed', midA[i++]);
    while (j < m) push(out, 'added', midB[j++]);
  }
  push(out, 'same', a.slice(endA).join(''));
  return out;
}

/** Where a suggestion's search text first occurs, or null. */
export function locateSuggestion(doc: string, s: EditSuggestion): { from: number; to: number } | null {
  const at = doc.indexOf(s.search);
  return at < 0 ? null : { from: at, to: at + s.search.length };
}

export interface RewriteTarget {
  tabId: string | null;
  from: number;
  to: number;
  original: string;
}

/** A rewrite is applied only where it was taken: same tab, and the range still holds the original. */
export function rewriteRangeHolds(target: RewriteTarget, tabId: string | null, doc: string): boolean {
  return target.tabId === tabId && target.to <= doc.length && doc.slice(target.from, target.to) === target.original;
}
