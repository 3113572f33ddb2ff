// The next name of a new file: a file-name template with one number slot and/or a title
// slot, the series a folder already holds (in its own numbering style), and the first
// name not yet taken. Pure functions; names compare as exact, case-sensitive texts.
import { ARABIC, formatNumber, parseNumberToken, type NumberStyle } from '../projects';

export interface ParsedTemplate {
  raw: string;
  hasNumberSlot: boolean;
  prefix: string;
  suffix: string;
  hasTitleSlot: boolean;
  titleSlotPosition: 'after' | null;
  forceStyle: NumberStyle | null;
}

export interface DetectedSeries {
  template: ParsedTemplate;
  numbers: number[];
  style: NumberStyle;
}

const TITLE = '{title}';
const NUMBER_SLOT = /\{(\d*|C|r)N\}/g;
const BRACED = /\{[^{}]*\}/g;
// Series tokens: ASCII digits or CJK ideographs; parseNumberToken decides what reads.
const TOKEN = '([0-9\\u4e00-\\u9fff]+)';
const MAX_ATTEMPTS = 10000;

export const RESERVED_CHAPTER_NAMES: readonly string[] = [
  '序章', '序', '楔子', '引子', '前言', '终章', '尾声', '番外', '后记', '附录',
  'Prologue', 'Epilogue', 'Foreword', 'Afterword', 'Appendix',
];

export const FALLBACK_SERIES_TEMPLATES: readonly string[] = [
  '第{N}章', '第{N}回', '第{N}节', '第{N}卷', '第{N}部', 'Chapter {N}', 'Ch{N}', 'Ch.{N}',
  'Part {N}', 'Volume {N}', 'Vol{N}', '{N}-{title}', '{N}_{title}', '{N}.{title}', '{N} {title}',
];

export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function slotStyle(inner: string): NumberStyle | null {
  if (inner === '') return null;
  if (inner === 'C') return { kind: 'chinese-lower' };
  if (inner === 'r') return { kind: 'roman-upper' };
  return { kind: 'arabic', width: Number.parseInt(inner, 10) };
}

const count = (text: string, part: string): number => text.split(part).length - 1;

/** The template's parts, or null when it is not one the engine can number. */
export function parseTemplate(text: string): ParsedTemplate | null {
  if (text === '') return null;
  const slots = [...text.matchAll(NUMBER_SLOT)];
  const titles = count(text, TITLE);
  if (slots.length > 1 || titles > 1 || (slots.length === 0 && titles === 0)) return null;
  for (const braced of text.matchAll(BRACED)) {
    if (braced[0] !== TITLE && !/^\{(\d*|C|r)N\}$/.test(braced[0])) return null;
  }
  const hasTitleSlot = titles === 1;
  if (slots.length === 1) {
    const slot = slots[0];
    const at = slot.index ?? 0;
    return {
      raw: text,
      hasNumberSlot: true,
      prefix: text.slice(0, at),
      suffix: text.slice(at + slot[0].length),
      hasTitleSlot,
      titleSlotPosition: hasTitleSlot ? 'after' : null,
      forceStyle: slotStyle(slot[1]),
    };
  }
  const at = text.indexOf(TITLE);
  return {
    raw: text,
    hasNumberSlot: false,
    prefix: text.slice(0, at),
    suffix: text.slice(at + TITLE.length),
    hasTitleSlot: true,
    titleSlotPosition: null,
    forceStyle: null,
  };
}

/** A new file's name under the template; the title slot always reads "Untitled". */
export function renderFileName(template: ParsedTemplate, n: number, style: NumberStyle): string {
  if (!template.hasNumberSlot) return `${template.prefix}Untitled${template.suffix}.md`;
  return `${template.prefix}${formatNumber(n, style)}${template.suffix.replace(TITLE, 'Untitled')}.md`;
}

/** Matches the names of the template's series, capturing the number token. */
export function seriesPattern(template: ParsedTemplate): RegExp {
  const rest = template.suffix.split(TITLE).map(escapeRegExp).join('[^/]*?');
  return new RegExp(`^${escapeRegExp(template.prefix)}${TOKEN}${rest}\\.md$`);
}

const styleKey = (style: NumberStyle): string => (style.kind === 'arabic' ? `arabic:${style.width}` : style.kind);
const stemOf = (name: string): string => (name.endsWith('.md') ? name.slice(0, -3) : name);

export function detectSeries(names: readonly string[], template: ParsedTemplate, largest?: number): DetectedSeries | null {
  const pattern = seriesPattern(template);
  const numbers: number[] = [];
  const groups = new Map<string, { style: NumberStyle; members: number }>();
  for (const name of names) {
    const m = pattern.exec(name);
    if (!m || RESERVED_CHAPTER_NAMES.includes(stemOf(name))) continue;
    const token = parseNumberToken(m[1]);
    if (token === null || (largest !== undefined && token.value > largest)) continue;
    numbers.push(token.value);
    const key = styleKey(token.style);
    const group = groups.get(key);
    if (group) group.members++;
    else groups.set(key, { style: token.style, members: 1 });
  }
  if (numbers.length === 0) return null;
  // Map keeps insertion order, so on equal counts the style met first stays the winner.
  let winner: { style: NumberStyle; members: number } | null = null;
  for (const group of groups.values()) if (winner === null || group.members > winner.members) winner = group;
  return { template, numbers, style: winner!.style };
}

/** The first name from `start` on that the folder does not hold. */
export function firstFreeName(template: ParsedTemplate, start: number, style: NumberStyle, names: readonly string[]): string {
  const taken = new Set(names);
  for (let n = start; n < start + MAX_ATTEMPTS; n++) {
    const name = renderFileName(template, n, style);
    if (!taken.has(name)) return name;
  }
  return `Untitled ${Date.now()}.md`;
}

/** The wanted name, or its first free " 2", " 3"… variant; a file never collides with itself. */
export function bumpIfTaken(wanted: string, names: readonly string[], own: string | null = null): string {
  const taken = new Set(names);
  if (own !== null) taken.delete(own);
  if (!taken.has(wanted)) return wanted;
  const stem = stemOf(wanted);
  for (let n = 2; n < MAX_ATTEMPTS + 2; n++) {
    const candidate = `${stem} ${n}.md`;
    if (!taken.has(candidate)) return candidate;
  }
  return wanted;
}

const largestOf = (numbers: readonly number[]): number => numbers.reduce((a, b) => Math.max(a, b));

/**
 * The name of a new file in a folder holding `names` (its files, in listing order): the
 * next of the series the template finds, else of the folder's own series, else the first
 * free name of the template. Throws when the series runs past what its numerals can write.
 */
export function nextNewFileName(names: readonly string[], template: ParsedTemplate): string {
  if (!template.hasNumberSlot) return bumpIfTaken(renderFileName(template, 0, ARABIC), names);
  const own = detectSeries(names, template);
  if (own) return firstFreeName(template, largestOf(own.numbers) + 1, template.forceStyle ?? own.style, names);

  let best: DetectedSeries | null = null;
  for (const raw of FALLBACK_SERIES_TEMPLATES) {
    const found = detectSeries(names, parseTemplate(raw)!, 9999);
    if (found && found.numbers.length >= 2 && (best === null || found.numbers.length > best.numbers.length)) best = found;
  }
  if (best === null) return firstFreeName(template, 1, template.forceStyle ?? ARABIC, names);
  return firstFreeName(best.template, largestOf(best.numbers) + 1, best.style, names);
}
