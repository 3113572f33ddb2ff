// The user's own themes, kept as a JSON array in the web view's storage.
import type { Theme } from './types';

export const CUSTOM_THEMES_STORAGE_KEY = 'quillory-custom-themes';

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** A stored entry as a theme, or null when it lacks what every view relies on. */
function toTheme(entry: unknown): Theme | null {
  if (!isRecord(entry) || typeof entry.id !== 'string' || !isRecord(entry.vars)) return null;
  const vars: Record<string, string> = {};
  for (const [k, v] of Object.entries(entry.vars)) if (typeof v === 'string') vars[k] = v;
  return {
    id: entry.id,
    name: typeof entry.name === 'string' ? entry.name : entry.id,
    dark: Boolean(entry.dark),
    vars,
  };
}

/** The stored custom themes; absent or unreadable storage gives an empty list. */
export function loadCustomThemes(): Theme[] {
  try {
    const raw = globalThis.localStorage?.getItem(CUSTOM_THEMES_STORAGE_KEY);
    if (!raw) return [];
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    return parsed.map(toTheme).filter((t): t is Theme => t !== null);
  } catch {
    return [];
  }
}

function storeCustomThemes(themes: Theme[]): void {
  // Not caught: a theme that could not be stored would vanish at the next start, and the
  // caller should say so instead of selecting it.
  localStorage.setItem(CUSTOM_THEMES_STORAGE_KEY, JSON.stringify(themes));
}

export function addCustomTheme(theme: Theme): Theme {
  storeCustomThemes([...loadCustomThemes(), theme]);
  return theme;
}

export function removeCustomTheme(id: string): void {
  storeCustomThemes(loadCustomThemes().filter((t) => t.id !== id));
}
