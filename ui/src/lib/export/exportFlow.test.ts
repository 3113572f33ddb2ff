import { describe, expect, it, vi } from 'vitest';
import type { Theme } from '../themes';
import { exportableFiles, runExport, themeHeaderInclude, themeStyleSheet, type ExportDeps, type ExportFormat } from './exportFlow';

const theme: Theme = {
  id: 't',
  name: 'Paper',
  dark: false,
  vars: { '--quillory-bg': '#fff', '--quillory-text': '#222', '--quillory-evil': 'red;} body{display:none' },
} as Theme;

describe('exportableFiles', () => {
  it('keeps top-level .md and .markdown files in listing order, case-sensitively', () => {
    const entry = (name: string, is_dir = false) => ({ name, path: `/p/${name}`, is_dir });
    const files = [entry('b.md'), entry('notes.txt'), entry('c.MD'), entry('drafts.md', true), entry('a.markdown'), entry('.hidden.md')];
    expect(exportableFiles(files)).toEqual(['/p/b.md', '/p/a.markdown', '/p/.hidden.md']);
  });
});

describe('theme style', () => {
  it('is the theme block, a line break and the eleven page rules without a final break', () => {
    const css = themeStyleSheet(theme);
    const lines = css.split('\n');
    expect(lines.slice(0, 4)).toEqual([':root {', '  --quillory-bg: #fff;', '  --quillory-text: #222;', '}']);
    expect(lines).toHaveLength(4 + 11);
    expect(lines[4]).toBe(
      'body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif; max-width: 800px; margin: 40px auto; padding: 0 20px; background: var(--quillory-bg); color: var(--quillory-text); line-height: 1.7; }',
    );
    expect(lines[14]).toBe('img { max-width: 100%; border-radius: 6px; }');
    expect(css.endsWith('\n')).toBe(false);
  });

  it('goes into the page head as one style element that a theme value cannot close', () => {
    const block = themeHeaderInclude({ ...theme, vars: { '--quillory-bg': '</style><script>x</script>' } } as Theme);
    expect(block.startsWith('<style>\n:root {\n}\n')).toBe(true);
    expect(block.endsWith('\n</style>\n')).toBe(true);
    expect(block.match(/<\/style>/g)).toHaveLength(1);
  });
});

function harness(overrides: Partial<ExportDeps> = {}) {
  const statuses: Array<[string, string]> = [];
  const counts: number[] = [];
  const calls: string[] = [];
  const deps: ExportDeps = {
    files: () => ['/p/1.md', '/p/2.md'],
    theme: () => theme,
    saveDialog: vi.fn(async () => '/out/book.x'),
    writeFile: vi.fn(async (path: string) => {
      calls.push(`write ${path}`);
      return { status: 'ok' as const, data: null };
    }),
    deleteItem: vi.fn(async (path: string) => {
      calls.push(`delete ${path}`);
      return { status: 'ok' as const, data: null };
    }),
    exportProject: vi.fn(async (_files: string[], out: string) => {
      calls.push('export');
      return { status: 'ok' as const, data: `Export complete: ${out}` };
    }),
    uniqueId: () => 'u1',
    noFilesText: () => 'No markdown files to export',
    ...overrides,
  };
  const view = { setStatus: (s: string, m: string) => statuses.push([s, m]), setFileCount: (n: number) => counts.push(n) };
  return { deps, view, statuses, counts, calls };
}

describe('runExport', () => {
  it('embeds the theme for HTML through a private header file, removed after the export', async () => {
    const h = harness();
    await runExport('html', true, h.deps, h.view);
    expect(h.deps.saveDialog).toHaveBeenCalledWith({ defaultPath: 'export.html', filters: [{ name: 'HTML', extensions: ['html'] }] });
    const path = '/tmp/quillory-export-theme-u1.html';
    expect(h.deps.writeFile).toHaveBeenCalledWith(path, themeHeaderInclude(theme));
    expect(h.deps.exportProject).toHaveBeenCalledWith(['/p/1.md', '/p/2.md'], '/out/book.x', 'html', ['--include-in-header', path]);
    expect(h.calls).toEqual([`write ${path}`, 'export', `delete ${path}`]);
    expect(h.counts).toEqual([2]);
    expect(h.statuses).toEqual([
      ['exporting', ''],
      ['success', 'Export complete: /out/book.x'],
    ]);
  });

  it.each<[ExportFormat, boolean]>([
    ['html', false],
    ['pdf', true],
    ['docx', true],
    ['epub', true],
  ])('passes no extra arguments for %s (theme option %s)', async (format, includeTheme) => {
    const h = harness();
    await runExport(format, includeTheme, h.deps, h.view);
    expect(h.deps.saveDialog).toHaveBeenCalledWith({ defaultPath: `export.${format}`, filters: [{ name: format.toUpperCase(), extensions: [format] }] });
    expect(h.deps.exportProject).toHaveBeenCalledWith(['/p/1.md', '/p/2.md'], '/out/book.x', format, []);
    expect(h.deps.writeFile).not.toHaveBeenCalled();
    expect(h.deps.deleteItem).not.toHaveBeenCalled();
  });

  it('shows a failed style write and does not export', async () => {
    const h = harness({ writeFile: vi.fn(async () => ({ status: 'error' as const, error: 'Path not allowed: /tmp/x' })) });
    await runExport('html', true, h.deps, h.view);
    expect(h.deps.exportProject).not.toHaveBeenCalled();
    expect(h.statuses).toEqual([
      ['exporting', ''],
      ['error', 'Path not allowed: /tmp/x'],
    ]);
  });

  it('shows the export error verbatim and still removes the style file', async () => {
    const h = harness({ exportProject: vi.fn(async () => ({ status: 'error' as const, error: 'Pandoc error: boom\n' })) });
    await runExport('html', true, h.deps, h.view);
    expect(h.statuses.at(-1)).toEqual(['error', 'Pandoc error: boom\n']);
    expect(h.deps.deleteItem).toHaveBeenCalledWith('/tmp/quillory-export-theme-u1.html');
  });

  it('without files says so and opens no save dialog; a cancelled dialog changes nothing', async () => {
    const empty = harness({ files: () => [] });
    await runExport('pdf', false, empty.deps, empty.view);
    expect(empty.deps.saveDialog).not.toHaveBeenCalled();
    expect(empty.statuses).toEqual([['error', 'No markdown files to export']]);

    const cancelled = harness({ saveDialog: vi.fn(async () => null) });
    await runExport('html', true, cancelled.deps, cancelled.view);
    expect(cancelled.statuses).toEqual([]);
    expect(cancelled.deps.writeFile).not.toHaveBeenCalled();
    expect(cancelled.deps.exportProject).not.toHaveBeenCalled();
  });
});
