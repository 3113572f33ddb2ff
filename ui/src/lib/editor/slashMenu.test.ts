// The slash menu on a real view of the full editor: when typing opens it, what the query
// keeps, the keys, what an item inserts and where the caret lands, and where the box goes.
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { buildEditorExtensions, createEditorState } from './extensions';
import { filterSlashItems, setSlashMenuLabels } from './slashItems';
import { placeSlashMenu, slashMenuOf } from './slashMenu';

// jsdom lays nothing out; the view measures text ranges when it scrolls the caret into view.
Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const views: EditorView[] = [];
afterEach(() => {
  views.splice(0).forEach((v) => v.destroy());
  setSlashMenuLabels(new Map());
  document.body.innerHTML = '';
});

/** A full editor holding `text`, with the caret at "|" (else at the end). */
function editor(text = ''): EditorView {
  const at = text.indexOf('|');
  const doc = at >= 0 ? text.slice(0, at) + text.slice(at + 1) : text;
  const state = createEditorState(doc, buildEditorExtensions({}));
  const parent = document.createElement('div');
  document.body.append(parent);
  const view = new EditorView({ state: state.update({ selection: EditorSelection.cursor(at >= 0 ? at : doc.length) }).state, parent });
  views.push(view);
  return view;
}

/** Types as the keyboard does: each character is offered to the input handlers first. */
function type(view: EditorView, text: string): void {
  for (const ch of text) {
    const { from, to } = view.state.selection.main;
    const handled = view.state.facet(EditorView.inputHandler).some((h) => h(view, from, to, ch, () => view.state.update({ changes: { from, to, insert: ch } })));
    if (!handled) view.dispatch({ changes: { from, to, insert: ch }, selection: { anchor: from + ch.length }, userEvent: 'input.type' });
  }
}

function press(view: EditorView, key: string): void {
  view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

const withCaret = (view: EditorView) => {
  const doc = view.state.doc.toString();
  const head = view.state.selection.main.head;
  return doc.slice(0, head) + '|' + doc.slice(head);
};
const menuBox = () => document.querySelector<HTMLElement>('.cm-slash-menu');
const shownLabels = () => [...document.querySelectorAll('.cm-slash-menu-label')].map((e) => e.textContent);
const selectedLabel = () => document.querySelector('.cm-slash-menu-item-selected .cm-slash-menu-label')?.textContent;

describe('opening', () => {
  it.each<[string, string, string, boolean]>([
    ['on an empty line', '|', '/|', true],
    ['after leading blanks', '   |', '   /|', true],
    ['on a blank line after text', 'text\n|', 'text\n/|', true],
    ['a full-width slash, typed as an ASCII one', '|', '/|', true],
    ['not after text on the line', 'text |', 'text /|', false],
  ])('%s', (what, before, after, opens) => {
    const view = editor(before);
    type(view, what.startsWith('a full-width') ? '／' : '/');
    expect(withCaret(view)).toBe(after);
    expect(slashMenuOf(view.state) !== null).toBe(opens);
    expect(menuBox() !== null).toBe(opens);
  });

  it('opens for a slash that bypassed the input handler (composition), which stays full-width until an item replaces it', async () => {
    const view = editor('intro\n|');
    view.dispatch({ changes: { from: 6, insert: '／' }, selection: { anchor: 7 }, userEvent: 'input.type.compose' });
    expect(slashMenuOf(view.state)).toBeNull();
    await Promise.resolve();
    expect(slashMenuOf(view.state)).toMatchObject({ pos: 6, lineStart: 6 });
    type(view, 'quo');
    expect(shownLabels()).toEqual(['Quote']);
    press(view, 'Enter');
    expect(withCaret(view)).toBe('intro\n> |');
  });
});

describe('filtering', () => {
  it.each<[string, string[]]>([
    ['', ['heading1', 'heading2', 'heading3', 'bulletList', 'numberedList', 'taskList', 'codeBlock', 'quote', 'divider', 'image', 'table', 'math', 'callout']],
    ['tab', ['table']],
    ['TAB', ['table']],
    ['head', ['heading1', 'heading2', 'heading3']],
    ['列表', ['bulletList', 'numberedList']],
    ['标题', ['heading1', 'heading2', 'heading3']],
    ['公式', ['math']],
    ['list', ['bulletList', 'numberedList', 'taskList']],
    ['xyz', []],
  ])('%j keeps %j', (query, ids) => {
    expect(filterSlashItems(query).map((i) => i.id)).toEqual(ids);
  });

  it('matches the translated texts the menu shows', () => {
    setSlashMenuLabels({ table: { label: '表格', description: '插入表格' } });
    expect(filterSlashItems('插入').map((i) => i.id)).toEqual(['table']);
    const view = editor();
    type(view, '/');
    expect(shownLabels()[10]).toBe('表格');
  });

  it('narrows the shown list as the query grows, and says when nothing is left', () => {
    const view = editor();
    type(view, '/');
    expect(shownLabels()).toHaveLength(13);
    expect(selectedLabel()).toBe('Heading 1');
    type(view, 'tab');
    expect(shownLabels()).toEqual(['Table']);
    type(view, 'x');
    expect(shownLabels()).toEqual([]);
    expect(document.querySelector('.cm-slash-menu-empty')?.textContent).toBe('No results');
  });
});

describe('keys', () => {
  it('wraps the arrows at both ends', () => {
    const view = editor();
    type(view, '/');
    press(view, 'ArrowUp');
    expect(selectedLabel()).toBe('Callout');
    press(view, 'ArrowDown');
    expect(selectedLabel()).toBe('Heading 1');
    press(view, 'ArrowDown');
    expect(selectedLabel()).toBe('Heading 2');
    expect(document.querySelector('[aria-selected="true"] .cm-slash-menu-label')?.textContent).toBe('Heading 2');
  });

  it.each<[string, string, string[], string]>([
    ['Enter inserts the selected item', 'tab', ['Enter'], '| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n| | |  |  |'],
    ['Tab inserts the selected item', '', ['ArrowDown', 'Tab'], '## |'],
    ['Enter with no results goes to the editor, and the menu closes off its line', 'xyz', ['Enter'], '/xyz\n|'],
    ['Escape closes and keeps the text', 'ta', ['Escape'], '/ta|'],
    ['Backspace right after the slash closes and deletes it', '', ['Backspace'], '|'],
    ['Backspace inside the query only deletes', 'ta', ['Backspace'], '/t|'],
  ])('%s', (what, query, keys, after) => {
    const view = editor();
    type(view, '/' + query);
    for (const k of keys) press(view, k);
    expect(withCaret(view)).toBe(after);
    const open = what.startsWith('Backspace inside');
    expect(slashMenuOf(view.state) !== null).toBe(open);
    expect(menuBox() !== null).toBe(open);
  });
});

describe('inserting', () => {
  it.each<[string, string, string, string]>([
    ['table puts the caret in the first body cell', '|', 'table', '| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n| | |  |  |'],
    ['code block puts the caret between the fences', '|', 'code', '```\n|\n```'],
    ['divider puts the caret on the next line', 'a\n|', 'divider', 'a\n---\n|'],
    ['heading keeps the leading blanks', '  |', 'h1', '  # |'],
    ['callout', '|', 'callout', '> [!NOTE]\n> |'],
    ['image puts the caret in the alt text', '|', 'image', '![|]()'],
    ['math', '|', 'math', '$$\n|\n$$'],
  ])('%s', (_what, before, query, after) => {
    const view = editor(before);
    type(view, '/' + query);
    press(view, 'Enter');
    expect(withCaret(view)).toBe(after);
  });

  it('a press on an item inserts it and keeps the default from moving the focus', () => {
    const view = editor();
    type(view, '/');
    const row = [...document.querySelectorAll<HTMLElement>('.cm-slash-menu-item')][3];
    row.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
    expect(selectedLabel()).toBe('Bullet List');
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    row.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    expect(withCaret(view)).toBe('- |');
    expect(menuBox()).toBeNull();
  });
});

describe('closing', () => {
  it.each<[string, (view: EditorView) => void]>([
    ['the caret leaves the line', (v) => v.dispatch({ selection: { anchor: 0 } })],
    ['the caret goes before the slash', (v) => v.dispatch({ selection: { anchor: 7 } })],
    ['text is typed before the slash', (v) => v.dispatch({ changes: { from: 7, insert: 'x' } })],
    ['text is typed right at the slash', (v) => v.dispatch({ changes: { from: 8, insert: 'x' } })],
    ['the slash is deleted', (v) => v.dispatch({ changes: { from: 8, to: 9 } })],
  ])('when %s', (_what, act) => {
    const view = editor('intro\n  |');
    type(view, '/ta');
    act(view);
    expect(slashMenuOf(view.state)).toBeNull();
    expect(menuBox()).toBeNull();
  });

  it('when the view goes', () => {
    const view = editor();
    type(view, '/');
    view.destroy();
    expect(menuBox()).toBeNull();
  });
});

describe('placement', () => {
  const viewport = { width: 1000, height: 800 };
  const menu = { width: 280, height: 320 };
  it.each<[string, { top: number; bottom: number; left: number }, { width: number; height: number }, { top: number; left: number }]>([
    ['below the slash when it fits', { top: 100, bottom: 120, left: 50 }, menu, { top: 126, left: 50 }],
    ['above it near the bottom of the window', { top: 700, bottom: 720, left: 50 }, menu, { top: 374, left: 50 }],
    ['moved left to end 8 pixels from the right edge', { top: 100, bottom: 120, left: 900 }, menu, { top: 126, left: 712 }],
    ['at least 8 from the left edge', { top: 100, bottom: 120, left: 2 }, menu, { top: 126, left: 8 }],
    ['a menu with no height yet counts as 320 high', { top: 700, bottom: 720, left: 50 }, { width: 0, height: 0 }, { top: 374, left: 50 }],
    ['neither side fits, more room above: as high as 8 allows', { top: 500, bottom: 520, left: 50 }, { width: 280, height: 600 }, { top: 8, left: 50 }],
    ['neither side fits, more room below: below, kept inside the window', { top: 200, bottom: 220, left: 50 }, { width: 280, height: 600 }, { top: 192, left: 50 }],
  ])('%s', (_what, at, size, expected) => {
    expect(placeSlashMenu(at, size, viewport)).toEqual(expected);
  });
});
