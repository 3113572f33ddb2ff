// Public face of the translator: import `t` (or `i18n`) from here.
export { i18n, t, tIn, availableLocales, LOCALE_STORAGE_KEY, I18n } from './i18n.svelte';
export type { LocaleCode, LocaleInfo, TranslationParams, TranslationTable } from './types';
