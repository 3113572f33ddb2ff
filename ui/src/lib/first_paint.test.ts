// The entry page's first-paint script, run as the page runs it: read from index.html
// and evaluated against local storage and the system's colour preference.
import { afterEach, describe, expect, it } from 'vitest';

import html from '../../index.html?raw';

const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);

function paint(storage: Record<string, string>, prefersDark: boolean): [string, string] {
  localStorage.clear();
  for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
  window.matchMedia = ((query: string) => ({ matches: prefersDark && query === '(prefers-color-scheme: dark)' })) as never;
  const root = document.documentElement;
  root.removeAttribute('style');
  new Function(inline[0])();
  return [root.style.background, root.style.colorScheme];
}

const rgb = (hex: string) => {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
};

const custom = (list: unknown) => JSON.stringify(list);

describe('first paint', () => {
  afterEach(() => localStorage.clear());

  it('is one inline classic script that leaves no global behind', () => {
    expect(inline).toHaveLength(1);
    const before = new Set(Object.keys(window));
    paint({}, false);
    expect(Object.keys(window).filter((k) => !before.has(k))).toEqual([]);
  });

  const cases: [string, Record<string, string>, boolean, string, string][] = [
    ['no theme, dark system', {}, true, '#1c1c1e', 'dark'],
    ['no theme, light system', {}, false, '#fcfcfa', 'light'],
    ['empty theme is system', { 'quillory-theme': '' }, true, '#1c1c1e', 'dark'],
    ['explicit system', { 'quillory-theme': 'system' }, false, '#fcfcfa', 'light'],
    ['sepia', { 'quillory-theme': 'sepia' }, true, '#f5f0e8', 'light'],
    ['dracula', { 'quillory-theme': 'dracula' }, false, '#282a36', 'dark'],
    ['nord', { 'quillory-theme': 'nord' }, false, '#2e3440', 'dark'],
    ['github', { 'quillory-theme': 'github' }, true, '#ffffff', 'light'],
    [
      'custom dark theme',
      { 'quillory-theme': 'ink', 'quillory-custom-themes': custom([{ id: 'ink', dark: true, vars: { '--quillory-bg': '#101820' } }]) },
      false,
      '#101820',
      'dark',
    ],
    [
      'custom theme without dark flag is light',
      { 'quillory-theme': 'ink', 'quillory-custom-themes': custom([{ id: 'ink', vars: { '--quillory-bg': '#101820' } }]) },
      true,
      '#101820',
      'light',
    ],
    [
      'custom theme without a background: the preference decides',
      { 'quillory-theme': 'ink', 'quillory-custom-themes': custom([{ id: 'ink', dark: false, vars: {} }, { id: 'ink', vars: { '--quillory-bg': '#101820' } }]) },
      true,
      '#1c1c1e',
      'dark',
    ],
    [
      'first of two same ids wins, nulls skipped',
      {
        'quillory-theme': 'ink',
        'quillory-custom-themes': custom([null, { id: 'ink', vars: { '--quillory-bg': '#111111' } }, { id: 'ink', dark: true, vars: { '--quillory-bg': '#222222' } }]),
      },
      true,
      '#111111',
      'light',
    ],
    [
      'a built-in id beats a custom theme of that id',
      { 'quillory-theme': 'sepia', 'quillory-custom-themes': custom([{ id: 'sepia', dark: true, vars: { '--quillory-bg': '#000000' } }]) },
      true,
      '#f5f0e8',
      'light',
    ],
    ['unknown id', { 'quillory-theme': 'gone' }, false, '#fcfcfa', 'light'],
    ['custom list that is not JSON', { 'quillory-theme': 'ink', 'quillory-custom-themes': '{nope' }, true, '#1c1c1e', 'dark'],
    ['custom list that is not a list', { 'quillory-theme': 'ink', 'quillory-custom-themes': custom({ id: 'ink', vars: { '--quillory-bg': '#101820' } }) }, false, '#fcfcfa', 'light'],
    ['an id inherited from objects is no theme', { 'quillory-theme': 'constructor' }, true, '#1c1c1e', 'dark'],
  ];
  it.each(cases)('%s', (_name, storage, prefersDark, background, scheme) => {
    expect(paint(storage, prefersDark)).toEqual([rgb(background), scheme]);
  });

  it('ends silently when storage cannot be read', () => {
    const original = Object.getOwnPropertyDescriptor(window, 'localStorage')!;
    Object.defineProperty(window, 'localStorage', {
      configurable: true,
      get() {
        throw new Error('denied');
      },
    });
    try {
      const root = document.documentElement;
      root.removeAttribute('style');
      expect(() => new Function(inline[0])()).not.toThrow();
      expect(root.style.background).toBe('');
    } finally {
      Object.defineProperty(window, 'localStorage', original);
    }
  });
});
