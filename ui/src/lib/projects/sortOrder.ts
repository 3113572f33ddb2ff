// The order of the project tree. Stored listings keep the order the folder gave; rows are
// sorted when drawn, so changing the mode needs no new listing.
import { parseNumberToken } from './chapterNumbers';

export const SORT_MODES = [
  'name-asc',
  'name-desc',
  'numeric-asc',
  'numeric-desc',
  'mtime-asc',
  'mtime-desc',
  'ctime-asc',
  'ctime-desc',
] as const;

export type SortMode = (typeof SORT_MODES)[number];

/** The order of a tree whose setting is missing or unknown. */
export const DEFAULT_SORT_MODE: SortMode = 'numeric-asc';

export function normalizeSortMode(mode: unknown): SortMode {
  return (SORT_MODES as readonly unknown[]).includes(mode) ? (mode as SortMode) : DEFAULT_SORT_MODE;
}

/** What sorting reads of an entry. */
export interface SortableEntry {
  name: string;
  is_dir: boolean;
  mtime: number | null;
  ctime: number | null;
}

// The web view's default collation; case only decides between otherwise equal names.
const collator = new Intl.Collator();

export function compareNames(x: string, y: string): number {
  return collator.compare(x.toLowerCase(), y.toLowerCase()) || collator.compare(x, y);
}

export interface NumberedName {
  prefix: string;
  value: number;
  suffix: string;
}

const NUMBER_RUN = /[0-9]+|[零一二三四五六七八九十百]+/g;

/** The first number in a name (without its extension) that reads, or null. */
export function readNumberedName(name: string): NumberedName | null {
  const stem = name.replace(/\.[^.]+$/, '');
  for (const run of stem.matchAll(NUMBER_RUN)) {
    const value = parseNumberToken(run[0])?.value ?? null;
    if (value === null) continue;
    const at = run.index ?? 0;
    return { prefix: stem.slice(0, at), value, suffix: stem.slice(at + run[0].length) };
  }
  return null;
}

export function compareNumbered(a: { name: string }, b: { name: string }): number {
  const x = readNumberedName(a.name);
  const y = readNumberedName(b.name);
  if (x && y) {
    return (
      compareNames(x.prefix, y.prefix) ||
      x.value - y.value ||
      compareNames(x.suffix, y.suffix) ||
      compareNames(a.name, b.name)
    );
  }
  if (x) return -1;
  if (y) return 1;
  return compareNames(a.name, b.name);
}

const createdAt = (e: SortableEntry): number => e.ctime ?? e.mtime ?? 0;

export function compareEntries(a: SortableEntry, b: SortableEntry, mode: SortMode): number {
  if (a.is_dir !== b.is_dir) return a.is_dir ? -1 : 1;
  switch (mode) {
    case 'name-asc':
      return compareNames(a.name, b.name);
    case 'name-desc':
      return compareNames(b.name, a.name);
    case 'numeric-asc':
      return compareNumbered(a, b);
    case 'numeric-desc':
      return -compareNumbered(a, b);
    case 'mtime-asc':
      return (a.mtime ?? 0) - (b.mtime ?? 0);
    case 'mtime-desc':
      return (b.mtime ?? 0) - (a.mtime ?? 0);
    case 'ctime-asc':
      return createdAt(a) - createdAt(b);
    case 'ctime-desc':
      return createdAt(b) - createdAt(a);
  }
}

/** A sorted copy; equal entries keep listing order. */
export function sortEntries<T extends SortableEntry>(entries: readonly T[], mode: SortMode): T[] {
  return [...entries].sort((a, b) => compareEntries(a, b, mode));
}
