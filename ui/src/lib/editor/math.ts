// Formulas typeset with KaTeX in place: inline between single dollars, display blocks between
// "$$" lines. KaTeX and its style sheet are fetched from the bundle only when a document first
// holds math; until then formulas show their source in a quiet loading style. A formula
// under a selection head turns back into its source.
import { syntaxTree } from '@codemirror/language';
import { StateEffect, StateField, type EditorState, type Range } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { scanBlocks, treeChanged, type RangeNode } from './blockScan';
import { isComposing } from './composition';
import { isRevealed, sortedHeads } from './reveal';

export interface MathLibrary {
  renderToString(tex: string, options: { displayMode: boolean; throwOnError: boolean; trust: boolean }): string;
}

export type MathLoader = () => Promise<MathLibrary>;

const bundledKatex: MathLoader = async () => {
  const [lib] = await Promise.all([import('katex'), import('katex/dist/katex.min.css')]);
  return lib.default;
};

let loadLibrary: MathLoader = bundledKatex;
let library: MathLibrary | null = null;
let loading: Promise<MathLibrary> | null = null;
const waitingViews = new Set<EditorView>();

/** Redraws a view's formulas once the library is there. */
export const mathLoaded = StateEffect.define<null>();

/** For tests: replaces the loader and forgets a loaded library. */
export function setMathLoader(loader: MathLoader | null): void {
  loadLibrary = loader ?? bundledKatex;
  library = null;
  loading = null;
  waitingViews.clear();
}

export function mathReady(): boolean {
  return library !== null;
}

/** Starts the one load of the library (later calls share it); the view, when given, is
 *  redrawn when it has arrived. */
export function requestMath(view?: EditorView): void {
  if (library) return;
  if (view) waitingViews.add(view);
  if (loading) return;
  loading = loadLibrary().then(
    (lib) => {
      library = lib;
      const views = [...waitingViews];
      waitingViews.clear();
      for (const v of views) {
        try {
          v.dispatch({ effects: mathLoaded.of(null) });
        } catch {
          // Destroyed in the meantime.
        }
      }
      return lib;
    },
    (e) => {
      loading = null;
      console.error('[editor] math library failed to load:', e);
      throw e;
    },
  );
  loading.catch(() => {});
}

/** The typeset formula, or its source in the loading style while the library is away. */
export function typeset(tex: string, display: boolean, view?: EditorView): HTMLElement {
  const el = document.createElement(display ? 'div' : 'span');
  el.className = display ? 'cm-quillory-math-display' : 'cm-quillory-math-inline';
  if (!library) {
    requestMath(view);
    el.classList.add('cm-quillory-math-loading');
    el.textContent = display ? `$$${tex}$$` : `$${tex}$`;
    return el;
  }
  try {
    el.innerHTML = library.renderToString(tex, { displayMode: display, throwOnError: false, trust: false });
  } catch {
    const error = document.createElement('span');
    error.className = 'cm-quillory-math-error';
    error.textContent = `Error rendering: ${tex}`;
    el.replaceChildren(error);
  }
  return el;
}

class MathWidget extends WidgetType {
  /** Whether the library was there when the widget was made: a widget made before compares
   *  unequal to one made after, so the loaded library redraws it. */
  readonly ready = library !== null;

  constructor(
    readonly tex: string,
    readonly display: boolean,
  ) {
    super();
  }

  eq(other: MathWidget): boolean {
    return other.tex === this.tex && other.display === this.display && other.ready === this.ready;
  }

  get estimatedHeight(): number {
    return this.display ? 60 : -1;
  }

  toDOM(view: EditorView): HTMLElement {
    return typeset(this.tex, this.display, view);
  }

  // A click reaches the editor and puts the cursor into the formula.
  ignoreEvent(): boolean {
    return false;
  }
}

export function displayTex(state: EditorState, node: RangeNode): string {
  const first = state.doc.lineAt(node.from).number;
  const last = state.doc.lineAt(node.to).number;
  const lines: string[] = [];
  for (let n = first + 1; n < last; n++) lines.push(state.doc.line(n).text);
  return lines.join('\n').trim();
}

// ---- display math: a state field, since its widgets are blocks

export function buildDisplayMath(state: EditorState): DecorationSet {
  const nodes = scanBlocks(state).displayMath;
  if (nodes.length > 0) requestMath();
  const heads = sortedHeads(state);
  const out: Range<Decoration>[] = [];
  for (const node of nodes) {
    if (isRevealed(heads, node.from, node.to)) continue;
    const tex = displayTex(state, node);
    if (!tex) continue;
    const from = state.doc.lineAt(node.from).from;
    const to = state.doc.lineAt(node.to).to;
    out.push(Decoration.replace({ widget: new MathWidget(tex, true), block: true }).range(from, to));
  }
  return Decoration.set(out);
}

function headsWithin(state: EditorState, nodes: readonly RangeNode[]): boolean {
  const heads = sortedHeads(state);
  return nodes.some((n) => isRevealed(heads, n.from, n.to));
}

const hasMathLoaded = (effects: readonly StateEffect<unknown>[]) => effects.some((e) => e.is(mathLoaded));

export const displayMathField = StateField.define<DecorationSet>({
  create: buildDisplayMath,
  update(deco, tr) {
    if (isComposing(tr.state)) return deco.map(tr.changes);
    if (tr.docChanged || treeChanged(tr.startState, tr.state) || hasMathLoaded(tr.effects)) return buildDisplayMath(tr.state);
    if (tr.selection) {
      const nodes = scanBlocks(tr.state).displayMath;
      if (headsWithin(tr.startState, nodes) || headsWithin(tr.state, nodes)) return buildDisplayMath(tr.state);
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// ---- inline math and the source of revealed blocks: a view plugin over the visible ranges

const visibleMark = Decoration.mark({ class: 'cm-quillory-marker-visible' });
const sourceMark = Decoration.mark({ class: 'cm-quillory-math-source' });
const blockLine = Decoration.line({ class: 'cm-quillory-math-block-line' });

function buildMathView(view: EditorView): DecorationSet {
  const state = view.state;
  const doc = state.doc;
  const heads = sortedHeads(state);
  const out: Range<Decoration>[] = [];
  const seen = new Set<number>();
  let met = false;
  for (const { from, to } of view.visibleRanges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter(ref) {
        if (ref.name !== 'InlineMath' && ref.name !== 'DisplayMath') return true;
        met = true;
        if (seen.has(ref.from)) return false;
        seen.add(ref.from);
        const revealed = isRevealed(heads, ref.from, ref.to);
        if (ref.name === 'InlineMath') {
          if (revealed) {
            for (const m of ref.node.getChildren('InlineMathMark')) out.push(visibleMark.range(m.from, m.to));
            out.push(sourceMark.range(ref.from, ref.to));
          } else {
            const tex = doc.sliceString(ref.from + 1, ref.to - 1);
            if (tex && doc.lineAt(ref.from).number === doc.lineAt(ref.to).number) {
              out.push(Decoration.replace({ widget: new MathWidget(tex, false) }).range(ref.from, ref.to));
            }
          }
        } else if (revealed) {
          const first = doc.lineAt(ref.from);
          const last = doc.lineAt(ref.to);
          for (let n = first.number; n <= last.number; n++) out.push(blockLine.range(doc.line(n).from));
          if (first.from < first.to) out.push(visibleMark.range(first.from, first.to));
          if (last.number !== first.number && last.from < last.to) out.push(visibleMark.range(last.from, last.to));
        }
        return false;
      },
    });
  }
  if (met) requestMath(view);
  return Decoration.set(out, true);
}

const headLine = (state: EditorState) => state.doc.lineAt(state.selection.main.head).number;

export const mathViewPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    line: number;
    constructor(view: EditorView) {
      this.decorations = buildMathView(view);
      this.line = headLine(view.state);
    }
    update(u: ViewUpdate): void {
      const composing = isComposing(u.state);
      const loaded = u.transactions.some((tr) => hasMathLoaded(tr.effects));
      let rebuild =
        loaded || u.docChanged || u.viewportChanged || treeChanged(u.startState, u.state) || (isComposing(u.startState) && !composing);
      if (!rebuild && !composing && u.selectionSet) rebuild = headLine(u.state) !== this.line;
      if (!rebuild) return;
      this.decorations = buildMathView(u.view);
      this.line = headLine(u.state);
    }
  },
  { decorations: (p) => p.decorations },
);

/** The math group: the display blocks, then inline formulas and revealed sources. */
export const mathGroup = [displayMathField, mathViewPlugin];
