import { describe, expect, it } from 'vitest';
import { en } from './en';
import { zhCN } from './zh-CN';
import type { TranslationEntry } from './types';

function placeholders(entry: TranslationEntry): string[] {
  const texts = typeof entry === 'string' ? [entry] : Object.values(entry);
  return [...new Set(texts.flatMap((s) => [...(s ?? '').matchAll(/\{(\w+)\}/g)].map((m) => m[1])))].sort();
}

describe('translation tables', () => {
  it('hold the same keys in English and Simplified Chinese', () => {
    const enKeys = Object.keys(en).sort();
    const zhKeys = Object.keys(zhCN).sort();
    expect(zhKeys.filter((k) => !(k in en))).toEqual([]);
    expect(enKeys.filter((k) => !(k in zhCN))).toEqual([]);
  });

  // A translation may leave a value out ("{goal}" in Chinese), but never invent one.
  it('use only placeholders the English text has, and the same plural shape', () => {
    for (const key of Object.keys(en)) {
      const a = en[key];
      const b = zhCN[key];
      expect(typeof b, key).toBe(typeof a);
      const known = placeholders(a);
      expect(placeholders(b).filter((p) => !known.includes(p)), key).toEqual([]);
      if (typeof a !== 'string') expect(Object.keys(b as object).sort(), key).toEqual(Object.keys(a).sort());
    }
  });

  it('have only dotted keys and non-empty plural `other` forms', () => {
    for (const table of [en, zhCN]) {
      for (const [key, entry] of Object.entries(table)) {
        // Segments may carry a platform's own identifier, such as "wordpress_self_hosted".
        expect(key, key).toMatch(/^[A-Za-z]+(\.[A-Za-z0-9][A-Za-z0-9_-]*)+$/);
        if (typeof entry !== 'string') expect(entry.other, key).toBeTruthy();
      }
    }
  });
});
