import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { builtinThemes } from './builtin';
import { addCustomTheme, CUSTOM_THEMES_STORAGE_KEY, loadCustomThemes, removeCustomTheme } from './custom';
import { loadThemeId, resolveTheme, THEME_STORAGE_KEY } from './resolve';
import type { Theme } from './types';

const mine = (id: string, bg = '#101010'): Theme => ({ id, name: id, dark: true, vars: { '--quillory-bg': bg } });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('custom themes', () => {
  it('adds, keeps order across reloads and removes every theme of an id', () => {
    expect(loadCustomThemes()).toEqual([]);
    expect(addCustomTheme(mine('typora-1'))).toEqual(mine('typora-1'));
    addCustomTheme(mine('typora-2'));
    addCustomTheme(mine('typora-1', '#202020'));
    expect(loadCustomThemes().map((t) => t.id)).toEqual(['typora-1', 'typora-2', 'typora-1']);
    removeCustomTheme('typora-1');
    expect(loadCustomThemes()).toEqual([mine('typora-2')]);
    removeCustomTheme('absent');
    expect(loadCustomThemes()).toEqual([mine('typora-2')]);
  });

  it.each([
    ['not JSON', '[{'],
    ['not a list', '{"id":"x"}'],
    ['null', 'null'],
  ])('reads %s as an empty list', (_what, raw) => {
    localStorage.setItem(CUSTOM_THEMES_STORAGE_KEY, raw);
    expect(loadCustomThemes()).toEqual([]);
  });

  it('skips entries that are not themes and keeps only text values', () => {
    localStorage.setItem(
      CUSTOM_THEMES_STORAGE_KEY,
      JSON.stringify([null, 'x', { id: 3, vars: {} }, { id: 'no-vars' }, { id: 'ok', dark: 1, vars: { '--quillory-bg': '#000', '--n': 5 } }]),
    );
    expect(loadCustomThemes()).toEqual([{ id: 'ok', name: 'ok', dark: true, vars: { '--quillory-bg': '#000' } }]);
  });

  it('reports a failed write instead of losing the theme silently', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => addCustomTheme(mine('typora-9'))).toThrow('full');
  });
});

describe('resolveTheme', () => {
  const customs = () => [mine('typora-1'), mine('light', '#ff0000')];
  it.each([
    ['system', false, 'light'],
    ['system', true, 'dark'],
    ['sepia', true, 'sepia'],
    ['light', false, 'light'],
    ['typora-1', false, 'typora-1'],
    ['typora-404', true, 'light'],
    ['', false, 'light'],
  ])('%j with a dark system %s is %j', (id, dark, expected) => {
    expect(resolveTheme(id, customs, () => dark).id).toBe(expected);
  });

  it('prefers a built-in over a custom theme of the same id', () => {
    expect(resolveTheme('light', customs, () => false)).toBe(builtinThemes[0]);
  });

  it('reads the stored custom themes by default', () => {
    addCustomTheme(mine('typora-7'));
    expect(resolveTheme('typora-7').vars['--quillory-bg']).toBe('#101010');
  });
});

describe('loadThemeId', () => {
  it('is "system" when absent, empty or unreadable', () => {
    expect(loadThemeId()).toBe('system');
    localStorage.setItem(THEME_STORAGE_KEY, '');
    expect(loadThemeId()).toBe('system');
    localStorage.setItem(THEME_STORAGE_KEY, 'nord');
    expect(loadThemeId()).toBe('nord');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(loadThemeId()).toBe('system');
  });
});
