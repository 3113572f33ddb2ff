// The parts of file naming that tabs, the tree and saving need: scratch files and their
// tab names, the first level-1 heading, and chapter numbers in digits, Chinese or Roman. The rules that pick
// a new name after a save come from the new-file naming engine through `RenameRules`.
import { baseName } from './paths';

const SCRATCH_NAME = /^quillory_scratch_\d+\.md$/;

export function isScratchFile(path: string): boolean {
  return SCRATCH_NAME.test(baseName(path));
}

let untitledCounter = 0;

/** "Untitled", then "Untitled 2", "Untitled 3"… for the life of the window. */
export function nextUntitledName(): string {
  untitledCounter++;
  return untitledCounter === 1 ? 'Untitled' : `Untitled ${untitledCounter}`;
}

/** The text of the first level-1 heading (ATX or setext), or null when there is none. */
export function firstH1(text: string): string | null {
  const lines = text.split('\n');
  let i = 0;
  if (lines.length > 0 && lines[0].trim() === '---') {
    i = 1;
    while (i < lines.length && lines[i].trim() !== '---') i++;
    i++;
  }
  let fence: string | null = null;
  for (; i < lines.length; i++) {
    const line = lines[i];
    const lead = line.trimStart();
    if (fence !== null) {
      if (lead.startsWith(fence)) fence = null;
      continue;
    }
    if (lead.startsWith('```') || lead.startsWith('~~~')) {
      fence = lead.slice(0, 3);
      continue;
    }
    if (line.startsWith('    ')) continue;
    if (line === '#') return '';
    if (line.startsWith('# ') || line.startsWith('#\t')) {
      return line.slice(2).replace(/[\s#]+$/, '').trim();
    }
    const next = lines[i + 1];
    if (line.trim() !== '' && next !== undefined && /^=+\s*$/.test(next)) return line.trim();
  }
  return null;
}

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

/** The naming engine's rename rules that the save protocol applies after a write. */
export interface RenameRules {
  /** The effective new-file template, as typed. */
  template(): string;
  isPlaceholderName(name: string): boolean;
  matchesTemplateUntitled(name: string, template: string): boolean;
  renamePlaceholderFromTitle(name: string, heading: string, names: string[]): string | null;
  renameTemplateUntitled(name: string, heading: string, template: string, names: string[]): string | null;
  followTitleChange(name: string, previous: string, heading: string, names: string[]): string | null;
}

// Until the naming engine connects, no template asks for titles, so no save renames.
let renameRules: RenameRules | null = null;

export function connectRenameRules(rules: RenameRules | null): void {
  renameRules = rules;
}

export function currentRenameRules(): RenameRules | null {
  return renameRules;
}
