import { describe, expect, it } from 'vitest';
import type { RecentProject } from '../bindings';
import { dropReorder, shortenHomePath } from './welcomeList';

const entry = (path: string, pinned = false): RecentProject => ({ path, name: path, last_opened: '1', pinned, sort_order: null });
const paths = (list: RecentProject[] | null) => list?.map((p) => p.path) ?? null;

describe('shortenHomePath', () => {
  it.each([
    ['/home/ann', '~'],
    ['/home/ann/Books', '~/Books'],
    ['/Users/ann/Books/Saga', '~/Books/Saga'],
    ['/home/', '~'],
    ['C:\\Users\\ann\\Books', 'C:\\Users\\ann\\Books'],
    ['/srv/home/ann', '/srv/home/ann'],
  ])('%s is shown as %s', (path, shown) => expect(shortenHomePath(path)).toBe(shown));
});

describe('dropReorder', () => {
  const list = [entry('p', true), entry('a'), entry('b'), entry('c'), entry('d')];
  it.each([
    ['the third onto the first unpinned', 'b', 'a', ['p', 'b', 'a', 'c', 'd']],
    ['the first unpinned onto the third', 'a', 'c', ['p', 'b', 'c', 'a', 'd']],
    ['onto itself', 'a', 'a', null],
    ['a pinned row onto an unpinned one', 'p', 'a', null],
    ['an unpinned row onto a pinned one', 'd', 'p', null],
    ['a path no longer listed', 'gone', 'a', null],
  ])('%s', (_name, dragged, target, expected) => expect(paths(dropReorder(list, dragged, target))).toEqual(expected));
});
