// Import of a Typora theme file chosen by the user: pick, read, map, store. Cancelling the
// dialog or a failed read does nothing; the caller selects the stored theme.
import { commands } from '../bindings';
import { openDialog } from '../ipc';
import { addCustomTheme } from './custom';
import { importedThemeName, importTyporaTheme } from './typora';
import type { Theme } from './types';

export interface ThemeFileAccess {
  /** One path, or null when the user cancels. */
  pickFile(): Promise<string | null>;
  /** The file's text; rejects when it cannot be read. */
  readText(path: string): Promise<string>;
}

export const nativeThemeFileAccess: ThemeFileAccess = {
  async pickFile() {
    const picked = await openDialog({ multiple: false, filters: [{ name: 'CSS Theme', extensions: ['css'] }] });
    return typeof picked === 'string' ? picked : null;
  },
  async readText(path) {
    const r = await commands.readFile(path);
    if (r.status === 'error') throw r.error;
    return r.data;
  },
};

export async function importThemeFile(access: ThemeFileAccess = nativeThemeFileAccess): Promise<Theme | null> {
  const path = await access.pickFile();
  if (!path) return null;
  let text: string;
  try {
    text = await access.readText(path);
  } catch {
    return null;
  }
  return addCustomTheme(importTyporaTheme(text, importedThemeName(path)));
}
