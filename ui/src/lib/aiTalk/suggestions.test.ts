import { describe, expect, it } from 'vitest';
import { locateSuggestion, parseEditSuggestions, rewriteRangeHolds, wordDiff } from './suggestions';

const block = (search: string, replace: string, head = '') =>
  '```quillory-edit\n' + head + '<<<<<<< SEARCH\n' + search + '\n=======\n' + replace + '\n>>>>>>> REPLACE\n```';

describe('parseEditSuggestions', () => {
  it('takes valid blocks as cards, numbered among themselves, and leaves a malformed one in the text', () => {
    const malformed = '```quillory-edit\n<<<<<<< SEARCH\nold\nnew\n>>>>>>> REPLACE\n```';
    const content = `Two fixes.\n\n${block('drak', 'dark', 'file: ch1.md\nnote:  typo \n')}\n\n\n\n${malformed}\n\n${block('teh', '')}\nDone.`;
    const { body, suggestions } = parseEditSuggestions(content);
    expect(suggestions).toEqual([
      { id: 'edit-0', file: 'ch1.md', note: 'typo', search: 'drak', replace: 'dark' },
      { id: 'edit-1', search: 'teh', replace: '' },
    ]);
    expect(body).toBe(`Two fixes.\n\n${malformed}\n\nDone.`);
  });

  it('refuses an empty search and reads a multi-line one', () => {
    expect(parseEditSuggestions(block('', 'x')).suggestions).toEqual([]);
    expect(parseEditSuggestions(block('a\nb', 'c\nd')).suggestions[0]).toMatchObject({ search: 'a\nb', replace: 'c\nd' });
  });

  it('finds the first occurrence only', () => {
    expect(locateSuggestion('a cat and a cat', { id: 'edit-0', search: 'a cat', replace: 'x' })).toEqual({ from: 0, to: 5 });
    expect(locateSuggestion('A Cat', { id: 'edit-0', search: 'a cat', replace: 'x' })).toBeNull();
  });
});

describe('wordDiff', () => {
  it.each([
    ['same text', 'one two', 'one two', [{ kind: 'same', text: 'one two' }]],
    ['against empty', 'one two', '', [{ kind: 'removed', text: 'one two' }]],
    ['from empty', '', 'new', [{ kind: 'added', text: 'new' }]],
    [
      'one word changed',
      'It was a drak night.',
      'It was a dark night.',
      [
        { kind: 'same', text: 'It was a ' },
        { kind: 'removed', text: 'drak' },
        { kind: 'added', text: 'dark' },
        { kind: 'same', text: ' night.' },
      ],
    ],
    [
      'a word inserted and white space changed',
      'a b c',
      'a  x b c',
      [
        { kind: 'same', text: 'a' },
        { kind: 'added', text: '  x' },
        { kind: 'same', text: ' b c' },
      ],
    ],
  ])('%s', (_name, a, b, segments) => {
    expect(wordDiff(a, b)).toEqual(segments);
  });

  it('joins back to both texts', () => {
    const a = 'the quick brown fox jumps over the lazy dog';
    const b = 'a quick red fox leaps over the dog today';
    const segs = wordDiff(a, b);
    expect(segs.filter((s) => s.kind !== 'added').map((s) => s.text).join('')).toBe(a);
    expect(segs.filter((s) => s.kind !== 'removed').map((s) => s.text).join('')).toBe(b);
  });

  it('beyond the cell cap shows the changed middle as one removal and one addition, keeping the common ends', () => {
    const words = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`).join(' ');
    const a = `Start here. ${words('a', 3000)} The end.`;
    const b = `Start here. ${words('b', 3000)} The end.`;
    const segs = wordDiff(a, b);
    expect(segs.map((s) => s.kind)).toEqual(['same', 'removed', 'added', 'same']);
    expect(segs[0].text).toBe('Start here. ');
    expect(segs[3].text).toBe(' The end.');
    // Under a small cap the same pair of short texts falls back too.
    expect(wordDiff('x y z', 'x q z', 4).map((s) => s.kind)).toEqual(['same', 'removed', 'added', 'same']);
  });
});

describe('a rewrite target', () => {
  const target = { tabId: 't1', from: 4, to: 9, original: 'quick' };
  it.each([
    ['the range still holds the original', 't1', 'the quick fox', true],
    ['text typed before the range moved it', 't1', 'oh, the quick fox', false],
    ['the passage was edited', 't1', 'the quack fox', false],
    ['another tab is active', 't2', 'the quick fox', true && false],
    ['the document got shorter', 't1', 'the', false],
  ])('%s', (_name, tabId, doc, holds) => {
    expect(rewriteRangeHolds(target, tabId, doc)).toBe(holds);
  });
});
