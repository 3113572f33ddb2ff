// From a theme id to the theme to show.
import { builtinTheme, builtinThemes } from './builtin';
import { loadCustomThemes } from './custom';
import type { Theme } from './types';

export const SYSTEM_THEME_ID = 'system';
export const THEME_STORAGE_KEY = 'quillory-theme';

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

export function systemPrefersDark(): boolean {
  try {
    return globalThis.matchMedia?.(DARK_SCHEME_QUERY).matches ?? false;
  } catch {
    return false;
  }
}

const light = builtinThemes[0];
const dark = builtinThemes[1];

/** "system" follows the system's scheme; unknown ids fall back to Light. */
export function resolveTheme(
  id: string,
  customThemes: () => Theme[] = loadCustomThemes,
  prefersDark: () => boolean = systemPrefersDark,
): Theme {
  if (id === SYSTEM_THEME_ID) return prefersDark() ? dark : light;
  return builtinTheme(id) ?? customThemes().find((t) => t.id === id) ?? light;
}

/** The stored theme id, "system" when absent or unreadable. */
export function loadThemeId(): string {
  try {
    return globalThis.localStorage?.getItem(THEME_STORAGE_KEY) || SYSTEM_THEME_ID;
  } catch {
    return SYSTEM_THEME_ID;
  }
}
