import { beforeEach, describe, expect, it } from 'vitest';
import { createGlobalKeyHandler } from './globalKeys';
import { DEFAULT_SHORTCUTS } from './shortcuts.svelte';

type Keys = Partial<Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>>;

const recent = [
  { name: 'One', path: '/books/one', last_opened: '1', pinned: false, sort_order: null },
  { name: 'Two', path: '/books/two', last_opened: '2', pinned: false, sort_order: null },
  { name: 'Three', path: '/books/three', last_opened: '3', pinned: false, sort_order: null },
];

let calls: string[];
let overrides: Record<string, string>;
let zen: boolean;
let menuOpen: boolean;

const handler = (execute = (id: string) => void calls.push(`run ${id}`)) =>
  createGlobalKeyHandler({
    openNewWindow: () => calls.push('new window'),
    saveActiveFile: () => calls.push('save'),
    toggleProjectSearch: () => calls.push('project search'),
    getRecentProjects: () => recent,
    openProjectFromPath: (path) => calls.push(`open ${path}`),
    getOpenProjectDir: () => '/books/one',
    contextMenuOpen: () => menuOpen,
    closeContextMenu: () => calls.push('close menu'),
    cycleActiveTab: (step) => calls.push(`cycle ${step}`),
    zenMode: () => zen,
    leaveZen: () => calls.push('leave zen'),
    zoomIn: () => calls.push('zoom in'),
    zoomOut: () => calls.push('zoom out'),
    resetZoom: () => calls.push('reset zoom'),
    shortcut: (id) => (Object.hasOwn(overrides, id) ? overrides[id] : (DEFAULT_SHORTCUTS[id] ?? '')),
    commandIds: Object.keys(DEFAULT_SHORTCUTS),
    execute,
  });

/** What one key-down did, and whether its default action was prevented. */
function press(keys: Keys): { did: string[]; prevented: boolean } {
  calls = [];
  const e = new KeyboardEvent('keydown', { cancelable: true, ...keys });
  handler()(e);
  return { did: calls, prevented: e.defaultPrevented };
}

const ctrl = (key: string, more: Keys = {}): Keys => ({ key, ctrlKey: true, ...more });

beforeEach(() => {
  overrides = {};
  zen = false;
  menuOpen = false;
});

describe('the fixed bindings', () => {
  it.each<[string, Keys, string[]]>([
    ['Ctrl+Shift+N opens a window', ctrl('N', { shiftKey: true, code: 'KeyN' }), ['new window']],
    ['Cmd+S saves', { key: 's', metaKey: true, code: 'KeyS' }, ['save']],
    ['Ctrl+Shift+F toggles project search', ctrl('F', { shiftKey: true, code: 'KeyF' }), ['project search']],
    ['Ctrl+Tab moves to the next tab', ctrl('Tab'), ['cycle 1']],
    ['Ctrl+Shift+Tab to the previous one', ctrl('Tab', { shiftKey: true }), ['cycle -1']],
    ['Ctrl+= zooms in', ctrl('='), ['zoom in']],
    ['Ctrl++ zooms in', ctrl('+'), ['zoom in']],
    ['Ctrl+- zooms out', ctrl('-'), ['zoom out']],
    ['Ctrl+0 resets the zoom', ctrl('0', { code: 'Digit0' }), ['reset zoom']],
    ['Ctrl+2 opens the second recent project', ctrl('2', { code: 'Digit2' }), ['open /books/two']],
  ])('%s', (_what, keys, did) => {
    expect(press(keys)).toEqual({ did, prevented: true });
  });

  it('Escape closes an open context menu first, then leaves zen mode', () => {
    menuOpen = true;
    zen = true;
    expect(press({ key: 'Escape' })).toEqual({ did: ['close menu'], prevented: true });
    menuOpen = false;
    expect(press({ key: 'Escape' })).toEqual({ did: ['leave zen'], prevented: true });
    zen = false;
    expect(press({ key: 'Escape' })).toEqual({ did: [], prevented: false });
  });

  it('a recent-project key stops there even when nothing opens', () => {
    // Ctrl+1 is the project already open; Ctrl+4 has no entry; neither reaches the shortcuts.
    overrides = { 'toggle-sidebar': 'Cmd+1', 'toggle-outline': 'Cmd+4' };
    expect(press(ctrl('1', { code: 'Digit1' }))).toEqual({ did: [], prevented: false });
    expect(press(ctrl('4', { code: 'Digit4' }))).toEqual({ did: [], prevented: false });
  });

  it.each([
    ['Cmd+S', ctrl('s', { code: 'KeyS' }), 'save'],
    ['Cmd+Shift+N', ctrl('N', { shiftKey: true, code: 'KeyN' }), 'new window'],
    ['Cmd+Shift+F', ctrl('F', { shiftKey: true, code: 'KeyF' }), 'project search'],
    ['Cmd+3', ctrl('3', { code: 'Digit3' }), 'open /books/three'],
    ['Cmd+0', ctrl('0', { code: 'Digit0' }), 'reset zoom'],
  ])('a shortcut set to %s never runs its command', (keyString, keys, fixed) => {
    overrides = { 'toggle-sidebar': keyString };
    expect(press(keys).did).toEqual([fixed]);
  });
});

describe('the configurable shortcuts', () => {
  it.each<[string, string, Keys]>([
    ['toggle-sidebar', 'Ctrl+Shift+B', ctrl('B', { shiftKey: true, code: 'KeyB' })],
    ['toggle-outline', 'Ctrl+Shift+1 (the key reads "!")', ctrl('!', { shiftKey: true, code: 'Digit1' })],
    ['toggle-template', 'Ctrl+Alt+5', ctrl('5', { altKey: true, code: 'Digit5' })],
    ['toggle-zen', 'Ctrl+Alt+Z composed', ctrl('Ω', { altKey: true, code: 'KeyZ' })],
    ['toggle-split', 'Ctrl+\\', ctrl('\\', { code: 'Backslash' })],
    ['export-project', 'Ctrl+P', ctrl('p', { code: 'KeyP' })],
    ['command-palette', 'Ctrl+Shift+P', ctrl('P', { shiftKey: true, code: 'KeyP' })],
    ['open-settings', 'Ctrl+,', ctrl(',', { code: 'Comma' })],
    ['ai-agent-new-session', 'Ctrl+Alt+Shift+N', ctrl('N', { altKey: true, shiftKey: true, code: 'KeyN' })],
    ['editor-bold', 'Cmd+B', { key: 'b', metaKey: true, code: 'KeyB' }],
    ['editor-strikethrough', 'Ctrl+Shift+X', ctrl('X', { shiftKey: true, code: 'KeyX' })],
  ])('%s runs on %s', (id, _what, keys) => {
    expect(press(keys)).toEqual({ did: [`run ${id}`], prevented: true });
  });

  it.each<[string, Keys]>([
    ['Ctrl+Shift+5 (toggle-template needs Alt)', ctrl('%', { shiftKey: true, code: 'Digit5' })],
    ['a plain letter', { key: 'b', code: 'KeyB' }],
    ['Ctrl+J', ctrl('j', { code: 'KeyJ' })],
  ])('%s runs nothing and keeps its default', (_what, keys) => {
    expect(press(keys)).toEqual({ did: [], prevented: false });
  });

  it('reads the shortcuts anew on every key press', () => {
    expect(press(ctrl('j', { code: 'KeyJ' })).did).toEqual([]);
    overrides = { 'toggle-sidebar': 'Cmd+J' };
    expect(press(ctrl('j', { code: 'KeyJ' })).did).toEqual(['run toggle-sidebar']);
    expect(press(ctrl('B', { shiftKey: true, code: 'KeyB' })).did).toEqual([]);
  });

  it('runs the earlier command of two with the same keys', () => {
    overrides = { 'close-tab': 'Cmd+B' };
    expect(press(ctrl('b', { code: 'KeyB' })).did).toEqual(['run close-tab']);
  });

  it('skips a shortcut switched off with an empty string', () => {
    overrides = { 'editor-bold': '' };
    expect(press(ctrl('b', { code: 'KeyB' }))).toEqual({ did: [], prevented: false });
  });

  it('lets a command that throws reach the caller', () => {
    const h = handler(() => {
      throw new Error('boom');
    });
    expect(() => h(new KeyboardEvent('keydown', { key: 'b', ctrlKey: true, code: 'KeyB' }))).toThrow('boom');
  });
});
