import { getIndentUnit, highlightingFor, syntaxTree } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import { searchPanelOpen } from '@codemirror/search';
import { EditorSelection, EditorState } from '@codemirror/state';
import { undoDepth } from '@codemirror/commands';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { builtinThemes } from '../themes/builtin';
import { codeLanguageFor } from './codeLanguages';
import { buildEditorExtensions, createEditorState, editorMode, toggleSearch, type EditorModeOptions } from './extensions';
import { extractHeadings } from './headings';
import { coveredLineStarts } from './selectedLine';
import { slashMenuState } from './slashMenu';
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

  it.each<[string, EditorModeOptions, boolean]>([
    ['full', {}, true],
    ['wysiwyg off', { wysiwyg: false }, false],
    ['tall document', { tallDoc: true }, false],
  ])('%s: pictures and tables drawn as blocks: %s', async (_what, options, drawn) => {
    const view = viewWith(options, '![a](https://e.org/a.png)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nend\n');
    if (drawn) {
      await vi.waitFor(() => expect(view.dom.querySelector('.cm-quillory-rendered-table')).not.toBeNull(), { timeout: 10000 });
      expect(view.dom.querySelector('.cm-quillory-image-widget')).not.toBeNull();
    } else {
      expect(view.dom.querySelector('.cm-quillory-rendered-table')).toBeNull();
      expect(view.dom.querySelector('.cm-quillory-image-widget')).toBeNull();
    }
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

  it.each<[string, EditorModeOptions, boolean]>([
    ['full', {}, true],
    ['tall document', { tallDoc: true, wysiwyg: true }, true],
    ['no rendering', { wysiwyg: false }, true],
    ['large file', { largeFile: true }, false],
    ['read-only', { readOnly: true }, false],
  ])('the %s set carries the slash menu: %s', (_what, options, carried) => {
    const state = createEditorState('', buildEditorExtensions(options));
    expect(state.field(slashMenuState, false) !== undefined).toBe(carried);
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

// WCAG contrast of two "#rgb" / "#rrggbb" colours.
function contrast(a: string, b: string): number {
  const lum = (hex: string) => {
    const d = hex.length === 4 ? [...hex.slice(1)].map((c) => c + c) : [hex.slice(1, 3), hex.slice(3, 5), hex.slice(5, 7)];
    const [r, g, bl] = d.map((h) => {
      const c = parseInt(h, 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe('code colours on every theme', () => {
  const codeTags = [
    tags.keyword, tags.atom, tags.bool, tags.number, tags.string, tags.special(tags.string), tags.regexp, tags.escape,
    tags.comment, tags.meta, tags.operator, tags.variableName, tags.definition(tags.variableName),
    tags.function(tags.variableName), tags.local(tags.variableName), tags.propertyName, tags.definition(tags.propertyName),
    tags.typeName, tags.className, tags.namespace, tags.labelName, tags.macroName, tags.invalid,
  ];
  // The colour each class of the editor's highlight styles gives, from their style rules.
  function colours(state: EditorState): Map<string, string> {
    const out = new Map<string, string>();
    for (const module of state.facet(EditorView.styleModule)) {
      for (const m of module.getRules().matchAll(/\.([^\s{.,]+)\s*\{[^}]*?color:\s*(#[0-9a-f]{3,6})/gi)) out.set(m[1], m[2]);
    }
    return out;
  }

  // On a dark ground the light palette falls to about 1.5:1; the dark one stays above 2.5:1
  // (its comment grey is the faintest, at 2.8:1 on Nord).
  it.each(builtinThemes.map((theme) => [theme.name, theme] as const))('fenced code is readable on %s', (_n, theme) => {
    const state = createEditorState('', buildEditorExtensions({ dark: theme.dark }));
    const byClass = colours(state);
    const ground = theme.vars['--quillory-code-bg'];
    const seen = codeTags.flatMap((tag) => {
      const colour = (highlightingFor(state, [tag]) ?? '').split(' ').map((c) => byClass.get(c)).find(Boolean);
      return colour ? [[String(tag), colour, Math.round(contrast(colour, ground) * 10) / 10] as const] : [];
    });
    expect(seen.length).toBeGreaterThan(10);
    expect(seen.filter(([, , ratio]) => ratio < 2.5)).toEqual([]);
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
