import { describe, expect, it } from 'vitest';
import {
  displayShortcut,
  isApplePlatform,
  matchShortcut,
  recordShortcut,
  SHORTCUTS_STORAGE_KEY,
  ShortcutStore,
  shortcutRowMatches,
} from './shortcuts.svelte';

type Keys = Partial<Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>>;
const ev = (k: Keys) => ({ key: '', code: '', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...k });

// What WebKitGTK reports on this desktop, and a Mac's Safari.
const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

describe('matching a key-down against a key string', () => {
  it.each<[string, Keys, string, boolean]>([
    ['Ctrl stands for Cmd', { key: 'b', code: 'KeyB', ctrlKey: true }, 'Cmd+B', true],
    ['Meta stands for Cmd', { key: 'b', code: 'KeyB', metaKey: true }, 'Cmd+B', true],
    ['modifier words in any case', { key: 'p', code: 'KeyP', ctrlKey: true, shiftKey: true }, 'cmd+SHIFT+P', true],
    ['no Cmd pressed', { key: 'b', code: 'KeyB' }, 'Cmd+B', false],
    ['an extra Shift', { key: 'B', code: 'KeyB', ctrlKey: true, shiftKey: true }, 'Cmd+B', false],
    ['an extra Alt', { key: 'b', code: 'KeyB', ctrlKey: true, altKey: true }, 'Cmd+B', false],
    ['the empty string never matches', { key: 'b', ctrlKey: true }, '', false],
    ['Shift turns 1 into ! and the code still says Digit1', { key: '!', code: 'Digit1', ctrlKey: true, shiftKey: true }, 'Cmd+Shift+1', true],
    ['Alt composes another letter, the code says KeyZ', { key: 'Ω', code: 'KeyZ', ctrlKey: true, altKey: true }, 'Cmd+Alt+Z', true],
    ['Alt with the digit 5', { key: '∞', code: 'Digit5', ctrlKey: true, altKey: true }, 'Cmd+Alt+5', true],
    ['Shift instead of Alt for toggle-template', { key: '%', code: 'Digit5', ctrlKey: true, shiftKey: true }, 'Cmd+Alt+5', false],
    ['a recorded shifted character matches by itself', { key: '!', code: 'Digit1', ctrlKey: true, shiftKey: true }, 'Cmd+Shift+!', true],
    ['the backslash key', { key: '\\', code: 'Backslash', ctrlKey: true }, 'Cmd+\\', true],
    ['the comma', { key: ',', code: 'Comma', ctrlKey: true }, 'Cmd+,', true],
    ['the space bar', { key: ' ', code: 'Space', altKey: true }, 'Alt+Space', true],
    ['a key name', { key: 'ArrowUp', code: 'ArrowUp', ctrlKey: true }, 'Cmd+ArrowUp', true],
    ['a function key without modifiers', { key: 'F5', code: 'F5' }, 'F5', true],
    ['"Ctrl" is not compared, so Control pressed is a Cmd too many', { key: 'b', code: 'KeyB', ctrlKey: true }, 'Ctrl+B', false],
    ['a different letter with the same modifiers', { key: 'c', code: 'KeyC', ctrlKey: true }, 'Cmd+B', false],
    ['a key name the browser never reports', { key: 'x', code: 'KeyX', ctrlKey: true }, 'Cmd+Hyper', false],
  ])('%s', (_what, keys, keyString, expected) => {
    expect(matchShortcut(ev(keys), keyString)).toBe(expected);
  });
});

describe('recording a key-down as a key string', () => {
  it.each<[string, Keys, string | null]>([
    ['a modifier alone records nothing', { key: 'Shift', code: 'ShiftLeft', shiftKey: true }, null],
    ['Control alone', { key: 'Control', code: 'ControlLeft', ctrlKey: true }, null],
    ['letters are written upper-case', { key: 'b', code: 'KeyB', ctrlKey: true }, 'Cmd+B'],
    ['Meta is Cmd too', { key: 'k', code: 'KeyK', metaKey: true }, 'Cmd+K'],
    ['modifiers in the order Cmd, Alt, Shift', { key: 'N', code: 'KeyN', ctrlKey: true, altKey: true, shiftKey: true }, 'Cmd+Alt+Shift+N'],
    ['without Alt the shifted character is kept', { key: '!', code: 'Digit1', ctrlKey: true, shiftKey: true }, 'Cmd+Shift+!'],
    ['with Alt the physical letter replaces the composed one', { key: 'Ω', code: 'KeyZ', altKey: true }, 'Alt+Z'],
    ['with Alt the physical digit', { key: '¡', code: 'Digit1', ctrlKey: true, altKey: true }, 'Cmd+Alt+1'],
    ['the space bar', { key: ' ', code: 'Space', ctrlKey: true }, 'Cmd+Space'],
    ['key names are kept', { key: 'ArrowDown', code: 'ArrowDown', shiftKey: true }, 'Shift+ArrowDown'],
    ['a plain key', { key: 'F2', code: 'F2' }, 'F2'],
  ])('%s', (_what, keys, expected) => {
    expect(recordShortcut(ev(keys))).toBe(expected);
  });
});

describe('displaying a key string', () => {
  it.each<[string, string, string]>([
    ['Cmd+Shift+P', 'Ctrl+Shift+P', '⇧⌘P'],
    ['Cmd+Alt+Shift+N', 'Ctrl+Alt+Shift+N', '⌥⇧⌘N'],
    ['Cmd+,', 'Ctrl+,', '⌘,'],
    ['Cmd+\\', 'Ctrl+\\', '⌘\\'],
    ['Alt+Space', 'Alt+␣', '⌥␣'],
    ['Cmd+ArrowUp', 'Ctrl+↑', '⌘↑'],
    ['Shift+ArrowLeft', 'Shift+←', '⇧←'],
    ['Escape', 'Esc', 'Esc'],
    ['Ctrl+Cmd+K', 'Ctrl+K', '⌃⌘K'],
    ['shift+alt+cmd+x', 'Ctrl+Alt+Shift+x', '⌥⇧⌘x'],
    ['', '', ''],
  ])('%j shows as %j here and %j on Apple platforms', (keyString, here, apple) => {
    expect(displayShortcut(keyString, LINUX_UA)).toBe(here);
    expect(displayShortcut(keyString, MAC_UA)).toBe(apple);
  });

  it.each([
    [LINUX_UA, false],
    [MAC_UA, true],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', true],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false],
  ])('the user agent %j is Apple: %s', (ua, apple) => {
    expect(isApplePlatform(ua)).toBe(apple);
  });
});

describe('the filter of the settings list', () => {
  it.each<[string, boolean]>([
    ['', true],
    ['   ', true],
    ['outline', true],
    ['TOGGLE out', true],
    ['cmd+shift+1', true],
    ['ctrl + shift + 1', true],
    ['shift+2', false],
    ['zen', false],
  ])('%j keeps the Toggle Outline row: %s', (query, kept) => {
    expect(shortcutRowMatches('Toggle Outline', 'Cmd+Shift+1', 'Ctrl+Shift+1', query)).toBe(kept);
  });
});

class MemoryStorage {
  items = new Map<string, string>();
  failWrites = false;
  constructor(initial?: string) {
    if (initial !== undefined) this.items.set(SHORTCUTS_STORAGE_KEY, initial);
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.items.set(key, value);
  }
  get stored(): unknown {
    return JSON.parse(this.items.get(SHORTCUTS_STORAGE_KEY) ?? 'null');
  }
}

describe('shortcutStore', () => {
  it('answers the override, else the default, else nothing', () => {
    const store = new ShortcutStore(new MemoryStorage(JSON.stringify({ 'toggle-outline': 'Cmd+Alt+O', 'close-tab': '', 'not-a-command': 'F9' })));
    expect(store.get('toggle-zen')).toBe('Cmd+Alt+Z');
    expect(store.get('toggle-template')).toBe('Cmd+Alt+5');
    expect(store.get('toggle-split')).toBe('Cmd+\\');
    expect(store.get('export-project')).toBe('Cmd+P');
    expect(store.get('save-current-as-template')).toBe('');
    expect(store.get('no-such-command')).toBe('');
    expect(store.get('toggle-outline')).toBe('Cmd+Alt+O');
    // An empty override switches the shortcut off; ids are not checked.
    expect(store.get('close-tab')).toBe('');
    expect(store.get('not-a-command')).toBe('F9');
  });

  it.each([['not json'], ['[1, 2]'], ['"Cmd+B"'], ['null']])('starts from the defaults when the stored text is %j', (text) => {
    const store = new ShortcutStore(new MemoryStorage(text));
    expect(store.overrides).toEqual({});
    expect(store.get('editor-bold')).toBe('Cmd+B');
  });

  it('saves every change at once and keeps a recorded default as customised until reset', () => {
    const storage = new MemoryStorage();
    const store = new ShortcutStore(storage);
    store.set('toggle-sidebar', 'Cmd+Alt+B');
    expect(storage.stored).toEqual({ 'toggle-sidebar': 'Cmd+Alt+B' });
    store.set('editor-bold', 'Cmd+B');
    expect(store.isCustomized('editor-bold')).toBe(true);
    store.reset('editor-bold');
    expect(store.isCustomized('editor-bold')).toBe(false);
    expect(storage.stored).toEqual({ 'toggle-sidebar': 'Cmd+Alt+B' });
    store.resetAll();
    expect(storage.stored).toEqual({});
    expect(store.get('toggle-sidebar')).toBe('Cmd+Shift+B');
    // A new window reads what was stored.
    store.set('toggle-sidebar', 'Cmd+J');
    expect(new ShortcutStore(storage).get('toggle-sidebar')).toBe('Cmd+J');
  });

  it('replaces the overrides map instead of changing it', () => {
    const store = new ShortcutStore(new MemoryStorage());
    const before = store.overrides;
    store.set('toggle-zen', 'F11');
    expect(store.overrides).not.toBe(before);
    expect(before).toEqual({});
  });

  it('fails a change whose write fails, with the change already in memory', () => {
    const storage = new MemoryStorage();
    const store = new ShortcutStore(storage);
    storage.failWrites = true;
    expect(() => store.set('toggle-zen', 'F11')).toThrow('QuotaExceededError');
    expect(store.get('toggle-zen')).toBe('F11');
  });

  it('lists the 30 ids in matching order, 24 of them outside the editor formatting group', () => {
    const store = new ShortcutStore(new MemoryStorage());
    expect(store.allCommandIds).toHaveLength(30);
    expect(store.allCommandIds.slice(0, 3)).toEqual(['toggle-sidebar', 'toggle-outline', 'toggle-draft']);
    expect(store.appCommandIds).toHaveLength(24);
    expect(store.appCommandIds.at(-1)).toBe('ai-talk-save-chat');
    expect(store.allCommandIds.slice(24)).toEqual([...store.editorCommandIds]);
    expect(store.editorCommandIds).toEqual([
      'editor-bold',
      'editor-italic',
      'editor-link',
      'editor-heading',
      'editor-code-inline',
      'editor-strikethrough',
    ]);
  });

  it('labels with the English table until it has the translator, then through it', () => {
    const store = new ShortcutStore(new MemoryStorage());
    expect(store.labels['toggle-zen']).toBe('Toggle Zen Mode');
    expect(store.labels['editor-link']).toBe('Insert Link');
    expect(Object.keys(store.labels)).toEqual(store.allCommandIds);
    store.setTranslator((key) => `«${key}»`);
    expect(store.labels['toggle-zen']).toBe('«command.toggleZen»');
  });
});
