// Names a saved file may move to: a placeholder name (Untitled.md, 第3章.md) or a
// template's "Untitled" takes the first heading as title, and a name made from an earlier
// heading follows the heading's change. Pure functions; the save protocol decides when.
import { bumpIfTaken, escapeRegExp, parseTemplate } from './namingSeries';

export const PLACEHOLDER_NAME_PATTERNS: readonly RegExp[] = [
  /^Untitled\.md$/,
  /^Untitled \d+\.md$/,
  /^第([\u4e00-\u9fff\d]+)章\.md$/,
  /^Chapter \d+\.md$/,
  /^Ch\.?\d+\.md$/,
  /^Part \d+\.md$/,
  /^\d+[-_. ]Untitled\.md$/,
  /^\d+[-_. ]Untitled \d+\.md$/,
  /^quillory_scratch_\d+\.md$/,
];

const TOKEN = '[0-9\\u4e00-\\u9fff]+';

/** A heading as a file-name stem: no Markdown marks, no characters file systems refuse. */
export function sanitizeTitle(heading: string): string {
  let s = heading.trim();
  s = s.replace(/^#+\s*/, '');
  s = s.replace(/\s+#+\s*$/, '').trim();
  s = s.replace(/\.(md|markdown)$/i, '').trim();
  s = s.replace(/[/\\:*?"<>|]/g, '-');
  s = s.replace(/-{2,}/g, '-');
  if (s.startsWith('.')) s = `_${s}`;
  return Array.from(s).slice(0, 80).join('');
}

export function isPlaceholderName(name: string): boolean {
  return PLACEHOLDER_NAME_PATTERNS.some((p) => p.test(name));
}

export function renamePlaceholderFromTitle(name: string, heading: string, names: readonly string[]): string | null {
  if (!isPlaceholderName(name)) return null;
  const title = sanitizeTitle(heading);
  if (title === '') return null;
  let titled: string;
  const numbered = /^(\d+[-_. ])Untitled( \d+)?\.md$/.exec(name);
  if (/^Untitled( \d+)?\.md$/.test(name) || /^quillory_scratch_\d+\.md$/.test(name)) titled = `${title}.md`;
  else if (numbered) titled = `${numbered[1]}${title}.md`;
  else titled = `${name.slice(0, -3)} ${title}.md`;
  return titled === name ? null : bumpIfTaken(titled, names, name);
}

/** Matches names the template gave a new file ("第3章-Untitled.md"); null for templates without a title. */
export function templateUntitledPattern(template: string): RegExp | null {
  const parsed = parseTemplate(template);
  if (!parsed?.hasTitleSlot) return null;
  let head: string;
  let tail: string;
  if (parsed.hasNumberSlot) {
    const at = parsed.suffix.indexOf('{title}');
    // A title written before the number slot stays literal in generated names.
    if (at < 0) return null;
    head = `${escapeRegExp(parsed.prefix)}${TOKEN}${escapeRegExp(parsed.suffix.slice(0, at))}`;
    tail = escapeRegExp(parsed.suffix.slice(at + '{title}'.length));
  } else {
    head = escapeRegExp(parsed.prefix);
    tail = escapeRegExp(parsed.suffix);
  }
  return new RegExp(`^(${head})Untitled( \\d+)?(${tail})\\.md$`);
}

export function matchesTemplateUntitled(name: string, template: string): boolean {
  return templateUntitledPattern(template)?.test(name) ?? false;
}

export function renameTemplateUntitled(name: string, heading: string, template: string, names: readonly string[]): string | null {
  const m = templateUntitledPattern(template)?.exec(name);
  if (!m) return null;
  const title = sanitizeTitle(heading);
  if (title === '') return null;
  const next = `${m[1]}${title}${m[3]}.md`;
  return next === name ? null : bumpIfTaken(next, names, name);
}

/** The name with the previous heading's last occurrence replaced by the new heading. */
export function followTitleChange(name: string, previous: string, heading: string, names: readonly string[]): string | null {
  const old = sanitizeTitle(previous);
  const title = sanitizeTitle(heading);
  if (old === '' || title === '' || old === title) return null;
  // Only Markdown names follow headings: "Storm.txt" must never become "Calm.txt.md".
  if (!name.endsWith('.md')) return null;
  const stem = name.slice(0, -3);
  const at = stem.lastIndexOf(old);
  if (at < 0) return null;
  return bumpIfTaken(`${stem.slice(0, at)}${title}${stem.slice(at + old.length)}.md`, names, name);
}
