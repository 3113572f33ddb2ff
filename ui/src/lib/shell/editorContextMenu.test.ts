// The editor's context menu on a real CodeMirror view: which items show, and what each
// does to the text, the selection and the clipboard.
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { EditorContextMenu, menuEntries, type MenuAction, type TextClipboard } from './editorContextMenu.svelte';

class FakeClipboard implements TextClipboard {
  constructor(
    public text = '',
    public failing = false,
  ) {}
  async readText(): Promise<string> {
    if (this.failing) throw new Error('denied');
    return this.text;
  }
  async writeText(text: string): Promise<void> {
    if (this.failing) throw new Error('denied');
    this.text = text;
  }
}

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));

function setup(doc: string, anchor: number, head = anchor, clipboard = new FakeClipboard(), withView = true) {
  const view = new EditorView({ state: EditorState.create({ doc, selection: { anchor, head } }), parent: document.body });
  views.push(view);
  const commands: string[] = [];
  const menu = new EditorContextMenu({
    activeView: () => (withView ? view : null),
    clipboard: () => clipboard,
    runCommand: (id) => commands.push(`${id} on ${view.state.selection.main.from}-${view.state.selection.main.to}`),
  });
  menu.openAt(10, 20);
  return { view, menu, clipboard, commands };
}

const labels = (hasSelection: boolean) => menuEntries(hasSelection).map((e) => (e === 'separator' ? '-' : e.labelKey));

describe('editor context menu', () => {
  it('offers the selection items only with a selection', () => {
    expect(labels(true)).toEqual([
      'editor.menu.cut',
      'editor.menu.copy',
      '-',
      'command.copyRichText',
      'command.copyPlainText',
      '-',
      'editor.menu.paste',
      '-',
      'editor.menu.selectAll',
    ]);
    expect(labels(false)).toEqual(['editor.menu.paste', '-', 'editor.menu.selectAll']);
  });

  it('remembers the point and the selection of the right-click, and stays shut without a view', () => {
    expect(setup('hello world', 6, 11).menu.state).toEqual({ x: 10, y: 20, hasSelection: true, from: 6, to: 11 });
    expect(setup('hello', 2).menu.state).toEqual({ x: 10, y: 20, hasSelection: false, from: 2, to: 2 });
    expect(setup('hello', 0, 5, new FakeClipboard(), false).menu.state).toBeNull();
  });

  it.each<{ what: string; action: MenuAction; sel: [number, number]; clip?: string; failing?: boolean; doc: string; caret: [number, number]; clipAfter: string }>([
    { what: 'cut moves the text to the clipboard', action: 'cut', sel: [6, 11], doc: 'hello ', caret: [6, 6], clipAfter: 'world' },
    { what: 'cut still deletes when the clipboard fails', action: 'cut', sel: [0, 6], failing: true, doc: 'world', caret: [0, 0], clipAfter: '' },
    { what: 'copy leaves the text', action: 'copy', sel: [0, 5], doc: 'hello world', caret: [0, 5], clipAfter: 'hello' },
    { what: 'paste replaces the selection', action: 'paste', sel: [6, 11], clip: 'there', doc: 'hello there', caret: [11, 11], clipAfter: 'there' },
    { what: 'paste at the caret', action: 'paste', sel: [5, 5], clip: ',', doc: 'hello, world', caret: [6, 6], clipAfter: ',' },
    { what: 'an empty clipboard pastes nothing', action: 'paste', sel: [5, 5], clip: '', doc: 'hello world', caret: [5, 5], clipAfter: '' },
    { what: 'a failing clipboard pastes nothing', action: 'paste', sel: [0, 5], clip: 'x', failing: true, doc: 'hello world', caret: [0, 5], clipAfter: 'x' },
    { what: 'select all', action: 'select-all', sel: [3, 3], doc: 'hello world', caret: [0, 11], clipAfter: '' },
  ])('$what', async ({ action, sel, clip = '', failing = false, doc, caret, clipAfter }) => {
    const { view, menu, clipboard } = setup('hello world', sel[0], sel[1], new FakeClipboard(clip, failing));
    await menu.run(action);
    expect(view.state.doc.toString()).toBe(doc);
    expect([view.state.selection.main.from, view.state.selection.main.to]).toEqual(caret);
    expect(clipboard.text).toBe(clipAfter);
    expect(menu.state).toBeNull();
  });

  it('runs a copy command on the right-click selection, even after the selection moved', async () => {
    const { view, menu, commands } = setup('hello world', 0, 5);
    view.dispatch({ selection: { anchor: 8 } });
    await menu.run('copy-rich-text');
    expect(commands).toEqual(['copy-rich-text on 0-5']);
    expect(menu.state).toBeNull();
  });

  it('uses the remembered range, not the current selection, and clamps it to a shorter text', async () => {
    const { view, menu, clipboard } = setup('hello world', 6, 11);
    view.dispatch({ changes: { from: 8, to: 11 }, selection: { anchor: 0 } });
    await menu.run('copy');
    expect(clipboard.text).toBe('wo');
  });
});
