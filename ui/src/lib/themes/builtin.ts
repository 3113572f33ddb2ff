// The six themes that ship with the program, and the names of the theme colour variables.
// prepaint.ts repeats each background and darkness for the first frame; a test keeps them equal.
import type { Theme } from './types';

/** The 13 colours every theme sets, in the order themes list them. */
export const THEME_VARIABLES = [
  '--quillory-bg',
  '--quillory-bg-secondary',
  '--quillory-bg-tertiary',
  '--quillory-text',
  '--quillory-text-secondary',
  '--quillory-text-tertiary',
  '--quillory-accent',
  '--quillory-border',
  '--quillory-border-subtle',
  '--quillory-heading-color',
  '--quillory-link-color',
  '--quillory-code-bg',
  '--quillory-blockquote-border',
] as const;

export type ThemeVariable = (typeof THEME_VARIABLES)[number];

function theme(id: string, name: string, dark: boolean, values: string[]): Theme {
  const vars: Record<string, string> = {};
  THEME_VARIABLES.forEach((v, i) => (vars[v] = values[i]));
  return { id, name, dark, vars };
}

// Columns follow THEME_VARIABLES.
export const builtinThemes: readonly Theme[] = [
  theme('light', 'Light', false, [
    '#fcfcfa', '#f4f3ef', '#eae8e3', '#2c2c2c', '#8a8a8a', '#b0b0b0', '#5b7e9a',
    '#e8e6e1', '#f0eeea', '#1a1a1a', '#5b7e9a', '#f0eeea', '#d0cec8',
  ]),
  theme('dark', 'Dark', true, [
    '#1c1c1e', '#232326', '#2c2c2f', '#d4d4d4', '#808080', '#5a5a5a', '#7ba7c2',
    '#2e2e31', '#272729', '#e8e8e8', '#7ba7c2', '#28282b', '#3e3e42',
  ]),
  theme('sepia', 'Sepia', false, [
    '#f5f0e8', '#ebe5d9', '#dfd8ca', '#3b3228', '#8c7e6e', '#b3a694', '#8b6914',
    '#d8d0c0', '#e8e0d2', '#2a2118', '#7a5c1f', '#ebe4d4', '#c8bfa8',
  ]),
  theme('nord', 'Nord', true, [
    '#2e3440', '#3b4252', '#434c5e', '#d8dee9', '#7b88a1', '#4c566a', '#88c0d0',
    '#3b4252', '#353c4a', '#eceff4', '#88c0d0', '#3b4252', '#4c566a',
  ]),
  theme('github', 'GitHub', false, [
    '#ffffff', '#f6f8fa', '#eef1f5', '#1f2328', '#656d76', '#8b949e', '#0969da',
    '#d0d7de', '#e8ecf0', '#1f2328', '#0969da', '#f6f8fa', '#d0d7de',
  ]),
  theme('dracula', 'Dracula', true, [
    '#282a36', '#21222c', '#343746', '#f8f8f2', '#7a7c93', '#545669', '#bd93f9',
    '#343746', '#2e303e', '#f8f8f2', '#8be9fd', '#21222c', '#44475a',
  ]),
];

export function builtinTheme(id: string): Theme | undefined {
  return builtinThemes.find((t) => t.id === id);
}
