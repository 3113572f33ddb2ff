import { getIndentUnit, highlightingFor, syntaxTree } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import { searchPanelOpen } from '@codemirror/search';
import { EditorSelection, EditorState } from '@codemirror/state';
import { undoDepth } from '@codemirror/commands';
import { runScopeHandlers, type EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { codeLanguageFor } from './codeLanguages';
import { buildEditorExtensions, createEditorState, editorMode, toggleSearch, type EditorModeOptions } from './extensions';
import { extractHeadings } from './headings';
import { coveredLineStarts } from './selectedLine';
import { zenDimRanges } from './zen';
import { mdState, mountView } from './testing';

let views: EditorView[] = [];
afterEach(() => {
  for (const v of views) v.destroy();
  views = [];
});

function viewWith(options: EditorModeOptions, doc = '# T\n\n**b** x\n'): EditorView {
  const state = createEditorState(doc, buildEditorExtensions(options));
  const view = mountView(state.update({ selection: EditorSelection.cursor(state.doc.length) }).state);
  views.push(view);
  return view;
}

describe('set selection', () => {
  it.each<[string, EditorModeOptions, ReturnType<typeof editorMode>]>([
    ['empty options: full with rendering', {}, { set: 'full', rendering: true }],
    ['read-only outranks large', { readOnly: true, largeFile: true }, { set: 'readOnly', rendering: false }],
    ['large file', { largeFile: true }, { set: 'largeFile', rendering: false }],
    ['tall document never renders', { tallDoc: true, wysiwyg: true }, { set: 'full', rendering: false }],
    ['only an explicit false stops rendering', { wysiwyg: false }, { set: 'full', rendering: false }],
  ])('%s', (_n, options, expected) => {
    expect(editorMode(options)).toEqual(expected);
  });
});

describe('the sets on real views', () => {
  it('read-only: not editable, no parser, no history', () => {
    const view = viewWith({ readOnly: true, largeFile: true });
    expect(view.state.readOnly).toBe(true);
    expect(view.contentDOM.getAttribute('contenteditable')).toBe('false');
    expect(syntaxTree(view.state).length).toBe(0);
    view.dispatch({ changes: { from: 0, insert: 'x' } });
    expect(undoDepth(view.state)).toBe(0);
    expect(view.contentDOM.classList).toContain('cm-lineWrapping');
  });

  it('large file: editable with history, but no parser, wrapping or preview', () => {
    const view = viewWith({ largeFile: true });
    expect(view.state.readOnly).toBe(false);
    expect(syntaxTree(view.state).length).toBe(0);
    view.dispatch({ changes: { from: 0, insert: 'x' } });
    expect(undoDepth(view.state)).toBe(1);
    expect(view.contentDOM.classList).not.toContain('cm-lineWrapping');
    expect(view.dom.querySelector('.cm-quillory-bold')).toBeNull();
    expect(view.dom.querySelector('.cm-lineNumbers')).not.toBeNull();
  });

  it('full: parses, wraps and renders the preview', async () => {
    const view = viewWith({});
    expect(view.contentDOM.classList).toContain('cm-lineWrapping');
    // On a loaded machine the first parse may finish in a later slice.
    await vi.waitFor(() => expect(view.dom.querySelector('.cm-quillory-bold')).not.toBeNull(), { timeout: 10000 });
    expect(syntaxTree(view.state).length).toBeGreaterThan(0);
  });

  it('tall document: parses but neither wraps nor renders', () => {
    const view = viewWith({ tallDoc: true, wysiwyg: true });
    expect(syntaxTree(view.state).length).toBeGreaterThan(0);
    expect(view.contentDOM.classList).not.toContain('cm-lineWrapping');
    expect(view.dom.querySelector('.cm-quillory-bold')).toBeNull();
  });

  it.each<[EditorModeOptions['indentStyle'], number, string]>([
    [undefined, 4, '    '],
    ['tab', 4, '\t'],
    [2, 2, '  '],
    [8, 8, '        '],
    [0, 4, '    '],
  ])('indentStyle %s gives tab size %i', (indentStyle, tabSize, unit) => {
    const state = createEditorState('', buildEditorExtensions({ indentStyle }));
    expect(state.tabSize).toBe(tabSize);
    expect(getIndentUnit(state)).toBe(unit === '\t' ? 4 : unit.length);
    expect(state.facet(EditorState.tabSize)).toBe(tabSize);
  });

  // The window runs italic, go to line, move file and AI talk on these keys; had the
  // editor acted on them first, Ctrl+I would select the paragraph and italicise all of it.
  it.each<[string, EditorModeOptions]>([
    ['full', {}],
    ['large file', { largeFile: true }],
    ['read-only', { readOnly: true }],
  ])('the %s editor leaves the window\'s shortcut keys alone and keeps its own', (_set, options) => {
    const view = viewWith(options);
    const handles = (init: KeyboardEventInit) => runScopeHandlers(view, new KeyboardEvent('keydown', init), 'editor');
    for (const key of ['i', 'g', 'm', 'L']) {
      const init = { key, ctrlKey: true, shiftKey: key === 'L' };
      expect(handles(init), `Ctrl+${key}`).toBe(false);
    }
    expect(view.state.selection.main.empty).toBe(true);
    expect(handles({ key: 'f', ctrlKey: true })).toBe(true);
    expect(handles({ key: 'F3' })).toBe(true);
  });

  it('Mod-f opens and then closes the search panel', () => {
    const view = viewWith({});
    toggleSearch(view);
    expect(searchPanelOpen(view.state)).toBe(true);
    toggleSearch(view);
    expect(searchPanelOpen(view.state)).toBe(false);
  });
});

describe('extractHeadings', () => {
  it('lists ATX headings with closing marks kept, skipping empty and setext ones', () => {
    const state = mdState('# A\n\n## B ##\n\n#\n\nC\n===\n');
    expect(extractHeadings(state)).toEqual([
      { level: 1, text: 'A', from: 0 },
      { level: 2, text: 'B ##', from: 5 },
    ]);
  });

  it('reads a heading inside a quote without its quote sign', () => {
    expect(extractHeadings(mdState('> ### Q'))).toEqual([{ level: 3, text: 'Q', from: 2 }]);
  });
});

describe('fenced-code languages', () => {
  it.each([
    ['ts', 'TypeScript'],
    ['C++', 'C++'],
    ['Py', 'Python'],
    ['golang', 'Go'],
    ['svg', 'XML'],
    ['js title="a.js"', 'JavaScript'],
    ['yml', 'YAML'],
    ['kotlin', null],
    ['', null],
  ])('%s → %s', (info, name) => {
    const found = codeLanguageFor(info);
    expect(found && 'name' in found ? found.name : null).toBe(name);
  });
});

describe('highlighting', () => {
  it('colours code tokens beside the heading style, and headings by the heading style alone', () => {
    const state = createEditorState('', buildEditorExtensions({}));
    expect(highlightingFor(state, [tags.keyword])).toBeTruthy();
    expect(highlightingFor(state, [tags.heading1])?.split(' ')).toHaveLength(1);
  });
});

describe('selected lines', () => {
  it.each([
    ['a whole line and a half', 'one\ntwo\nthree', [[0, 6]], [0]],
    ['an empty line inside', 'one\n\nthree', [[2, 8]], [4]],
    ['an empty selection covers nothing', 'one\ntwo', [[1, 1]], []],
    ['two ranges, each line once', 'one\ntwo', [[0, 7], [4, 7]], [0, 4]],
  ])('%s', (_n, doc, ranges, starts) => {
    const state = EditorState.create({
      doc,
      extensions: EditorState.allowMultipleSelections.of(true),
      selection: EditorSelection.create(ranges.map(([a, h]) => EditorSelection.range(a, h))),
    });
    expect(coveredLineStarts(state)).toEqual(starts);
  });
});

describe('zen dimming', () => {
  it('dims every visible line but the caret’s', () => {
    const view = mountView(EditorState.create({ doc: 'a\nb\nc', selection: EditorSelection.cursor(2) }));
    views.push(view);
    const dimmed: number[] = [];
    zenDimRanges(view).between(0, view.state.doc.length, (from) => void dimmed.push(view.state.doc.lineAt(from).number));
    expect(dimmed).toEqual([1, 3]);
  });
});
