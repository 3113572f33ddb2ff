import { describe, expect, it } from 'vitest';
import { en } from './en';
import { zhCN } from './zh-CN';
import { translate } from './translate';
import type { TranslationParams, TranslationTable } from './types';

// A small table that shows each fallback and plural rule on its own.
const english: TranslationTable = {
  'a.onlyEnglish': 'english only',
  'a.both': 'english both',
  'a.nullHere': 'english for null',
  'a.empty': 'english not empty',
  'a.plural': { zero: 'none', one: 'one thing', other: '{count} things' },
  'a.noZero': { one: '{count} item', other: '{count} items' },
};
const other: TranslationTable = {
  'a.both': 'other both',
  'a.empty': '',
  'a.nullHere': null as unknown as string,
};

describe('translate fallbacks', () => {
  it.each([
    ['a.both', 'other both'],
    ['a.onlyEnglish', 'english only'],
    ['a.nullHere', 'english for null'],
    ['a.empty', ''],
    ['a.missing.everywhere', 'a.missing.everywhere'],
    ['constructor', 'constructor'],
    ['__proto__', '__proto__'],
  ])('%s gives %j', (key, expected) => {
    expect(translate(other, english, key)).toBe(expected);
  });
});

describe('translate plurals', () => {
  it.each<[string, TranslationParams | undefined, string]>([
    ['a.plural', { count: 0 }, 'none'],
    ['a.plural', { count: 1 }, 'one thing'],
    ['a.plural', { count: 2 }, '2 things'],
    ['a.plural', undefined, 'none'],
    ['a.plural', { count: '1' }, 'none'],
    ['a.noZero', { count: 0 }, '0 items'],
    ['a.noZero', { count: 1 }, '1 item'],
    ['a.noZero', { count: 1.5 }, '1.5 items'],
    ['a.noZero', { count: -1 }, '-1 items'],
  ])('%s with %j gives %j', (key, params, expected) => {
    expect(translate(english, english, key, params)).toBe(expected);
  });

  it.each<[TranslationTable, TranslationParams, string]>([
    [en, { count: 1 }, '1 word'],
    [en, { count: 0 }, '0 words'],
    [en, { count: 2 }, '2 words'],
    [en, { count: '1' }, '1 words'],
    [zhCN, { count: 1 }, '1 字'],
    [zhCN, { count: 7 }, '7 字'],
  ])('status.words in its table with %j', (table, params, expected) => {
    expect(translate(table, en, 'status.words', params)).toBe(expected);
  });
});

describe('translate placeholders', () => {
  it.each<[string, TranslationParams, string]>([
    ['Ln {line}, Col {col}', { line: 3 }, 'Ln 3, Col {col}'],
    ['Ln {line}, Col {col}', { line: 3, col: 14 }, 'Ln 3, Col 14'],
    ['{x} and {x}', { x: 'twice' }, 'twice and twice'],
    ['{x}', { x: '$& $1 $$ $`' }, '$& $1 $$ $`'],
    ['{line}:{col}', { line: '{col}', col: 9 }, '{col}:9'],
    ['{x}', { x: '{}' }, '{}'],
    ['{x}', { unused: 'y' }, '{x}'],
    ['{n}', { n: 0.5 }, '0.5'],
    ['{b}', { b: false }, 'false'],
    ['line one\n{x}', { x: 'two' }, 'line one\ntwo'],
  ])('%j with %j gives %j', (text, params, expected) => {
    expect(translate({ k: text }, {}, 'k', params)).toBe(expected);
  });

  it('fills the real tables', () => {
    expect(translate(en, en, 'status.lineCol', { line: 12, col: 4 })).toBe('Ln 12, Col 4');
    expect(translate(zhCN, en, 'status.goalProgress', { percent: 45, goal: 2000 })).toBe('每日目标的 45%');
    expect(translate(en, en, 'updater.downloadingTitle', { version: '0.3.0' })).toBe('Downloading v0.3.0…');
  });
});
