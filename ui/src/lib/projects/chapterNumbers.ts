// Chapter numbers in file names, in digits, Chinese numerals or Roman numerals: read for the
// tree's numeric order and for new-file naming, written for new names.
const DIGITS = '一二三四五六七八九';

function digit(n: number): string {
  return DIGITS[n - 1];
}

export function formatChineseLower(n: number): string {
  if (!Number.isInteger(n) || n < 1 || n > 999) throw new Error(`formatChineseLower: out of range ${n}`);
  if (n < 10) return digit(n);
  if (n === 10) return '十';
  if (n < 20) return `十${digit(n - 10)}`;
  if (n < 100) return `${digit(Math.floor(n / 10))}十${n % 10 === 0 ? '' : digit(n % 10)}`;
  const h = Math.floor(n / 100);
  const r = n % 100;
  if (r === 0) return `${digit(h)}百`;
  if (r < 10) return `${digit(h)}百零${digit(r)}`;
  if (r < 20) return `${digit(h)}百一十${r === 10 ? '' : digit(r - 10)}`;
  return `${digit(h)}百${formatChineseLower(r)}`;
}

function digitValue(c: string | undefined): number | null {
  if (c === undefined) return null;
  const at = DIGITS.indexOf(c);
  return at < 0 ? null : at + 1;
}

function rawChineseValue(text: string): number | null {
  if (text === '') return null;
  if (text.length === 1) return text === '十' ? 10 : digitValue(text);
  if (text.length === 2 && text[0] === '十') {
    const units = digitValue(text[1]);
    return units === null ? null : 10 + units;
  }
  const hundredAt = text.indexOf('百');
  if (hundredAt > 0) {
    const hundreds = digitValue(text[hundredAt - 1]);
    if (hundreds === null) return null;
    const rest = text.slice(hundredAt + 1);
    if (rest === '') return hundreds * 100;
    if (rest.length === 2 && rest[0] === '零') {
      const units = digitValue(rest[1]);
      return units === null ? null : hundreds * 100 + units;
    }
    const tail = rawChineseValue(rest);
    return tail === null ? null : hundreds * 100 + tail;
  }
  const tenAt = text.indexOf('十');
  if (tenAt > 0) {
    const tens = digitValue(text[tenAt - 1]);
    if (tens === null) return null;
    const rest = text.slice(tenAt + 1);
    if (rest === '') return tens * 10;
    if (rest.length === 1) {
      const units = digitValue(rest);
      return units === null ? null : tens * 10 + units;
    }
  }
  return null;
}

/** Reads only the canonical forms `formatChineseLower` writes (十二, 一百零五), else null. */
export function parseChineseNumber(text: string): number | null {
  const raw = rawChineseValue(text);
  if (raw === null) return null;
  try {
    return formatChineseLower(raw) === text ? raw : null;
  } catch {
    return null;
  }
}

/** How a chapter number is written: digits padded to `width`, Chinese or Roman numerals. */
export type NumberStyle = { kind: 'arabic'; width: number } | { kind: 'chinese-lower' } | { kind: 'roman-upper' };

export const ARABIC: NumberStyle = Object.freeze({ kind: 'arabic', width: 1 });

/** The value and style of a run of ASCII digits ("007" keeps its width 3) or Chinese numerals. */
export function parseNumberToken(text: string): { value: number; style: NumberStyle } | null {
  if (/^[0-9]+$/.test(text)) return { value: Number.parseInt(text, 10), style: { kind: 'arabic', width: text.length } };
  const value = parseChineseNumber(text);
  return value === null ? null : { value, style: { kind: 'chinese-lower' } };
}

const ROMAN: readonly [number, string][] = [
  [1000, 'M'], [900, 'CM'], [500, 'D'], [400, 'CD'], [100, 'C'], [90, 'XC'],
  [50, 'L'], [40, 'XL'], [10, 'X'], [9, 'IX'], [5, 'V'], [4, 'IV'], [1, 'I'],
];

export function formatRoman(n: number): string {
  if (!Number.isInteger(n) || n < 1 || n > 3999) throw new Error(`formatRoman: out of range ${n}`);
  let out = '';
  for (const [value, symbols] of ROMAN) {
    while (n >= value) {
      out += symbols;
      n -= value;
    }
  }
  return out;
}

export function formatNumber(n: number, style: NumberStyle): string {
  if (style.kind === 'chinese-lower') return formatChineseLower(n);
  if (style.kind === 'roman-upper') return formatRoman(n);
  return String(n).padStart(style.width, '0');
}
