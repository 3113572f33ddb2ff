// Builds a theme from a Typora theme style sheet by reading its root variables and a few
// selectors and mapping what it finds onto our 13 theme colours. The sheet is outside input:
// every mapped value must be a plain colour, or the mapping's fallback is used instead.
import { darken, isColorLike, lighten, luminance } from './color';
import type { Theme } from './types';

type Declarations = Map<string, string>;

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function rootVariables(css: string): Declarations {
  const vars: Declarations = new Map();
  for (const block of css.matchAll(/:root\s*\{([^}]+)\}/g)) {
    for (const d of block[1].matchAll(/(--[\w-]+)\s*:\s*([^;]+)/g)) vars.set(d[1].trim(), d[2].trim());
  }
  return vars;
}

function declarationsOf(body: string): [string, string][] {
  return [...body.matchAll(/([\w-]+)\s*:\s*([^;]+)/g)].map((d) => [d[1].trim(), d[2].trim()]);
}

/**
 * Declarations for `selector`: first the rules that list it as one whole comma-separated
 * item (later rules win); then any block opened right after the text of the selector, which
 * only fills properties still missing.
 */
export function selectorDeclarations(css: string, selector: string): Declarations {
  const x = escapeRegExp(selector);
  const found: Declarations = new Map();
  const listed = new RegExp(`(?<=^|[},])\\s*(?:[^{]*,\\s*)?${x}\\s*(?:,[^{]*)?\\{([^}]*)\\}`, 'gm');
  for (const rule of css.matchAll(listed)) {
    for (const [k, v] of declarationsOf(rule[1])) found.set(k, v);
  }
  for (const rule of css.matchAll(new RegExp(`${x}\\s*\\{([^}]*)\\}`, 'g'))) {
    for (const [k, v] of declarationsOf(rule[1])) if (!found.has(k)) found.set(k, v);
  }
  return found;
}

function firstWord(s: string): string {
  return s.split(/\s/)[0];
}

function firstColor(s: string | undefined): string | undefined {
  return s ? /#[0-9a-fA-F]{3,8}|rgba?\([^)]*\)/.exec(s)?.[0] : undefined;
}

export function importedThemeName(path: string): string {
  const base = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return base.replace(/\.css$/i, '') || 'Imported';
}

export function importTyporaTheme(css: string, name: string, now: number = Date.now()): Theme {
  const root = rootVariables(css);
  const sel = Object.fromEntries(
    ['body', '#write', 'h1', 'a', 'code', 'pre', 'blockquote'].map((s) => [s, selectorDeclarations(css, s)]),
  ) as Record<string, Declarations>;

  const resolve = (v: string): string =>
    v.replace(/var\((--[\w-]+)\)/g, (ref, n: string) => root.get(n) ?? ref);
  const firstPresent = (...vs: (string | undefined)[]): string | undefined => vs.find((v) => v);
  // A candidate counts when present and, once resolved, a colour; else the fallback holds.
  const pick = (raw: string | undefined, fallback: string, word = false): string => {
    if (!raw) return fallback;
    const v = word ? firstWord(resolve(raw)) : resolve(raw);
    return isColorLike(v) ? v.trim() : fallback;
  };

  const bg = pick(
    firstPresent(
      root.get('--bg-color'),
      root.get('--body-color'),
      sel.body.get('background-color'),
      sel.body.get('background'),
      sel['#write'].get('background-color'),
      sel['#write'].get('background'),
    ),
    '#ffffff',
    true,
  );
  const dark = luminance(bg) < 0.4;
  const shade = (f: number, g = f) => (dark ? lighten(bg, f) : darken(bg, g));

  const text = pick(firstPresent(root.get('--text-color'), sel.body.get('color'), sel['#write'].get('color')), '#333333');
  const accent = pick(
    firstPresent(root.get('--primary-color'), root.get('--select-text-bg-color'), sel.a.get('color')),
    dark ? '#7ba7c2' : '#5b7e9a',
  );
  const quoteColor = firstColor(sel.blockquote.get('border-left'));
  const border = pick(quoteColor ?? root.get('--border-color'), shade(0.12, 0.1));

  const vars: Record<string, string> = {
    '--quillory-bg': bg,
    '--quillory-bg-secondary': pick(root.get('--side-bar-bg-color'), shade(0.05, 0.03)),
    '--quillory-bg-tertiary': shade(0.1, 0.06),
    '--quillory-text': text,
    '--quillory-text-secondary': pick(root.get('--control-text-color'), dark ? '#808080' : '#8a8a8a'),
    '--quillory-text-tertiary': dark ? '#5a5a5a' : '#b0b0b0',
    '--quillory-accent': accent,
    '--quillory-border': border,
    '--quillory-border-subtle': shade(0.06, 0.05),
    '--quillory-heading-color': pick(sel.h1.get('color'), dark ? lighten(text, 0.15) : darken(text, 0.15)),
    '--quillory-link-color': pick(sel.a.get('color'), accent),
    '--quillory-code-bg': pick(
      firstPresent(
        sel.code.get('background-color'),
        sel.code.get('background'),
        sel.pre.get('background-color'),
        sel.pre.get('background'),
      ),
      shade(0.08, 0.04),
      true,
    ),
    '--quillory-blockquote-border': pick(quoteColor, border),
  };
  return { id: `typora-${now}`, name, dark, vars };
}
