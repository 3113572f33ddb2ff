// Shapes of the translation tables shared by the translator and the tables.

/** Plural entry: `other` always, `one` and `zero` only where the language needs them. */
export interface PluralEntry {
  zero?: string;
  one?: string;
  other: string;
}

export type TranslationEntry = string | PluralEntry;

/** One flat table per language, keyed by dotted names whose first segment is the area. */
export type TranslationTable = Record<string, TranslationEntry>;

/** Values for `{name}` placeholders; `count` also picks the plural form. */
export type TranslationParams = Record<string, string | number | boolean | null | undefined>;

export type LocaleCode = 'en' | 'zh-CN';

export interface LocaleInfo {
  code: LocaleCode;
  name: string;
  nativeName: string;
}
