import { describe, expect, it } from 'vitest';
import { countWords } from './countWords';

describe('countWords', () => {
  it.each([
    ['empty', '', 0],
    ['ASCII whitespace only', ' \t\n\r \n', 0],
    ['ideographic spaces only', '\u3000\u3000\u3000', 0],
    ['two Latin words', 'hello world', 2],
    ['four ideographs without spaces', '我们写作', 4],
    ['word, full-width comma, two ideographs', 'hello，我们', 4],
    ['ideographic space is a word of its own', 'a\u3000b', 3],
    ['no-break space joins', 'a\u00a0b', 1],
    ['ideographs above the BMP', '\u{20000}\u{2A700}', 2],
    ['hyphens and underscores join', 'well-known_token', 1],
    ['CR LF separates', 'one\r\ntwo\r\nthree', 3],
    ['Latin after CJK with no space', '写a', 2],
  ])('%s', (_name, text, words) => {
    expect(countWords(text)).toBe(words);
  });
});
