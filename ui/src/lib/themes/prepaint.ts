// The first-frame background: what the page's inline head script does before any style sheet
// or module loads, so a dark theme never flashes white. It must stay self-contained (no
// imports, no helpers outside the function) because the inline script mirrors it line by line;
// tests run both against the same cases.

/** Background and darkness of each built-in theme, as in builtin.ts. */
export const PREPAINT_THEMES: Record<string, { bg: string; dark: boolean }> = {
  light: { bg: '#fcfcfa', dark: false },
  dark: { bg: '#1c1c1e', dark: true },
  sepia: { bg: '#f5f0e8', dark: false },
  nord: { bg: '#2e3440', dark: true },
  github: { bg: '#ffffff', dark: false },
  dracula: { bg: '#282a36', dark: true },
};

export function prepaintTheme(win: Window = window): void {
  try {
    const themes = PREPAINT_THEMES;
    const root = win.document.documentElement;
    const prefersDark = (): boolean => {
      try {
        return win.matchMedia('(prefers-color-scheme: dark)').matches;
      } catch {
        return false;
      }
    };
    let id: string | null = null;
    try {
      id = win.localStorage.getItem('quillory-theme');
    } catch {
      id = null;
    }
    id = id || 'system';

    let picked: { bg: string; dark: boolean } | null = null;
    if (id === 'system') {
      picked = prefersDark() ? themes.dark : themes.light;
    } else if (Object.prototype.hasOwnProperty.call(themes, id)) {
      picked = themes[id];
    } else {
      try {
        const list: unknown = JSON.parse(win.localStorage.getItem('quillory-custom-themes') || '[]');
        if (Array.isArray(list)) {
          for (const t of list) {
            const bg = t && t.id === id && t.vars ? t.vars['--quillory-bg'] : null;
            if (typeof bg === 'string' && bg) {
              picked = { bg, dark: Boolean(t.dark) };
              break;
            }
          }
        }
      } catch {
        picked = null;
      }
    }
    if (!picked) picked = prefersDark() ? themes.dark : themes.light;

    root.style.setProperty('background', picked.bg);
    root.style.setProperty('color-scheme', picked.dark ? 'dark' : 'light');
  } catch {
    // The first frame keeps the browser's default; the theme is applied again at start-up.
  }
}
