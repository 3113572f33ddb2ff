import { describe, expect, it } from 'vitest';
import { builtinThemes } from './builtin';
import { PREPAINT_THEMES, prepaintTheme } from './prepaint';
import indexHtml from '../../../index.html?raw';

interface Case {
  what: string;
  stored: Record<string, string>;
  dark: boolean;
  bg: string;
  scheme: 'dark' | 'light';
}

const custom = (list: unknown) => ({ 'quillory-custom-themes': JSON.stringify(list) });

const cases: Case[] = [
  { what: 'nothing stored, light system', stored: {}, dark: false, bg: '#fcfcfa', scheme: 'light' },
  { what: 'nothing stored, dark system', stored: {}, dark: true, bg: '#1c1c1e', scheme: 'dark' },
  { what: 'system, dark', stored: { 'quillory-theme': 'system' }, dark: true, bg: '#1c1c1e', scheme: 'dark' },
  { what: 'a built-in wins over the system', stored: { 'quillory-theme': 'dracula' }, dark: false, bg: '#282a36', scheme: 'dark' },
  { what: 'a light built-in', stored: { 'quillory-theme': 'sepia' }, dark: true, bg: '#f5f0e8', scheme: 'light' },
  {
    what: 'a custom theme',
    stored: { 'quillory-theme': 'typora-1', ...custom([{ id: 'typora-0', vars: { '--quillory-bg': '#000001' } }, { id: 'typora-1', dark: true, vars: { '--quillory-bg': '#123456' } }]) },
    dark: false,
    bg: '#123456',
    scheme: 'dark',
  },
  {
    what: 'a custom theme without a background',
    stored: { 'quillory-theme': 'typora-1', ...custom([{ id: 'typora-1', dark: true, vars: {} }]) },
    dark: false,
    bg: '#fcfcfa',
    scheme: 'light',
  },
  { what: 'an unknown id follows the system', stored: { 'quillory-theme': 'gone' }, dark: true, bg: '#1c1c1e', scheme: 'dark' },
  { what: 'a broken custom list', stored: { 'quillory-theme': 'typora-1', 'quillory-custom-themes': '[{' }, dark: false, bg: '#fcfcfa', scheme: 'light' },
  { what: 'an inherited name', stored: { 'quillory-theme': 'constructor' }, dark: false, bg: '#fcfcfa', scheme: 'light' },
];

function fakeWindow(stored: Record<string, string>, dark: boolean, storageThrows = false) {
  const doc = document.implementation.createHTMLDocument('');
  const localStorage = {
    getItem(key: string) {
      if (storageThrows) throw new Error('denied');
      return Object.hasOwn(stored, key) ? stored[key] : null;
    },
  };
  const matchMedia = (q: string) => ({ matches: dark && q === '(prefers-color-scheme: dark)' });
  return { document: doc, localStorage, matchMedia } as unknown as Window;
}

function painted(win: Window) {
  const s = win.document.documentElement.style;
  return { bg: s.getPropertyValue('background-color') || s.getPropertyValue('background'), scheme: s.getPropertyValue('color-scheme') };
}

const hexToRgb = (hex: string) => {
  const n = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return `rgb(${n.join(', ')})`;
};

type Prepaint = (win: Window) => void;

// The page's inline head script, when the entry page has one, must behave exactly like ours.
function inlineScript(html: string): Prepaint | null {
  const body = [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)]
    .map((m) => m[1])
    .find((s) => s.includes('quillory-theme'));
  if (!body) return null;
  return (win) => new Function('window', 'document', 'localStorage', 'matchMedia', body)(win, win.document, win.localStorage, win.matchMedia.bind(win));
}

const implementations: [string, Prepaint | null][] = [
  ['prepaintTheme', prepaintTheme],
  ['the inline script of index.html', inlineScript(indexHtml)],
];

describe.each(implementations)('%s', (_name, run) => {
  it.skipIf(!run).each(cases)('$what', ({ stored, dark, bg, scheme }) => {
    const win = fakeWindow(stored, dark);
    run!(win);
    expect(painted(win)).toEqual({ bg: hexToRgb(bg), scheme });
  });
});

// Beyond what the inline script must match: our own answers where storage is odd.
describe('prepaintTheme with odd storage', () => {
  it('follows the system when storage cannot be read', () => {
    const win = fakeWindow({}, true, true);
    expect(() => prepaintTheme(win)).not.toThrow();
    expect(painted(win)).toEqual({ bg: hexToRgb('#1c1c1e'), scheme: 'dark' });
  });

  it('takes a custom theme\'s darkness as a boolean', () => {
    const win = fakeWindow({ 'quillory-theme': 'typora-1', ...custom([{ id: 'typora-1', dark: 1, vars: { '--quillory-bg': '#123456' } }]) }, false);
    prepaintTheme(win);
    expect(painted(win)).toEqual({ bg: hexToRgb('#123456'), scheme: 'dark' });
  });
});

it('knows the background and darkness of every built-in theme', () => {
  expect(PREPAINT_THEMES).toEqual(Object.fromEntries(builtinThemes.map((t) => [t.id, { bg: t.vars['--quillory-bg'], dark: t.dark }])));
});
