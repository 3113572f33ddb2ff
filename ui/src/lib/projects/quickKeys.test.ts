import { describe, expect, it } from 'vitest';
import type { RecentProject } from '../bindings';
import { quickKeyTarget } from './quickKeys';

const list: RecentProject[] = Array.from({ length: 12 }, (_, i) => ({
  path: `/p${i + 1}`,
  name: `P${i + 1}`,
  last_opened: '1',
  pinned: false,
  sort_order: null,
}));
const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
  ({ key: k, ctrlKey: true, metaKey: false, altKey: false, shiftKey: false, ...mods }) as KeyboardEvent;

describe('quickKeyTarget', () => {
  it.each([
    ['Ctrl+1 opens the first entry', key('1'), '/p2', { handled: true, path: '/p1' }],
    ['Cmd+9 opens the ninth', key('9', { ctrlKey: false, metaKey: true }), null, { handled: true, path: '/p9' }],
    ['the open project does nothing', key('1'), '/p1', { handled: true, path: null }],
    ['past the end does nothing', key('5'), null, { handled: true, path: null }],
    ['Ctrl+0 is not a quick key', key('0'), null, { handled: false, path: null }],
    ['with Shift it is not', key('1', { shiftKey: true }), null, { handled: false, path: null }],
    ['with Alt it is not', key('1', { altKey: true }), null, { handled: false, path: null }],
    ['a bare digit is not', key('1', { ctrlKey: false }), null, { handled: false, path: null }],
  ])('%s', (_name, e, openDir, expected) => {
    const shortList = e.key === '5' ? list.slice(0, 3) : list;
    expect(quickKeyTarget(e, shortList, openDir)).toEqual(expected);
  });
});
