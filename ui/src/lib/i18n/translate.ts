// The lookup behind `t` and `tIn`: key fallbacks, plural choice and placeholder filling.
// Kept free of reactive state so the rules can be checked on plain tables.
import type { PluralEntry, TranslationEntry, TranslationParams, TranslationTable } from './types';

/** The entry of `key` in `table`, else in `fallback`; null or undefined count as missing. */
export function lookupEntry(
  table: TranslationTable,
  fallback: TranslationTable,
  key: string,
): TranslationEntry | undefined {
  const own = Object.hasOwn(table, key) ? table[key] : undefined;
  if (own !== undefined && own !== null) return own;
  const base = Object.hasOwn(fallback, key) ? fallback[key] : undefined;
  if (base !== undefined && base !== null) return base;
  return undefined;
}

/** Only a numeric `count` of exactly 0 or 1 selects a form other than `other`. */
export function choosePlural(entry: PluralEntry, params?: TranslationParams): string {
  const count = params?.count;
  const n = typeof count === 'number' ? count : 0;
  if (n === 0 && entry.zero) return entry.zero;
  if (n === 1 && entry.one) return entry.one;
  return entry.other;
}

/**
 * Replaces each `{name}` that has a value with that value as text. One pass with a replacer
 * function, so a value is inserted exactly as given: "$&" is not expanded and braces inside
 * a value are never taken for another placeholder. Placeholders without a value stay.
 */
export function fillPlaceholders(text: string, params?: TranslationParams): string {
  if (!params) return text;
  return text.replace(/\{([^{}]*)\}/g, (marker, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : marker,
  );
}

/** The text of `key` in `table` with English and then the key itself as fallbacks. */
export function translate(
  table: TranslationTable,
  english: TranslationTable,
  key: string,
  params?: TranslationParams,
): string {
  const entry = lookupEntry(table, english, key);
  if (entry === undefined) return key;
  const text = typeof entry === 'string' ? entry : choosePlural(entry, params);
  return fillPlaceholders(text, params);
}
