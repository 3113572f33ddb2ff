// The window's translator: the current language as reactive state, the table cache, and the
// choice, storage and switching of the language. Everything rendered through `t` follows
// `locale`; loading a table by itself refreshes nothing.
import { en } from './en';
import { translate } from './translate';
import type { LocaleCode, LocaleInfo, TranslationParams, TranslationTable } from './types';

export const LOCALE_STORAGE_KEY = 'quillory-locale';

export const availableLocales: readonly LocaleInfo[] = [
  { code: 'en', name: 'English', nativeName: 'English' },
  { code: 'zh-CN', name: 'Chinese (Simplified)', nativeName: '简体中文' },
];

type TableLoader = () => Promise<TranslationTable>;

const defaultLoaders: Record<string, TableLoader> = {
  // A separate chunk: English users never download it.
  'zh-CN': () => import('./zh-CN').then((m) => m.zhCN),
};

function readStoredLocale(): string | null {
  try {
    return globalThis.localStorage?.getItem(LOCALE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function browserLanguage(): string {
  try {
    return globalThis.navigator?.language ?? '';
  } catch {
    return '';
  }
}

export class I18n {
  /** The current language code; not checked, an unknown code renders English. */
  locale = $state<string>('en');

  // Not reactive on purpose: a table arriving must not re-render by itself.
  readonly #cache = new Map<string, TranslationTable>([['en', en]]);
  readonly #loaders: Record<string, TableLoader>;

  constructor(loaders: Record<string, TableLoader> = defaultLoaders) {
    this.#loaders = loaders;
  }

  get availableLocales(): readonly LocaleInfo[] {
    return availableLocales;
  }

  /** The table of the current language, English while it is unknown or not yet loaded. */
  get messages(): TranslationTable {
    return this.#cache.get(this.locale) ?? en;
  }

  t = (key: string, params?: TranslationParams): string =>
    translate(this.messages, en, key, params);

  tIn = (code: string, key: string, params?: TranslationParams): string =>
    translate(this.#cache.get(code) ?? en, en, key, params);

  /** Loads the table of `code` into the cache; an unknown code answers English and stores nothing. */
  async loadTable(code: string): Promise<TranslationTable> {
    const cached = this.#cache.get(code);
    if (cached) return cached;
    const loader = Object.hasOwn(this.#loaders, code) ? this.#loaders[code] : undefined;
    if (!loader) return en;
    const table = await loader();
    this.#cache.set(code, table);
    return table;
  }

  /** Chooses the starting language without storing it, and waits for its table. */
  init = async (): Promise<void> => {
    const stored = readStoredLocale();
    let code: LocaleCode = 'en';
    if (stored === 'en' || stored === 'zh-CN') code = stored;
    else if (browserLanguage().toLowerCase().startsWith('zh')) code = 'zh-CN';
    this.locale = code;
    await this.loadTable(code);
  };

  setLocale = async (code: string): Promise<void> => {
    this.locale = code;
    try {
      globalThis.localStorage?.setItem(LOCALE_STORAGE_KEY, code);
    } catch {
      // Storage full or disabled: the switch still holds for this window.
    }
    await this.loadTable(code);
  };

  preloadAll = async (): Promise<void> => {
    await Promise.all(availableLocales.map((l) => this.loadTable(l.code)));
  };
}

export const i18n = new I18n();
export const t = i18n.t;
export const tIn = i18n.tIn;
