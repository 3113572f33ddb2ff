// The conversion and copy commands on real views, with a recording clipboard and, where a
// failure is the point, converters that do not load.
import { undo, history } from '@codemirror/commands';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { simplifiedToTraditional, toPinyin, traditionalToSimplified } from './chinese';
import { convertChinese, copyPinyin, copyPlainText, copyRichText, type ClipboardWriter } from './textCommands';

const views: EditorView[] = [];
afterEach(() => {
  views.splice(0).forEach((v) => v.destroy());
  vi.restoreAllMocks();
});
// The dictionaries take a while to load the first time.
beforeAll(() => Promise.all([simplifiedToTraditional(''), traditionalToSimplified(''), toPinyin('')]), 60000);

function viewOf(doc: string, from = 0, to = from, readOnly = false): EditorView {
  const state = EditorState.create({
    doc,
    selection: EditorSelection.single(from, to),
    extensions: [history(), EditorState.readOnly.of(readOnly)],
  });
  const view = new EditorView({ state, parent: document.body });
  views.push(view);
  return view;
}

/** Records what reaches the clipboard; `failRich` makes the two-flavour write fail. */
function recorder(failRich = false) {
  const writes: { html?: string; text: string }[] = [];
  const clipboard: ClipboardWriter = {
    writeText: async (text) => void writes.push({ text: await text }),
    writeRich: async (html, text) => {
      const h = await html;
      if (failRich) throw new Error('NotAllowedError');
      writes.push({ html: h, text });
    },
  };
  return { writes, clipboard };
}

const unloadable = () => Promise.reject(new Error('chunk failed to load'));

describe('simplified and traditional conversion', { timeout: 30000 }, () => {
  it('converts the whole document in one undoable step when nothing is selected', async () => {
    const view = viewOf('汉字\n简体', 1);
    await convertChinese(view, 's2t');
    expect(view.state.doc.toString()).toBe('漢字\n簡體');
    undo(view);
    expect(view.state.doc.toString()).toBe('汉字\n简体');
  });

  it('converts only the selection and leaves the result selected', async () => {
    const view = viewOf('汉字 汉字', 3, 5);
    await convertChinese(view, 's2t');
    expect(view.state.doc.toString()).toBe('汉字 漢字');
    expect(view.state.selection.main).toMatchObject({ from: 3, to: 5 });
    await convertChinese(view, 't2s');
    expect(view.state.doc.toString()).toBe('汉字 汉字');
  });

  it.each<[string, () => EditorView, (v: EditorView) => void, string]>([
    ['a read-only file', () => viewOf('汉字', 0, 0, true), () => {}, '汉字'],
    ['a document typed into while the dictionary loads', () => viewOf('汉字'), (v) => v.dispatch({ changes: { from: 2, insert: '们' } }), '汉字们'],
  ])('leaves %s as it is', async (_what, make, meanwhile, expected) => {
    const view = make();
    const done = convertChinese(view, 's2t');
    meanwhile(view);
    await done;
    expect(view.state.doc.toString()).toBe(expected);
  });

  it('does nothing without a view or when the converter does not load', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await convertChinese(null, 's2t');
    const view = viewOf('汉字');
    await convertChinese(view, 's2t', { loadChinese: unloadable });
    expect(view.state.doc.toString()).toBe('汉字');
    expect(warn).toHaveBeenCalledWith('[editor] Chinese conversion failed:', expect.any(Error));
  });
});

describe('copying', { timeout: 30000 }, () => {
  it('copies the pinyin of the selection, and nothing at all for an empty selection', async () => {
    const { writes, clipboard } = recorder();
    await copyPinyin(viewOf('说中文', 1, 3), { clipboard });
    await copyPinyin(viewOf('说中文', 2), { clipboard });
    expect(writes).toEqual([{ text: 'zhōng wén' }]);
    expect(viewOf('说中文', 1, 3).state.doc.toString()).toBe('说中文');
  });

  it('copies rich text as HTML with the Markdown source, not its plain form, as the text flavour', async () => {
    const { writes, clipboard } = recorder();
    await copyRichText(viewOf('# T\n**b**'), { clipboard });
    await copyRichText(viewOf('# T\n**b**', 4, 9), { clipboard });
    expect(writes).toEqual([
      { html: '<h1>T</h1>\n<p><strong>b</strong></p>', text: '# T\n**b**' },
      { html: '<p><strong>b</strong></p>', text: '**b**' },
    ]);
  });

  it('falls back to the source as plain text when the rich write fails, but not when the converter did not load', async () => {
    const failing = recorder(true);
    await copyRichText(viewOf('**b**'), { clipboard: failing.clipboard });
    expect(failing.writes).toEqual([{ text: '**b**' }]);
    const unloaded = recorder();
    await copyRichText(viewOf('**b**'), { clipboard: unloaded.clipboard, loadCopy: unloadable });
    await copyPlainText(viewOf('**b**'), { clipboard: unloaded.clipboard, loadCopy: unloadable });
    expect(unloaded.writes).toEqual([]);
  });

  it('copies the plain form of the selection or the document', async () => {
    const { writes, clipboard } = recorder();
    await copyPlainText(viewOf('## Title\n- [site](u)'), { clipboard });
    await copyPlainText(viewOf('## Title\n- [site](u)', 9, 20), { clipboard });
    expect(writes).toEqual([{ text: 'Title\nsite' }, { text: 'site' }]);
  });

  it('keeps a clipboard refusal from the user', async () => {
    const refusing: ClipboardWriter = {
      writeText: () => Promise.reject(new Error('NotAllowedError')),
      writeRich: () => Promise.reject(new Error('NotAllowedError')),
    };
    await expect(copyPinyin(viewOf('中文', 0, 2), { clipboard: refusing })).resolves.toBeUndefined();
    await expect(copyPlainText(viewOf('x'), { clipboard: refusing })).resolves.toBeUndefined();
    await expect(copyRichText(viewOf('x'), { clipboard: refusing })).resolves.toBeUndefined();
  });
});
