import { describe, expect, it } from 'vitest';
import { baseName, isPathInside, joinPath, parentPath } from './paths';
import { compareEntries, normalizeSortMode, readNumberedName, sortEntries, type SortableEntry, type SortMode } from './sortOrder';

const file = (name: string, mtime: number | null = null, ctime: number | null = null): SortableEntry => ({
  name,
  is_dir: false,
  mtime,
  ctime,
});
const folder = (name: string): SortableEntry => ({ name, is_dir: true, mtime: null, ctime: null });
const names = (entries: SortableEntry[], mode: SortMode) => sortEntries(entries, mode).map((e) => e.name);

describe('path helpers', () => {
  it.each([
    ['C:\\proj\\a.md', 'a.md', 'C:\\proj'],
    ['/home/u/proj/a.md', 'a.md', '/home/u/proj'],
    ['/home/u/proj/', 'proj', '/home/u'],
    ['a.md', 'a.md', ''],
    ['/a.md', 'a.md', ''],
    ['C:/mixed\\dir/x.txt', 'x.txt', 'C:/mixed\\dir'],
  ])('%s has the name %s in %s', (path, name, parent) => {
    expect(baseName(path)).toBe(name);
    expect(parentPath(path)).toBe(parent);
  });

  it.each([
    ['', 'a.md', 'a.md'],
    ['/p', 'a.md', '/p/a.md'],
    ['/p///', '//a.md', '/p/a.md'],
    ['C:\\p', 'a.md', 'C:\\p\\a.md'],
    ['C:\\p/q', 'a.md', 'C:\\p/q/a.md'],
    ['/', 'a.md', '/a.md'],
  ])('joinPath(%s, %s) is %s', (base, name, joined) => {
    expect(joinPath(base, name)).toBe(joined);
  });

  it.each([
    ['C:\\Proj\\Sub\\a.md', 'c:\\proj', true],
    ['/home/u/proj2/a.md', '/home/u/proj', false],
    ['/home/u/proj/a.md', '/home/u/proj/', true],
    ['/home/u/proj', '/home/u/proj', false],
    ['/home/u/Proj/a.md', '/home/u/proj', false],
  ])('%s inside %s: %s', (path, dir, inside) => {
    expect(isPathInside(path, dir)).toBe(inside);
  });
});

describe('tree order', () => {
  it('puts folders first and reads chapter numbers in numeric order', () => {
    const entries = [file('序章.md'), file('第10章.md'), folder('资料'), file('第2章.md'), file('第1章.md')];
    expect(names(entries, 'numeric-asc')).toEqual(['资料', '第1章.md', '第2章.md', '第10章.md', '序章.md']);
    expect(names(entries, 'numeric-desc')).toEqual(['资料', '序章.md', '第10章.md', '第2章.md', '第1章.md']);
  });

  it('reads only canonical Chinese numerals', () => {
    expect(names([file('第十三章.md'), file('第十二章.md'), file('第三章.md')], 'numeric-asc')).toEqual([
      '第三章.md',
      '第十二章.md',
      '第十三章.md',
    ]);
    expect(readNumberedName('第一十二章.md')).toBeNull();
    expect(readNumberedName('Chapter 9.md')).toEqual({ prefix: 'Chapter ', value: 9, suffix: '' });
    // A run that does not read gives way to a later one.
    expect(readNumberedName('零 part 7.txt')).toEqual({ prefix: '零 part ', value: 7, suffix: '' });
    expect(readNumberedName('.gitignore')).toBeNull();
  });

  it('orders names case-insensitively, case deciding only ties', () => {
    const sorted = names([file('B.md'), file('a.md'), file('A.md')], 'name-asc');
    expect(sorted[2]).toBe('B.md');
    expect(sorted.slice(0, 2).sort()).toEqual(['A.md', 'a.md']);
    expect(names([file('B.md'), file('a.md')], 'name-desc')).toEqual(['B.md', 'a.md']);
  });

  it('orders by times with missing times as the oldest, creation falling back to modification', () => {
    const entries = [file('new', 300), file('none', null), file('old', 100)];
    expect(names(entries, 'mtime-desc')).toEqual(['new', 'old', 'none']);
    expect(names(entries, 'mtime-asc')).toEqual(['none', 'old', 'new']);
    const created = [file('c-set', 0, 50), file('c-from-m', 70, null), file('c-none')];
    expect(names(created, 'ctime-desc')).toEqual(['c-from-m', 'c-set', 'c-none']);
  });

  it('keeps listing order between equal entries and treats unknown modes as numeric-asc', () => {
    expect(normalizeSortMode('size-asc')).toBe('numeric-asc');
    expect(normalizeSortMode(undefined)).toBe('numeric-asc');
    expect(normalizeSortMode('mtime-desc')).toBe('mtime-desc');
    const same = [file('x', 5), file('y', 5), file('z', 5)];
    expect(names(same, 'mtime-desc')).toEqual(['x', 'y', 'z']);
    expect(compareEntries(folder('z'), file('a'), 'name-desc')).toBeLessThan(0);
  });
});
