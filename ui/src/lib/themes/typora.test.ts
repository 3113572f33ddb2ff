import { describe, expect, it } from 'vitest';
import { importedThemeName, importTyporaTheme, selectorDeclarations } from './typora';

const vars = (css: string) => importTyporaTheme(css, 'T', 1).vars;

describe('selectorDeclarations', () => {
  it.each([
    ['a whole item of a list', 'p, h1 , h2 { color: red }', 'h1', { color: 'red' }],
    ['later rules win', 'h1 { color: red }\nh1 { color: blue }', 'h1', { color: 'blue' }],
    ['after a closing brace', 'p{x:1}h1{color:red}', 'h1', { color: 'red' }],
    ['not a descendant selector', 'h1 span { color: red }', 'h1', {}],
    ['a compound ending in it only fills', '#write h1 { color: red; margin: 0 }\nh1 { color: blue }', 'h1', { color: 'blue', margin: '0' }],
    ['ids are taken literally', '#write { background: #111 }\n#writer { color: red }', '#write', { background: '#111' }],
  ])('%s', (_what, css, selector, expected) => {
    expect(Object.fromEntries(selectorDeclarations(css, selector))).toEqual(expected);
  });
});

describe('importTyporaTheme', () => {
  it('maps a dark sheet through its root variables', () => {
    const theme = importTyporaTheme(
      `:root {\n  --base: #1e1e1e;\n  --bg-color: var(--base);\n  --text-color: #dddddd;\n  --primary-color: rgb(97, 175, 239);\n}\n` +
        `h1 { color: #ffffff }\nblockquote { border-left: 4px solid #444444; }\ncode { background: #2b2b2b none; }`,
      'Night',
      1700000000000,
    );
    expect(theme).toEqual({
      id: 'typora-1700000000000',
      name: 'Night',
      dark: true,
      vars: {
        '--quillory-bg': '#1e1e1e',
        '--quillory-bg-secondary': '#292929',
        '--quillory-bg-tertiary': '#353535',
        '--quillory-text': '#dddddd',
        '--quillory-text-secondary': '#808080',
        '--quillory-text-tertiary': '#5a5a5a',
        '--quillory-accent': 'rgb(97, 175, 239)',
        '--quillory-border': '#444444',
        '--quillory-border-subtle': '#2c2c2c',
        '--quillory-heading-color': '#ffffff',
        '--quillory-link-color': 'rgb(97, 175, 239)',
        '--quillory-code-bg': '#2b2b2b',
        '--quillory-blockquote-border': '#444444',
      },
    });
  });

  it('gives a complete light theme from a sheet without usable values', () => {
    expect(importTyporaTheme('p { margin: 0 }', 'Empty', 5)).toEqual({
      id: 'typora-5',
      name: 'Empty',
      dark: false,
      vars: {
        '--quillory-bg': '#ffffff',
        '--quillory-bg-secondary': '#f7f7f7',
        '--quillory-bg-tertiary': '#f0f0f0',
        '--quillory-text': '#333333',
        '--quillory-text-secondary': '#8a8a8a',
        '--quillory-text-tertiary': '#b0b0b0',
        '--quillory-accent': '#5b7e9a',
        '--quillory-border': '#e6e6e6',
        '--quillory-border-subtle': '#f2f2f2',
        '--quillory-heading-color': '#2b2b2b',
        '--quillory-link-color': '#5b7e9a',
        '--quillory-code-bg': '#f5f5f5',
        '--quillory-blockquote-border': '#e6e6e6',
      },
    });
  });

  it('keeps a three-digit background, from which every shade equals it', () => {
    const v = vars('body { background-color: #222; color: #eee }');
    expect(v['--quillory-bg']).toBe('#222');
    for (const k of ['--quillory-bg-secondary', '--quillory-bg-tertiary', '--quillory-border-subtle', '--quillory-code-bg', '--quillory-border']) {
      expect(v[k], k).toBe('#222');
    }
  });

  it.each([
    ['root --bg-color before body', ':root{--bg-color:#101010}\nbody{background-color:#fafafa}', '#101010'],
    ['body background-color before background', 'body{background:#202020;background-color:#303030}', '#303030'],
    ['the first word of a shorthand', 'body{background:#fdf6e3 url(paper.png) repeat}', '#fdf6e3'],
    ['#write when body has none', '#write{background-color:#0f0f0f}', '#0f0f0f'],
    ['side bar colour is taken as given', ':root{--bg-color:#fff;--side-bar-bg-color:#eee}', '#fff'],
  ])('picks the background: %s', (_what, css, expected) => {
    expect(vars(css)['--quillory-bg']).toBe(expected);
  });

  it('takes the other mapped values from their sources', () => {
    const v = vars(
      ':root{--side-bar-bg-color:#eeeeee;--control-text-color:#777777;--select-text-bg-color:#abcdef;--border-color:#cccccc}\n' +
        'a{color:#0000ee}\npre{background-color:#f0f0f0}',
    );
    expect(v).toMatchObject({
      '--quillory-bg-secondary': '#eeeeee',
      '--quillory-text-secondary': '#777777',
      '--quillory-accent': '#abcdef',
      '--quillory-link-color': '#0000ee',
      '--quillory-code-bg': '#f0f0f0',
      '--quillory-border': '#cccccc',
      '--quillory-blockquote-border': '#cccccc',
    });
  });

  // Imported values end up in the page and in exported documents: only colours pass.
  it.each([
    ['closes a style element', ':root{--bg-color:#000</style><script>alert(1)</script>}'],
    ['adds a url', 'body{background-color:url(http://tracker/x.png)}'],
    ['smuggles a declaration through a variable', ':root{--x:red } body { display:none;--bg-color:var(--x)}'],
    ['leaves a reference unresolved', ':root{--bg-color:var(--nowhere)}'],
    ['is an expression', 'body{background-color:expression(alert(1))}'],
  ])('replaces a value that %s with the fallback', (_what, css) => {
    const v = vars(css);
    expect(v['--quillory-bg']).toBe('#ffffff');
    for (const value of Object.values(v)) expect(value).not.toMatch(/[<>{};]|url|expression|var\(/);
  });

  it('never takes a non-colour accent or heading', () => {
    const v = vars(':root{--primary-color:url(x)}\nh1{color:inherit}\na{color:red}');
    expect(v['--quillory-accent']).toBe('#5b7e9a');
    expect(v['--quillory-heading-color']).toBe('#2b2b2b');
    expect(v['--quillory-link-color']).toBe('red');
  });
});

describe('importedThemeName', () => {
  it.each([
    ['/home/me/themes/Night.CSS', 'Night'],
    ['C:\\Themes\\paper.css', 'paper'],
    ['/x/.css', 'Imported'],
    ['/x/theme.min.css', 'theme.min'],
    ['plain', 'plain'],
    ['/x/a.css.css', 'a.css'],
  ])('%s is named %j', (path, expected) => {
    expect(importedThemeName(path)).toBe(expected);
  });
});
