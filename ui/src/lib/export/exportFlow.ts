// The export dialog's work without its view: which files go, the theme's style block, and
// one export run from the save dialog to the outcome the dialog shows.
import type { Result } from '../result';
import type { DialogFilter } from '../ipc';
import { themeToCss, type Theme } from '../themes';

export type ExportFormat = 'html' | 'pdf' | 'docx' | 'epub';

export const EXPORT_FORMATS: ReadonlyArray<{ value: ExportFormat; label: string }> = [
  { value: 'html', label: 'HTML' },
  { value: 'pdf', label: 'PDF' },
  { value: 'docx', label: 'DOCX (Word)' },
  { value: 'epub', label: 'EPUB' },
];

/** The save dialog's filter: the format's name in capitals, its value as the extension. */
export function formatFilter(format: ExportFormat): DialogFilter {
  return { name: format.toUpperCase(), extensions: [format] };
}

/** The check box is offered for the formats that can carry a style sheet. */
export function offersTheme(format: ExportFormat): boolean {
  return format === 'html' || format === 'epub';
}

/** The project's top-level Markdown files in the store's (listing) order. */
export function exportableFiles(files: ReadonlyArray<{ name: string; path: string; is_dir: boolean }>): string[] {
  return files.filter((f) => !f.is_dir && (f.name.endsWith('.md') || f.name.endsWith('.markdown'))).map((f) => f.path);
}

const PAGE_RULES = [
  'body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif; max-width: 800px; margin: 40px auto; padding: 0 20px; background: var(--quillory-bg); color: var(--quillory-text); line-height: 1.7; }',
  'h1, h2, h3, h4, h5, h6 { color: var(--quillory-heading-color); }',
  'a { color: var(--quillory-link-color); }',
  'code { background: var(--quillory-code-bg); padding: 2px 5px; border-radius: 3px; font-size: 0.9em; }',
  'pre { background: var(--quillory-code-bg); padding: 16px; border-radius: 6px; overflow-x: auto; }',
  'blockquote { border-left: 3px solid var(--quillory-blockquote-border); padding-left: 16px; color: var(--quillory-text-secondary); font-style: italic; }',
  'table { border-collapse: collapse; width: 100%; margin: 16px 0; }',
  'th, td { border: 1px solid var(--quillory-border); padding: 8px 12px; text-align: left; }',
  'th { background: var(--quillory-bg-secondary); font-weight: 600; }',
  'hr { border: none; border-top: 1px solid var(--quillory-border); margin: 24px 0; }',
  'img { max-width: 100%; border-radius: 6px; }',
];

/** The theme's variables, then the page rules that use them. */
export function themeStyleSheet(theme: Theme): string {
  return `${themeToCss(theme)}\n${PAGE_RULES.join('\n')}`;
}

/**
 * What Pandoc puts into the page's head. The style travels inside the exported page, so the
 * page keeps its look when the file it came from is gone.
 */
export function themeHeaderInclude(theme: Theme): string {
  return `<style>\n${themeStyleSheet(theme)}\n</style>\n`;
}

export type ExportStatus = 'idle' | 'exporting' | 'success' | 'error';

export interface ExportDeps {
  files: () => string[];
  theme: () => Theme;
  saveDialog: (options: { defaultPath: string; filters: DialogFilter[] }) => Promise<string | null>;
  writeFile: (path: string, content: string) => Promise<Result<null, string>>;
  deleteItem: (path: string) => Promise<Result<null, string>>;
  exportProject: (
    inputFiles: string[],
    outputPath: string,
    format: string,
    extraArgs: string[],
  ) => Promise<Result<string, string>>;
  /** A name no other export uses. */
  uniqueId: () => string;
  noFilesText: () => string;
}

export interface ExportView {
  setStatus: (status: ExportStatus, message: string) => void;
  setFileCount: (count: number) => void;
}

/** One press of Export: files, save dialog, the theme's style for HTML, the export itself. */
export async function runExport(format: ExportFormat, includeTheme: boolean, deps: ExportDeps, view: ExportView): Promise<void> {
  const files = deps.files();
  if (files.length === 0) {
    view.setStatus('error', deps.noFilesText());
    return;
  }
  const outputPath = await deps.saveDialog({ defaultPath: `export.${format}`, filters: [formatFilter(format)] });
  if (!outputPath) return;
  view.setStatus('exporting', '');
  view.setFileCount(files.length);

  const extraArgs: string[] = [];
  let styleFile: string | null = null;
  if (format === 'html' && includeTheme) {
    styleFile = `/tmp/quillory-export-theme-${deps.uniqueId()}.html`;
    const written = await deps.writeFile(styleFile, themeHeaderInclude(deps.theme()));
    if (written.status === 'error') {
      view.setStatus('error', written.error);
      return;
    }
    extraArgs.push('--include-in-header', styleFile);
  }
  try {
    const result = await deps.exportProject(files, outputPath, format, extraArgs);
    if (result.status === 'ok') view.setStatus('success', result.data);
    else view.setStatus('error', result.error);
  } finally {
    // The page holds the style now; the file was only Pandoc's input.
    if (styleFile) void deps.deleteItem(styleFile).catch(() => {});
  }
}
