import { describe, expect, it } from 'vitest';
import { builtinThemes, THEME_VARIABLES } from './builtin';
import { themeToCss } from './css';
import type { Theme } from './types';

describe('builtinThemes', () => {
  it('are the six themes in order, each setting the 13 theme colours', () => {
    expect(builtinThemes.map((t) => [t.id, t.name, t.dark])).toEqual([
      ['light', 'Light', false],
      ['dark', 'Dark', true],
      ['sepia', 'Sepia', false],
      ['nord', 'Nord', true],
      ['github', 'GitHub', false],
      ['dracula', 'Dracula', true],
    ]);
    for (const t of builtinThemes) {
      expect(Object.keys(t.vars), t.id).toEqual([...THEME_VARIABLES]);
      for (const v of Object.values(t.vars)) expect(v, t.id).toMatch(/^#[0-9a-f]{6}$/);
    }
  });
});

describe('themeToCss', () => {
  it('writes the Light theme exactly', () => {
    expect(themeToCss(builtinThemes[0])).toBe(
      [
        ':root {',
        '  --quillory-bg: #fcfcfa;',
        '  --quillory-bg-secondary: #f4f3ef;',
        '  --quillory-bg-tertiary: #eae8e3;',
        '  --quillory-text: #2c2c2c;',
        '  --quillory-text-secondary: #8a8a8a;',
        '  --quillory-text-tertiary: #b0b0b0;',
        '  --quillory-accent: #5b7e9a;',
        '  --quillory-border: #e8e6e1;',
        '  --quillory-border-subtle: #f0eeea;',
        '  --quillory-heading-color: #1a1a1a;',
        '  --quillory-link-color: #5b7e9a;',
        '  --quillory-code-bg: #f0eeea;',
        '  --quillory-blockquote-border: #d0cec8;',
        '}',
      ].join('\n'),
    );
  });

  it('keeps every variable of a custom theme, in its order, including extra ones', () => {
    const theme: Theme = {
      id: 'c',
      name: 'C',
      dark: false,
      vars: {
        '--quillory-error': '#c44',
        '--quillory-bg': 'color-mix(in srgb, rgb(1, 2, 3) 50%, white)',
        '--quillory-ui-font': '"LXGW WenKai Screen", serif',
      },
    };
    expect(themeToCss(theme)).toBe(
      ':root {\n  --quillory-error: #c44;\n' +
        '  --quillory-bg: color-mix(in srgb, rgb(1, 2, 3) 50%, white);\n' +
        '  --quillory-ui-font: "LXGW WenKai Screen", serif;\n}',
    );
    expect(themeToCss({ ...theme, vars: {} })).toBe(':root {\n}');
  });

  // Each of these would let a theme change the exported document beyond its own variable.
  it.each([
    ['closes the style element', '--quillory-bg', 'red</style><script>alert(1)</script>'],
    ['ends the block', '--quillory-bg', 'red } body { display: none'],
    ['adds a declaration', '--quillory-bg', 'red; background: url(http://x/)'],
    ['opens a comment', '--quillory-bg', 'red /*'],
    ['uses an escape', '--quillory-bg', 'red\\7d body'],
    ['breaks the line', '--quillory-bg', 'red\n@import url(x)'],
    ['leaves a quote open', '--quillory-ui-font', '"Georgia'],
    ['is not a variable', 'background', 'url(http://x/)'],
    ['has a crafted name', '--x: red; } body { --y', 'red'],
    ['is not text', '--quillory-bg', 42 as unknown as string],
  ])('drops a declaration that %s', (_why, name, value) => {
    const css = themeToCss({ id: 'x', name: 'x', dark: false, vars: { [name]: value, '--quillory-text': '#111' } });
    expect(css).toBe(':root {\n  --quillory-text: #111;\n}');
  });
});
