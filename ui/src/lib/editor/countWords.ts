// The editor's word count: Latin-like runs between ASCII separators count once, every CJK
// ideograph, CJK symbol or full-width form counts by itself. The writing statistics keep
// their own native count; the two need not agree.

/** Code point ranges whose characters are words of their own. */
const CJK_RANGES: ReadonlyArray<readonly [number, number]> = [
  [0x3000, 0x303f],
  [0x3400, 0x4dbf],
  [0x4e00, 0x9fff],
  [0xf900, 0xfaff],
  [0xff00, 0xffef],
  [0x20000, 0x2a6df],
  [0x2a700, 0x2b73f],
  [0x2b740, 0x2b81f],
  [0x2b820, 0x2ceaf],
  [0x2ceb0, 0x2ebef],
  [0x30000, 0x3134f],
];

function isCjk(cp: number): boolean {
  for (const [lo, hi] of CJK_RANGES) {
    if (cp < lo) return false;
    if (cp <= hi) return true;
  }
  return false;
}

/** Only these four separate words; other spaces (no-break, ideographic) do not. */
function isSeparator(cp: number): boolean {
  return cp === 0x20 || cp === 0x09 || cp === 0x0a || cp === 0x0d;
}

export function countWords(text: string): number {
  if (text.trim() === '') return 0;
  let words = 0;
  let inWord = false;
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    if (isSeparator(cp)) {
      if (inWord) words++;
      inWord = false;
    } else if (isCjk(cp)) {
      if (inWord) words++;
      inWord = false;
      words++;
    } else {
      inWord = true;
    }
  }
  if (inWord) words++;
  return words;
}
