import { afterEach, describe, expect, it } from 'vitest';
import { formatChineseLower, formatRoman, parseChineseNumber, parseNumberToken } from '../projects/chapterNumbers';
import { firstH1, isScratchFile } from './naming';
import { displayName, extensionLabel, isOpenableFile } from './openable';
import { followTitleChange, isPlaceholderName, matchesTemplateUntitled, renamePlaceholderFromTitle, renameTemplateUntitled, sanitizeTitle } from './namingRename';
import { bumpIfTaken, firstFreeName, nextNewFileName, parseTemplate, type ParsedTemplate } from './namingSeries';
import { connectPlaceholderEngine, newFileNaming, newFileSettings } from './namingSettings.svelte';

const tpl = (text: string): ParsedTemplate => {
  const parsed = parseTemplate(text);
  if (!parsed) throw new Error(`not a template: ${text}`);
  return parsed;
};

describe('next name of a new file', () => {
  it.each<[string[], string, string]>([
    [[], '第{N}章-{title}', '第1章-Untitled.md'],
    [['第1章-开端.md', '第2章-风起.md'], '第{N}章-{title}', '第3章-Untitled.md'],
    [['第一章-开端.md', '第二章-风起.md'], '第{N}章-{title}', '第三章-Untitled.md'],
    [['第九章.md', '第十章.md'], '第{N}章-{title}', '第十一章.md'],
    [['第1章.md', '第二章.md'], '第{N}章', '第3章.md'],
    [['第1章.md', '第二章.md', '第三章.md'], '第{N}章', '第四章.md'],
    [['01-Intro.md', '02-Setup.md'], '{2N}-{title}', '03-Untitled.md'],
    [['007.md'], '{N}', '008.md'],
    [['序章.md', '1.md', '2.md'], '{N}', '3.md'],
    [['第99章.md'], '第{CN}章', '第一百章.md'],
    [['Chapter I.md', 'Chapter II.md'], 'Chapter {rN}', 'Chapter III.md'],
    [['Chapter 3.md', 'Chapter 7.md', 'Part 1.md', 'Part 2.md', 'Part 3.md'], '第{N}章-{title}', 'Part 4.md'],
    [['Untitled.md'], '{title}', 'Untitled 2.md'],
    // Gaps are not filled: the series continues after its largest member.
    [['第1章-a.md', '第5章-b.md'], '第{N}章-{title}', '第6章-Untitled.md'],
    // A single file of a fallback series is no series; the template numbers from 1, skipping taken names.
    [['Chapter 4.md', '1.md'], '{N}', '2.md'],
    // The next member is taken by a name of another style: skip to the first free one.
    [['第1章.md', '第2章.md', '第3章.md'], '第{N}章', '第4章.md'],
    [['Untitled.md', 'Untitled 2.md', 'Untitled 4.md'], '{title}', 'Untitled 3.md'],
    [['第1章-Untitled.md'], '第{N}章-{title}', '第2章-Untitled.md'],
    // Folders' own files decide the style, not the template's default.
    [['02 a.md', '03 b.md'], 'Untitled {N}', '04 Untitled.md'],
  ])('%j with %s gives %s', (names, template, expected) => {
    expect(nextNewFileName(names, tpl(template))).toBe(expected);
  });

  it('throws when a Chinese series would pass 999, so no file is created', () => {
    expect(() => nextNewFileName(['第九百九十九章.md'], tpl('第{CN}章'))).toThrow('formatChineseLower: out of range 1000');
  });

  it('gives up numbering after 10000 taken names', () => {
    const names = Array.from({ length: 10000 }, (_, i) => `${i + 1}.md`);
    expect(firstFreeName(tpl('{N}'), 1, { kind: 'arabic', width: 1 }, names)).toMatch(/^Untitled \d{13}\.md$/);
  });

  it('bumps a taken name but never against the file itself', () => {
    expect(bumpIfTaken('a.md', ['a.md', 'a 2.md'])).toBe('a 3.md');
    expect(bumpIfTaken('a.md', ['a.md'], 'a.md')).toBe('a.md');
  });
});

describe('templates', () => {
  it.each<[string, boolean]>([
    ['{title}', true],
    ['{12N}', true],
    ['{rN}-{title}', true],
    ['第{CN}章', true],
    ['', false],
    ['{N}-{2N}', false],
    ['{title}-{title}', false],
    ['chapter', false],
    ['{date}-{N}', false],
    ['{N}-{Title}', false],
  ])('%j valid: %s', (text, valid) => {
    expect(parseTemplate(text) !== null).toBe(valid);
  });

  it('splits at the number slot and keeps its forced style', () => {
    expect(parseTemplate('第{3N}章-{title}')).toEqual({
      raw: '第{3N}章-{title}',
      hasNumberSlot: true,
      prefix: '第',
      suffix: '章-{title}',
      hasTitleSlot: true,
      titleSlotPosition: 'after',
      forceStyle: { kind: 'arabic', width: 3 },
    });
  });

  it.each<[number, string]>([
    [4, 'IV'],
    [1994, 'MCMXCIV'],
    [3999, 'MMMCMXCIX'],
  ])('Roman %i is %s', (n, text) => expect(formatRoman(n)).toBe(text));

  it('refuses Roman numerals outside 1-3999', () => {
    expect(() => formatRoman(4000)).toThrow('formatRoman: out of range 4000');
    expect(() => formatRoman(0)).toThrow('formatRoman: out of range 0');
  });

  it('reads number tokens with their style', () => {
    expect(parseNumberToken('007')).toEqual({ value: 7, style: { kind: 'arabic', width: 3 } });
    expect(parseNumberToken('十二')).toEqual({ value: 12, style: { kind: 'chinese-lower' } });
    expect(parseNumberToken('两百')).toBeNull();
  });
});

describe('renames after a save', () => {
  it.each<[string, string]>([
    ['Untitled.md', '风起.md'],
    ['Untitled 3.md', '风起.md'],
    ['quillory_scratch_1700000000000.md', '风起.md'],
    ['第3章.md', '第3章 风起.md'],
    ['Chapter 3.md', 'Chapter 3 风起.md'],
    ['Ch.3.md', 'Ch.3 风起.md'],
    ['Part 2.md', 'Part 2 风起.md'],
    ['01 Untitled.md', '01 风起.md'],
    ['07_Untitled 2.md', '07_风起.md'],
  ])('placeholder %s becomes %s', (name, expected) => {
    expect(renamePlaceholderFromTitle(name, '风起', [name])).toBe(expected);
  });

  it('collides with existing names by numbering', () => {
    expect(renamePlaceholderFromTitle('Untitled.md', '风起', ['Untitled.md', '风起.md'])).toBe('风起 2.md');
  });

  it('leaves non-placeholder names and empty titles alone', () => {
    expect(isPlaceholderName('Notes.md')).toBe(false);
    expect(isPlaceholderName('untitled.md')).toBe(false);
    expect(renamePlaceholderFromTitle('Notes.md', '风起', [])).toBeNull();
    expect(renamePlaceholderFromTitle('Untitled.md', ' ## ', [])).toBeNull();
  });

  it('names a template-made file after its heading', () => {
    expect(matchesTemplateUntitled('第3章-Untitled.md', '第{N}章-{title}')).toBe(true);
    expect(matchesTemplateUntitled('第3章-开端.md', '第{N}章-{title}')).toBe(false);
    expect(renameTemplateUntitled('第3章-Untitled.md', '风起', '第{N}章-{title}', [])).toBe('第3章-风起.md');
    expect(renameTemplateUntitled('Draft Untitled 2 v1.md', '风起', 'Draft {title} v1', [])).toBe('Draft 风起 v1.md');
    expect(renameTemplateUntitled('第3章.md', '风起', '第{N}章', [])).toBeNull();
  });

  it.each<[string, string, string, string | null]>([
    ['第3章 风起.md', '风起', '雷鸣', '第3章 雷鸣.md'],
    // The last occurrence moves; earlier ones are part of the name.
    ['风起 - 风起.md', '风起', '雷鸣', '风起 - 雷鸣.md'],
    ['第3章 风起.md', '风起', '风起', null],
    ['第3章 开端.md', '风起', '雷鸣', null],
    // A file that is not Markdown never gains a second extension.
    ['Storm.txt', 'Storm', 'Calm', null],
    ['Storm.markdown', 'Storm', 'Calm', null],
  ])('%s with heading %s → %s gives %s', (name, previous, heading, expected) => {
    expect(followTitleChange(name, previous, heading, [name])).toBe(expected);
  });

  it.each<[string, string]>([
    ['## Hello: World? ##', 'Hello- World-'],
    ['A/B\\C', 'A-B-C'],
    ['.hidden', '_.hidden'],
    ['Notes.md', 'Notes'],
    ['a -- b', 'a - b'],
    ['字'.repeat(100), '字'.repeat(80)],
  ])('sanitizes %j to %j', (heading, expected) => expect(sanitizeTitle(heading)).toBe(expected));
});

describe('newFileNaming', () => {
  afterEach(() => {
    newFileSettings.reset();
    connectPlaceholderEngine(null);
  });

  it('stores a valid template as typed and refuses an invalid one', async () => {
    expect(newFileNaming.template).toBe('第{N}章-{title}');
    newFileNaming.setTemplate('Chapter {rN}');
    await Promise.resolve();
    expect(newFileNaming.template).toBe('Chapter {rN}');
    expect(() => newFileNaming.setTemplate('{N}-{N}')).toThrow('Invalid template: {N}-{N}');
    expect(newFileNaming.template).toBe('Chapter {rN}');
  });

  it('validates after expanding placeholders but stores them unexpanded', async () => {
    connectPlaceholderEngine({
      buildPlaceholderContext: () => ({ date: '260507' }),
      expandPlaceholders: (text, ctx) => text.replace(/\{date(:[^}]*)?\}/g, (ctx as { date: string }).date),
    });
    newFileNaming.setTemplate('{date:YYMMDD}-{N}');
    await Promise.resolve();
    expect(newFileNaming.template).toBe('{date:YYMMDD}-{N}');
  });

  it('resolves the new-file folder: pinned, else last used, else the fallback', async () => {
    const s = newFileSettings.source;
    expect(s.resolveNewFileDir('/p')).toBe('/p');
    await s.recordLastUsedDir('/p/a');
    expect(s.resolveNewFileDir('/p')).toBe('/p/a');
    await s.setDefaultDir('/p/pinned');
    await s.recordLastUsedDir('/p/b');
    expect(s.effective.new_file.last_used_dir).toBe('/p/a');
    expect(s.resolveNewFileDir('/p')).toBe('/p/pinned');
    await s.setDefaultDir(null);
    expect(s.resolveNewFileDir('/p')).toBe('/p/a');
  });
});

describe('naming helpers', () => {
  it('reads exactly the Chinese numerals it writes', () => {
    for (let n = 1; n <= 999; n++) expect(parseChineseNumber(formatChineseLower(n))).toBe(n);
    for (const text of ['一十', '十零', '一百十', '零', '两百', '廿', '']) expect(parseChineseNumber(text), text).toBeNull();
    expect(formatChineseLower(115)).toBe('一百一十五');
  });

  it.each([
    ['# Storm\nbody', 'Storm'],
    ['#\n', ''],
    ['#Storm', null],
    ['## Sub\n# Main ##', 'Main'],
    ['---\ntitle: x\n# not\n---\n# After', 'After'],
    ['```\n# in code\n```\n# Out', 'Out'],
    ['    # indented\nSetext\n===', 'Setext'],
    ['plain', null],
  ])('firstH1 of %j is %j', (text, heading) => {
    expect(firstH1(text)).toBe(heading);
  });

  it('knows scratch files and openable names', () => {
    expect(isScratchFile('/c/quillory_scratch_1700000000000.md')).toBe(true);
    expect(isScratchFile('/c/quillory_scratch_x.md')).toBe(false);
    expect(isOpenableFile('README.MD')).toBe(true);
    expect(isOpenableFile('cover.png')).toBe(false);
    expect([displayName('Ch1.MD'), extensionLabel('Ch1.MD')]).toEqual(['Ch1', '.MD']);
    expect([displayName('board.canvas'), extensionLabel('board.canvas')]).toEqual(['board.canvas', '.canvas']);
    expect(extensionLabel('Makefile')).toBe('.Makefile');
  });
});
