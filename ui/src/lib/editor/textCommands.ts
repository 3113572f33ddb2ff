// The commands that convert or copy the active document's text: simplified and traditional
// Chinese, pinyin to the clipboard, and the Markdown copied as formatted or as plain text.
// Their converters are loaded on first use. Clipboard writes start at once, with the text
// still to come, so that a command run from a key press or a click is still within that
// user action when the clipboard is asked; the text follows when the converter has loaded.
import type { EditorView } from '@codemirror/view';

type MaybeView = EditorView | null | undefined;
type ChineseModule = typeof import('./chinese');
type CopyModule = typeof import('./markdown-copy');

/** The system clipboard as these commands write it. */
export interface ClipboardWriter {
  writeText(text: Promise<string>): Promise<void>;
  /** One item with an HTML and a plain-text flavour. */
  writeRich(html: Promise<string>, text: string): Promise<void>;
}

const blob = (type: string) => (text: string) => new Blob([text], { type });

/** The page's asynchronous clipboard; the HTML goes to the system clipboard only. */
export const pageClipboard: ClipboardWriter = {
  writeText: (text) => navigator.clipboard.write([new ClipboardItem({ 'text/plain': text.then(blob('text/plain')) })]),
  writeRich: (html, text) =>
    navigator.clipboard.write([
      new ClipboardItem({ 'text/html': html.then(blob('text/html')), 'text/plain': blob('text/plain')(text) }),
    ]),
};

export interface TextCommandDeps {
  clipboard: ClipboardWriter;
  loadChinese: () => Promise<ChineseModule>;
  loadCopy: () => Promise<CopyModule>;
}

const defaults: TextCommandDeps = {
  clipboard: pageClipboard,
  loadChinese: () => import('./chinese'),
  loadCopy: () => import('./markdown-copy'),
};

/** The selection's text, or the whole document when the selection is empty. */
function sourceOf(view: EditorView): { from: number; to: number; whole: boolean; text: string } {
  const { from, to } = view.state.selection.main;
  const whole = from === to;
  return whole
    ? { from: 0, to: view.state.doc.length, whole, text: view.state.doc.toString() }
    : { from, to, whole, text: view.state.sliceDoc(from, to) };
}

export type ChineseDirection = 's2t' | 't2s';

/**
 * Converts the selection, or the whole document, between simplified and traditional
 * Chinese in one undoable change; a converted selection stays selected. A read-only file is
 * left alone, and so is a document that changed while the dictionary loaded, whose
 * positions no longer hold.
 */
export async function convertChinese(view: MaybeView, direction: ChineseDirection, deps: Partial<TextCommandDeps> = {}): Promise<void> {
  if (!view || view.state.readOnly) return;
  const { loadChinese } = { ...defaults, ...deps };
  const doc = view.state.doc;
  const source = sourceOf(view);
  let result: string;
  try {
    const chinese = await loadChinese();
    const convert = direction === 's2t' ? chinese.simplifiedToTraditional : chinese.traditionalToSimplified;
    result = await convert(source.text);
  } catch (e) {
    console.warn('[editor] Chinese conversion failed:', e);
    return;
  }
  if (view.state.doc !== doc) return;
  if (source.whole) {
    view.dispatch({ changes: { from: 0, to: doc.length, insert: result } });
  } else {
    view.dispatch({
      changes: { from: source.from, to: source.to, insert: result },
      selection: { anchor: source.from, head: source.from + result.length },
    });
  }
}

/** The selection's pinyin to the clipboard; an empty selection does nothing. */
export async function copyPinyin(view: MaybeView, deps: Partial<TextCommandDeps> = {}): Promise<void> {
  if (!view) return;
  const { from, to } = view.state.selection.main;
  if (from === to) return;
  const { clipboard, loadChinese } = { ...defaults, ...deps };
  const text = view.state.sliceDoc(from, to);
  await clipboard.writeText(loadChinese().then((m) => m.toPinyin(text))).catch(() => {});
}

/**
 * The Markdown as formatted text: one clipboard item with its HTML and, as the plain
 * flavour, the Markdown source itself. When that write fails, the source alone.
 */
export async function copyRichText(view: MaybeView, deps: Partial<TextCommandDeps> = {}): Promise<void> {
  if (!view) return;
  const { clipboard, loadCopy } = { ...defaults, ...deps };
  const { text } = sourceOf(view);
  const html = loadCopy().then((m) => m.markdownToHtml(text));
  try {
    await clipboard.writeRich(html, text);
  } catch {
    // A converter that did not load leaves the clipboard as it was.
    const loaded = await html.then(
      () => true,
      () => false,
    );
    if (loaded) await clipboard.writeText(Promise.resolve(text)).catch(() => {});
  }
}

/** The Markdown with its marks taken off, as clipboard text. */
export async function copyPlainText(view: MaybeView, deps: Partial<TextCommandDeps> = {}): Promise<void> {
  if (!view) return;
  const { clipboard, loadCopy } = { ...defaults, ...deps };
  const { text } = sourceOf(view);
  await clipboard.writeText(loadCopy().then((m) => m.markdownToPlainText(text))).catch(() => {});
}
