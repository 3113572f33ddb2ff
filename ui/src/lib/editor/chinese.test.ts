import { beforeAll, describe, expect, it } from 'vitest';
import { simplifiedToTraditional, toPinyin, traditionalToSimplified } from './chinese';

describe('Chinese conversion', () => {
  // The dictionaries take a while to load the first time.
  beforeAll(() => Promise.all([simplifiedToTraditional(''), traditionalToSimplified(''), toPinyin('')]), 60000);

  it.each<[string, (text: string) => Promise<string>, string, string]>([
    ['simplified to traditional', simplifiedToTraditional, '汉字', '漢字'],
    ['simplified to traditional, Taiwan forms, other text kept', simplifiedToTraditional, '简体中文 abc 123', '簡體中文 abc 123'],
    ['traditional to simplified', traditionalToSimplified, '漢字與繁體', '汉字与繁体'],
    ['pinyin with tone marks', toPinyin, '中文', 'zhōng wén'],
    ['pinyin keeps what is not Chinese', toPinyin, '你好!', 'nǐ hǎo !'],
    ['empty text', toPinyin, '', ''],
  ])('%s', async (_what, convert, text, expected) => {
    expect(await convert(text)).toBe(expected);
  });
});
