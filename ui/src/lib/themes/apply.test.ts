import { afterEach, describe, expect, it } from 'vitest';
import { applyTheme } from './apply';
import { builtinThemes } from './builtin';

function freshRoot(): HTMLElement {
  return document.createElement('html');
}

afterEach(() => {
  delete window.webkit;
});

describe('applyTheme', () => {
  it('writes the theme, its derived colours and its scheme on the root', () => {
    const root = freshRoot();
    const nord = builtinThemes[3];
    applyTheme(nord, root);
    const get = (n: string) => root.style.getPropertyValue(n);
    for (const [name, value] of Object.entries(nord.vars)) expect(get(name), name).toBe(value);
    expect(get('--quillory-accent-soft')).toBe('color-mix(in srgb, #88c0d0 10%, transparent)');
    expect(get('--quillory-sidebar-bg')).toBe('#3b4252');
    expect(get('--quillory-sidebar-text')).toBe('#d8dee9');
    expect(get('--quillory-sidebar-hover')).toBe('color-mix(in srgb, #88c0d0 8%, #3b4252)');
    expect(get('--quillory-sidebar-active')).toBe('color-mix(in srgb, #88c0d0 14%, #3b4252)');
    expect(get('--quillory-editor-bg')).toBe('#2e3440');
    expect(get('color-scheme')).toBe('dark');

    applyTheme(builtinThemes[0], root);
    expect(get('color-scheme')).toBe('light');
    expect(get('--quillory-bg')).toBe('#fcfcfa');
  });

  it('leaves what a partial theme does not define, and sets only variables', () => {
    const root = freshRoot();
    applyTheme(builtinThemes[1], root);
    applyTheme({ id: 'p', name: 'p', dark: false, vars: { '--quillory-bg': '#eeeeee', 'background-image': 'url(x)' } }, root);
    expect(root.style.getPropertyValue('--quillory-bg')).toBe('#eeeeee');
    expect(root.style.getPropertyValue('--quillory-editor-bg')).toBe('#eeeeee');
    expect(root.style.getPropertyValue('--quillory-accent')).toBe('#7ba7c2');
    expect(root.style.getPropertyValue('--quillory-accent-soft')).toBe('color-mix(in srgb, #7ba7c2 10%, transparent)');
    expect(root.style.getPropertyValue('background-image')).toBe('');
  });

  // A rejection left unhandled here would fail the run.
  it('tells the window its darkness and ignores a refused or missing command', async () => {
    const sent: unknown[] = [];
    window.webkit = {
      messageHandlers: {
        quillory: {
          postMessage: async (message: string) => {
            sent.push(JSON.parse(message));
            return JSON.stringify({ err: 'Command set_window_appearance not found' });
          },
        },
      },
    };
    applyTheme(builtinThemes[5], freshRoot());
    applyTheme(builtinThemes[4], freshRoot());
    delete window.webkit;
    expect(() => applyTheme(builtinThemes[0], freshRoot())).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toEqual([
      expect.objectContaining({ cmd: 'set_window_appearance', args: { dark: true } }),
      expect.objectContaining({ cmd: 'set_window_appearance', args: { dark: false } }),
    ]);
  });
});
