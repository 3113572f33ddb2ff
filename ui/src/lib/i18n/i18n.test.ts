import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18n, LOCALE_STORAGE_KEY } from './i18n.svelte';
import { zhCN } from './zh-CN';

function setBrowserLanguage(lang: string) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(lang);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('init chooses the starting language', () => {
  it.each([
    // stored choice, browser language, expected
    [null, 'en-US', 'en'],
    [null, 'zh-TW', 'zh-CN'],
    [null, 'zh', 'zh-CN'],
    ['en', 'zh-CN', 'en'],
    ['zh-CN', 'en-GB', 'zh-CN'],
    ['fr', 'zh-HK', 'zh-CN'],
    ['fr', 'fr-FR', 'en'],
    ['ZH-cn', 'de', 'en'],
  ])('stored %j, browser %j: %j', async (stored, browser, expected) => {
    if (stored !== null) localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    setBrowserLanguage(browser);
    const i18n = new I18n();
    await i18n.init();
    expect(i18n.locale).toBe(expected);
    // init never writes the choice: the browser keeps deciding until the user picks.
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe(stored);
  });

  it('has the chosen table loaded when it resolves', async () => {
    setBrowserLanguage('zh-TW');
    const i18n = new I18n();
    await i18n.init();
    expect(i18n.t('error.reload')).toBe('重新加载');
    expect(i18n.messages).toBe(zhCN);
  });

  it('survives storage that throws', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    setBrowserLanguage('en-US');
    const i18n = new I18n();
    await i18n.init();
    expect(i18n.locale).toBe('en');
  });
});

describe('setLocale', () => {
  it('switches, stores the choice and wins over the browser at the next start', async () => {
    setBrowserLanguage('en-US');
    const first = new I18n();
    await first.init();
    await first.setLocale('zh-CN');
    expect(first.t('settings.theme')).toBe('主题');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe('zh-CN');

    const restarted = new I18n();
    await restarted.init();
    expect(restarted.locale).toBe('zh-CN');
  });

  it('renders English for an unknown code, which the next init ignores', async () => {
    const i18n = new I18n();
    await i18n.setLocale('fr');
    expect(i18n.locale).toBe('fr');
    expect(i18n.t('error.reload')).toBe('Reload');
    setBrowserLanguage('en-US');
    const restarted = new I18n();
    await restarted.init();
    expect(restarted.locale).toBe('en');
  });

  it('shows English while the table has not arrived, and rejects when it cannot load', async () => {
    let release!: (v: Record<string, string>) => void;
    const i18n = new I18n({ 'zh-CN': () => new Promise((r) => (release = r)) });
    const switching = i18n.setLocale('zh-CN');
    expect(i18n.t('error.reload')).toBe('Reload');
    release({ 'error.reload': '重新加载' });
    await switching;
    expect(i18n.t('error.reload')).toBe('重新加载');

    const broken = new I18n({ 'zh-CN': () => Promise.reject(new Error('chunk failed')) });
    await expect(broken.setLocale('zh-CN')).rejects.toThrow('chunk failed');
    expect(broken.t('error.reload')).toBe('Reload');
  });
});

describe('tIn and preloadAll', () => {
  it('looks up another language once its table is loaded', async () => {
    const i18n = new I18n();
    expect(i18n.tIn('zh-CN', 'error.reload')).toBe('Reload');
    await i18n.preloadAll();
    expect(i18n.locale).toBe('en');
    expect(i18n.tIn('zh-CN', 'status.lineCol', { line: 1, col: 2 })).toBe('第 1 行，第 2 列');
    expect(i18n.tIn('xx', 'error.reload')).toBe('Reload');
    expect(i18n.t('error.reload')).toBe('Reload');
  });
});
