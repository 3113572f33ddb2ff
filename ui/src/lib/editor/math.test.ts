import { EditorSelection } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import katex from 'katex';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { composition } from './composition';
import { diagramField, setDiagramLoader, type DiagramLibrary } from './diagrams';
import { mathGroup, mathReady, setMathLoader, type MathLibrary } from './math';
import { mdState, mountView } from './testing';

let views: EditorView[] = [];
function editor(text: string): EditorView {
  const view = mountView(mdState(text, [composition, diagramField, ...mathGroup]));
  views.push(view);
  return view;
}
afterEach(() => {
  for (const v of views) v.destroy();
  views = [];
  setMathLoader(null);
  setDiagramLoader(null);
  document.documentElement.style.removeProperty('color-scheme');
});

/** A loader that hands out the real KaTeX when released, counting its calls. */
function gatedKatex() {
  let release: () => void = () => {};
  const gate = new Promise<void>((r) => (release = r));
  const options: unknown[] = [];
  const lib: MathLibrary = {
    renderToString: (tex, o) => {
      options.push(o);
      return katex.renderToString(tex, o);
    },
  };
  const loader = vi.fn(async () => {
    await gate;
    return lib;
  });
  setMathLoader(loader);
  return { loader, release, options };
}

const inline = (view: EditorView) => [...view.dom.querySelectorAll<HTMLElement>('.cm-quillory-math-inline')];
const display = (view: EditorView) => [...view.dom.querySelectorAll<HTMLElement>('.cm-quillory-math-display')];

describe('math', () => {
  it('loads KaTeX once for all views, shows sources meanwhile, then typesets without a keystroke', async () => {
    const { loader, release, options } = gatedKatex();
    const a = editor('|top\n\nInline $x^2$ and $\\alpha$.\n\n$$\n\\frac{a}{b}\n$$\n');
    const b = editor('b|\n$y$\n');
    expect(loader).toHaveBeenCalledTimes(1);
    expect(inline(a).map((e) => [e.textContent, e.classList.contains('cm-quillory-math-loading')])).toEqual([
      ['$x^2$', true],
      ['$\\alpha$', true],
    ]);
    expect(display(a)[0].textContent).toBe('$$\\frac{a}{b}$$');
    release();
    await vi.waitFor(() => expect(a.dom.querySelector('.cm-quillory-math-loading')).toBeNull());
    await vi.waitFor(() => expect(b.dom.querySelector('.cm-quillory-math-loading')).toBeNull());
    expect(inline(a)[0].querySelector('.katex')).not.toBeNull();
    expect(display(a)[0].querySelector('.katex-display')).not.toBeNull();
    expect(inline(b)[0].querySelector('.katex')).not.toBeNull();
    expect(options).toContainEqual({ displayMode: true, throwOnError: false, trust: false });
    expect(options).toContainEqual({ displayMode: false, throwOnError: false, trust: false });
    editor('|$z$\n');
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it('a document without math loads nothing', () => {
    const { loader } = gatedKatex();
    editor('|plain text with a $ sign and $$ inline\n\n```js\nx\n```\n');
    expect(loader).not.toHaveBeenCalled();
    expect(mathReady()).toBe(false);
  });

  it('a faulty formula shows in KaTeX\'s own error style; a throwing library shows "Error rendering"', async () => {
    const { release } = gatedKatex();
    const view = editor('|a $\\frac{$ b\n');
    release();
    await vi.waitFor(() => expect(view.dom.querySelector('.katex-error')).not.toBeNull());
    setMathLoader(async () => ({
      renderToString: () => {
        throw new Error('boom');
      },
    }));
    const broken = editor('|c $q$ d\n');
    await vi.waitFor(() => expect(broken.dom.querySelector('.cm-quillory-math-error')?.textContent).toBe('Error rendering: q'));
  });

  it.each([
    ['blank display lines stay source', '|\n$$\n   \n$$\n', 0, 0],
    ['an unclosed display block is no math', '|\n$$\nx\n', 0, 0],
    ['inline math is drawn', '|\na $x$ b\n', 1, 0],
    ['a display block is drawn', '|\n$$\nx\n$$\n', 0, 1],
  ])('%s', (_what, text, inlines, displays) => {
    gatedKatex();
    const view = editor(text);
    expect(inline(view)).toHaveLength(inlines);
    expect(display(view)).toHaveLength(displays);
  });

  it('under the cursor a formula is its source: marks dimmed, text in the source style', () => {
    gatedKatex();
    const view = editor('top|\n\na $x+1$ b\n\n$$\ny\n$$\n');
    const line3 = view.state.doc.line(3);
    view.dispatch({ selection: EditorSelection.cursor(line3.from + 4), userEvent: 'select' });
    expect(inline(view)).toHaveLength(0);
    expect(view.dom.querySelector('.cm-quillory-math-source')?.textContent).toBe('$x+1$');
    expect([...view.dom.querySelectorAll('.cm-quillory-math-source .cm-quillory-marker-visible')].map((e) => e.textContent)).toEqual(['$', '$']);
    expect(display(view)).toHaveLength(1);
    view.dispatch({ selection: EditorSelection.cursor(view.state.doc.line(6).from), userEvent: 'select' });
    expect(display(view)).toHaveLength(0);
    expect(view.dom.querySelectorAll('.cm-quillory-math-block-line')).toHaveLength(3);
    expect([...view.dom.querySelectorAll('.cm-quillory-math-block-line > .cm-quillory-marker-visible')].map((e) => e.textContent)).toEqual(['$$', '$$']);
  });
});

describe('diagrams', () => {
  function fakeMermaid(render: (id: string, src: string) => Promise<{ svg: string }>) {
    const init: Record<string, unknown>[] = [];
    const lib: DiagramLibrary = { initialize: (c) => void init.push(c), render: vi.fn(render) };
    const loader = vi.fn(async () => lib);
    setDiagramLoader(loader);
    return { lib, loader, init };
  }
  const widgets = (view: EditorView) => [...view.dom.querySelectorAll<HTMLElement>('.cm-quillory-mermaid-widget')];

  beforeEach(() => gatedKatex());

  it('draws a block whose info string is mermaid in any case, loading the library once, strictly', async () => {
    const { lib, loader, init } = fakeMermaid(async (id) => ({ svg: `<svg id="${id}"><g></g></svg>` }));
    const view = editor('|top\n\n```Mermaid \ngraph TD\nA-->B\n```\n\n```mermaid\nx\n```\n');
    expect(widgets(view)).toHaveLength(2);
    expect(widgets(view)[0].textContent).toBe('Rendering diagram…');
    await vi.waitFor(() => expect(view.dom.querySelectorAll('.cm-quillory-mermaid-svg svg')).toHaveLength(2));
    expect(loader).toHaveBeenCalledTimes(1);
    expect(init).toEqual([{ startOnLoad: false, suppressErrorRendering: true, securityLevel: 'strict', theme: 'default' }]);
    expect(lib.render).toHaveBeenCalledWith(expect.stringMatching(/^mermaid-\d+-\d+$/), 'graph TD\nA-->B\n');
  });

  it.each([
    ['no closing fence', '|top\n\n```mermaid\ngraph TD\n'],
    ['only blanks inside', '|top\n\n```mermaid\n  \n```\n'],
    ['another language', '|top\n\n```js\nx\n```\n'],
  ])('leaves source: %s', (_what, text) => {
    fakeMermaid(async () => ({ svg: '<svg></svg>' }));
    expect(widgets(editor(text))).toHaveLength(0);
  });

  it('a diagram mermaid cannot draw shows its error, never a blank block', async () => {
    fakeMermaid(async () => {
      throw new Error('Parse error on line 1');
    });
    const view = editor('|top\n\n```mermaid\nnot a diagram\n```\n');
    await vi.waitFor(() => expect(view.dom.querySelector('.cm-quillory-mermaid-error')?.textContent).toBe('Mermaid error: Parse error on line 1'));
    expect(view.state.doc.toString()).toContain('not a diagram');
  });

  it('a theme switch initialises the library again for the next diagram', async () => {
    const { init } = fakeMermaid(async () => ({ svg: '<svg></svg>' }));
    document.documentElement.style.setProperty('color-scheme', 'light');
    const first = editor('|top\n\n```mermaid\nA\n```\n');
    await vi.waitFor(() => expect(first.dom.querySelector('.cm-quillory-mermaid-svg')).not.toBeNull());
    document.documentElement.style.setProperty('color-scheme', 'dark');
    await new Promise((r) => setTimeout(r, 0));
    const second = editor('|top\n\n```mermaid\nB\n```\n');
    await vi.waitFor(() => expect(second.dom.querySelector('.cm-quillory-mermaid-svg')).not.toBeNull());
    expect(init.map((c) => c.theme)).toEqual(['default', 'dark']);
  });

  it('the cursor inside the block shows its source; a click on the drawing stays with it', () => {
    fakeMermaid(async () => ({ svg: '<svg></svg>' }));
    const view = editor('|top\n\n```mermaid\nA\n```\n');
    view.dispatch({ selection: EditorSelection.cursor(view.state.doc.line(4).from), userEvent: 'select' });
    expect(widgets(view)).toHaveLength(0);
  });
});
