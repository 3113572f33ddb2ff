import { EditorSelection, EditorState } from '@codemirror/state';
import { runScopeHandlers, type EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { composition, setComposing } from './composition';
import { alignmentOf, cellMarkup, parseTable, splitRow, tableField, tableGroup } from './tables';
import { blockStepKeys } from './blockKeys';
import { markdownSupport } from './extensions';
import { mountView, settled } from './testing';

let views: EditorView[] = [];
/** Tables are full of pipes, so the cursor goes where "^" stands. */
function editor(text: string): EditorView {
  const at = text.indexOf('^');
  const state = EditorState.create({
    doc: text.replace('^', ''),
    selection: EditorSelection.cursor(at),
    extensions: [markdownSupport(), composition, ...tableGroup],
  });
  const view = mountView(settled(state));
  views.push(view);
  return view;
}
afterEach(() => {
  for (const v of views) v.destroy();
  views = [];
});

const drawn = (view: EditorView) => view.dom.querySelector<HTMLTableElement>('.cm-quillory-rendered-table');
const cellsOf = (table: HTMLTableElement) => [...table.rows].map((r) => [...r.cells].map((c) => c.innerHTML));

describe('parsing', () => {
  it.each([
    ['outer pipes', '| a | b |', ['a', 'b']],
    ['no outer pipes', 'a | b', ['a', 'b']],
    ['an escaped pipe still splits, the backslash kept', '| a \\| b | c |', ['a \\', 'b', 'c']],
    ['empty cells', '|  |  |', ['', '']],
  ])('row: %s', (_what, line, cells) => expect(splitRow(line)).toEqual(cells));

  it.each([
    [':---:', 'center'],
    ['---:', 'right'],
    [':---', 'left'],
    ['---', 'default'],
    [': - :', 'center'],
  ] as const)('alignment %s is %s', (cell, alignment) => expect(alignmentOf(cell)).toBe(alignment));

  it.each([
    ['a header and alignment row only: an empty body', '| a | b |\n|---|---|', { headers: ['a', 'b'], alignments: ['default', 'default'], rows: [] }],
    ['blank lines dropped', '| a |\n\n|:-:|\n| 1 |\n   \n| 2 |', { headers: ['a'], alignments: ['center'], rows: [['1'], ['2']] }],
  ])('%s', (_what, text, table) => expect(parseTable(text)).toEqual(table));

  it.each([
    ['one line', '| a |'],
    ['a bad alignment cell', '| a | b |\n| --- | x |'],
    ['colons without dashes', '| a |\n| :: |'],
  ])('no table: %s', (_what, text) => expect(parseTable(text)).toBeNull());

  it.each([
    ['bold, emphasis, strike and code', '**b** *i* ~~s~~ `c`', '<strong>b</strong> <em>i</em> <del>s</del> <code class="cm-quillory-table-code">c</code>'],
    ['markup characters are escaped first', 'a < b & "c" > d', 'a &lt; b &amp; "c" &gt; d'.replace('"c"', '&quot;c&quot;')],
    ['a link stays as its source', '[x](https://e.org)', '[x](https://e.org)'],
    ['a tag does not become one', '<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
  ])('cell markup: %s', (_what, text, html) => expect(cellMarkup(text)).toBe(html));
});

describe('on a real view', () => {
  const TABLE = '| L | C | R | D |\n|:--|:-:|--:|---|\n| 1 | **2** |\n| a | b | c | d | e |';

  it('draws the table outside the cursor, with alignments and padded or cut rows', () => {
    const view = editor(`intro^\n\n${TABLE}\n\nafter`);
    const table = drawn(view)!;
    expect(table).not.toBeNull();
    expect(cellsOf(table)).toEqual([
      ['L', 'C', 'R', 'D'],
      ['1', '<strong>2</strong>', '', ''],
      ['a', 'b', 'c', 'd'],
    ]);
    expect([...table.rows[1].cells].map((c) => c.style.textAlign)).toEqual(['left', 'center', 'right', '']);
    expect([...table.rows[0].cells].map((c) => c.tagName)).toEqual(['TH', 'TH', 'TH', 'TH']);
  });

  it('shows the source with tinted lines and a faded alignment row while a head is inside, and draws again after', () => {
    const view = editor(`intro^\n\n${TABLE}\n\nafter`);
    const inTable = view.state.doc.toString().indexOf('| 1 |');
    view.dispatch({ selection: EditorSelection.cursor(inTable), userEvent: 'select' });
    expect(drawn(view)).toBeNull();
    expect(view.dom.querySelectorAll('.cm-quillory-table-line')).toHaveLength(4);
    expect(view.dom.querySelector('.cm-quillory-table-separator')?.textContent).toBe('|:--|:-:|--:|---|');
    view.dispatch({ selection: EditorSelection.cursor(view.state.doc.length), userEvent: 'select' });
    expect(drawn(view)).not.toBeNull();
    expect(view.dom.querySelector('.cm-quillory-table-line')).toBeNull();
  });

  it.each([
    ['down from the line above lands on its first line', `intro^\n${TABLE}\nafter`, 'ArrowDown', 2],
    ['up from the line below lands on its last line', `intro\n${TABLE}\n^\nafter`, 'ArrowUp', 5],
  ])('the arrow keys step into a drawn table: %s', (_what, text, key, line) => {
    const state = EditorState.create({
      doc: text.replace('^', ''),
      selection: EditorSelection.cursor(text.indexOf('^')),
      extensions: [markdownSupport(), composition, ...tableGroup, blockStepKeys([tableField])],
    });
    const view = mountView(settled(state));
    views.push(view);
    expect(drawn(view)).not.toBeNull();
    expect(runScopeHandlers(view, new KeyboardEvent('keydown', { key }), 'editor')).toBe(true);
    expect(view.state.doc.lineAt(view.state.selection.main.head).number).toBe(line);
    expect(drawn(view)).toBeNull();
  });

  it('a head at the very end of the table reveals it', () => {
    const view = editor(`${TABLE}^\n\nafter`);
    expect(drawn(view)).toBeNull();
  });

  it('keeps the drawn table still while an input method composes', () => {
    const view = editor(`intro^\n\n${TABLE}\n\nafter`);
    view.dispatch({ effects: setComposing.of(true) });
    const inTable = view.state.doc.toString().indexOf('| 1 |');
    view.dispatch({ selection: EditorSelection.cursor(inTable), userEvent: 'select' });
    expect(drawn(view)).not.toBeNull();
    view.dispatch({ effects: setComposing.of(false) });
    view.dispatch({ selection: EditorSelection.cursor(inTable + 1), userEvent: 'select' });
    expect(drawn(view)).toBeNull();
  });
});
