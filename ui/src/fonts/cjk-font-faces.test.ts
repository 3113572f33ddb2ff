import { describe, expect, it } from 'vitest';
import { CJK_RANGES, cjkFontFaces, intersectRanges, parseUnicodeRange, readSheets } from './cjk-font-faces.mjs';

const { packageCss, committed } = await readSheets(import.meta.url);

describe('unicode ranges', () => {
  it.each([
    ['U+4e00-9fff', [[0x4e00, 0x9fff]]],
    ['U+3001, U+ff0c', [[0x3001, 0x3001], [0xff0c, 0xff0c]]],
    ['u+4??', [[0x400, 0x4ff]]],
  ])('parses %j', (text, expected) => {
    expect(parseUnicodeRange(text)).toEqual(expected);
  });

  it.each<[string, [number, number][], [number, number][]]>([
    ['Latin only', [[0x20, 0x7e]], []],
    ['clipped at both ends', [[0x2e00, 0x3010], [0x9ff0, 0xa100]], [[0x2e80, 0x2eff], [0x3000, 0x3010], [0x9ff0, 0x9fff]]],
    ['joined across neighbouring limits', [[0x3400, 0x9fff]], [[0x3400, 0x4dbf], [0x4e00, 0x9fff]]],
    ['the supplementary planes', [[0x1f300, 0x20010]], [[0x20000, 0x20010]]],
    ['sorted and merged', [[0x4e10, 0x4e20], [0x4e00, 0x4e0f]], [[0x4e00, 0x4e20]]],
  ])('intersects %s', (_what, ranges, expected) => {
    expect(intersectRanges(ranges, CJK_RANGES)).toEqual(expected);
  });
});

describe('LXGW WenKai Screen faces', () => {
  it('are current with the installed font package', () => {
    expect(committed, 'run: node src/fonts/cjk-font-faces.mjs > src/fonts/wenkai-screen.css').toBe(cjkFontFaces(packageCss));
  });

  it('reach only CJK code points and cover the common Han characters', () => {
    const faces = [...committed.matchAll(/unicode-range: ([^;]+);/g)].flatMap((m) => parseUnicodeRange(m[1]));
    expect(faces.length).toBeGreaterThan(0);
    expect(intersectRanges(faces, CJK_RANGES)).toEqual(intersectRanges(faces, [[0, 0x10ffff]]));
    const covers = (cp: number) => faces.some(([lo, hi]) => lo <= cp && cp <= hi);
    for (const ch of '落霞与孤鹜齐飞，秋水共长天一色。') expect(covers(ch.codePointAt(0)!), ch).toBe(true);
    for (const ch of 'Aa1') expect(covers(ch.codePointAt(0)!), ch).toBe(false);
  });
});
