import { beforeEach, describe, expect, it } from 'vitest';
import { loadCustomThemes } from './custom';
import { importThemeFile, type ThemeFileAccess } from './importFile';

const files: Record<string, string> = {
  '/themes/Night.CSS': ':root { --bg-color: #101010; }',
  '/themes/.css': 'body { color: #222222 }',
};

function access(picked: string | null): ThemeFileAccess {
  return {
    pickFile: async () => picked,
    readText: async (path) => {
      if (!(path in files)) throw `File not found: ${path}`;
      return files[path];
    },
  };
}

beforeEach(() => localStorage.clear());

describe('importThemeFile', () => {
  it('stores the mapped theme under the file name', async () => {
    const theme = await importThemeFile(access('/themes/Night.CSS'));
    expect(theme).toMatchObject({ name: 'Night', dark: true, vars: { '--quillory-bg': '#101010' } });
    expect(theme!.id).toMatch(/^typora-\d+$/);
    expect(loadCustomThemes()).toEqual([theme]);
    expect((await importThemeFile(access('/themes/.css')))!.name).toBe('Imported');
  });

  it.each([
    ['the dialog is cancelled', null],
    ['the file cannot be read', '/themes/gone.css'],
  ])('does nothing when %s', async (_what, picked) => {
    expect(await importThemeFile(access(picked))).toBeNull();
    expect(loadCustomThemes()).toEqual([]);
  });
});
