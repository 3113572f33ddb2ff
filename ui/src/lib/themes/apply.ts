// Writes a theme onto the page's root element, so every view that colours itself through the
// `--quillory-` variables follows at once, and tells the native window whether it is dark.
import { commands } from '../bindings';
import type { Theme } from './types';

export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  const style = root.style;
  for (const [name, value] of Object.entries(theme.vars)) {
    // Only variables: a stored theme must not set layout or images on the page.
    if (name.startsWith('--') && typeof value === 'string') style.setProperty(name, value);
  }

  const accent = theme.vars['--quillory-accent'];
  const secondary = theme.vars['--quillory-bg-secondary'];
  const text = theme.vars['--quillory-text'];
  const bg = theme.vars['--quillory-bg'];
  // A derived colour whose source the theme lacks keeps its previous value, like any variable
  // the theme does not define, rather than becoming an invalid color-mix().
  if (accent) style.setProperty('--quillory-accent-soft', `color-mix(in srgb, ${accent} 10%, transparent)`);
  if (secondary) style.setProperty('--quillory-sidebar-bg', secondary);
  if (text) style.setProperty('--quillory-sidebar-text', text);
  if (accent && secondary) {
    style.setProperty('--quillory-sidebar-hover', `color-mix(in srgb, ${accent} 8%, ${secondary})`);
    style.setProperty('--quillory-sidebar-active', `color-mix(in srgb, ${accent} 14%, ${secondary})`);
  }
  if (bg) style.setProperty('--quillory-editor-bg', bg);

  style.setProperty('color-scheme', theme.dark ? 'dark' : 'light');

  // Called directly, not through the result wrapper: there is nothing to show on failure,
  // the page is already themed.
  commands.setWindowAppearance(theme.dark).catch(() => {});
}
