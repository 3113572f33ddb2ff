// Fenced blocks whose info string is "mermaid" drawn as diagrams. mermaid is fetched from the
// bundle when the first diagram is drawn and runs at its strict security level, since
// documents come from outside (sync, other people's projects). A diagram under a selection
// head turns back into its source; a click on a drawn one does not move the cursor.
import { StateField, type EditorState, type Range } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, type DecorationSet } from '@codemirror/view';
import { scanBlocks, treeChanged, type RangeNode } from './blockScan';
import { isComposing } from './composition';
import { isRevealed, sortedHeads } from './reveal';

export interface DiagramLibrary {
  initialize(config: Record<string, unknown>): void;
  render(id: string, source: string): Promise<{ svg: string }>;
}

export type DiagramLoader = () => Promise<DiagramLibrary>;

const bundledMermaid: DiagramLoader = async () => (await import('mermaid')).default as unknown as DiagramLibrary;

let loadLibrary: DiagramLoader = bundledMermaid;
let loading: Promise<DiagramLibrary> | null = null;
let initialised = false;
let watching = false;
let counter = 0;

/** For tests: replaces the loader and forgets a loaded library. */
export function setDiagramLoader(loader: DiagramLoader | null): void {
  loadLibrary = loader ?? bundledMermaid;
  loading = null;
  initialised = false;
}

export type ColourScheme = 'dark' | 'light';

/** The root element's own colour scheme, else the system's preference. */
export function colourScheme(): ColourScheme {
  const own = document.documentElement.style.getPropertyValue('color-scheme').trim();
  if (own === 'dark' || own === 'light') return own;
  return window.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

// A theme switch marks the library for a new initialisation; diagrams drawn before keep
// their look, the next one drawn takes the new scheme.
function watchScheme(): void {
  if (watching) return;
  watching = true;
  const stale = () => (initialised = false);
  new MutationObserver(stale).observe(document.documentElement, { attributes: true, attributeFilter: ['style'] });
  window.matchMedia?.('(prefers-color-scheme: dark)').addEventListener?.('change', stale);
}

export async function diagramLibrary(): Promise<DiagramLibrary> {
  watchScheme();
  if (!loading) {
    loading = loadLibrary();
    loading.catch(() => (loading = null));
  }
  const lib = await loading;
  if (!initialised) {
    lib.initialize({
      startOnLoad: false,
      suppressErrorRendering: true,
      securityLevel: 'strict',
      theme: colourScheme() === 'dark' ? 'dark' : 'default',
    });
    initialised = true;
  }
  return lib;
}

export class DiagramWidget extends WidgetType {
  constructor(readonly source: string) {
    super();
  }

  eq(other: DiagramWidget): boolean {
    return other.source === this.source;
  }

  get estimatedHeight(): number {
    return 300;
  }

  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement('div');
    wrap.className = 'cm-quillory-mermaid-widget';
    const pending = document.createElement('div');
    pending.className = 'cm-quillory-mermaid-loading';
    pending.textContent = 'Rendering diagram…';
    wrap.append(pending);
    const id = `mermaid-${Date.now()}-${++counter}`;
    diagramLibrary()
      .then((lib) => lib.render(id, this.source))
      .then(
        ({ svg }) => {
          const box = document.createElement('div');
          box.className = 'cm-quillory-mermaid-svg';
          box.innerHTML = svg;
          wrap.replaceChildren(box);
        },
        (e: unknown) => {
          const error = document.createElement('div');
          error.className = 'cm-quillory-mermaid-error';
          error.textContent = `Mermaid error: ${e instanceof Error ? e.message : String(e)}`;
          wrap.replaceChildren(error);
        },
      )
      .finally(() => view.requestMeasure());
    return wrap;
  }

  // Clicks on a drawn diagram stay with it; the keyboard reveals the source.
  ignoreEvent(): boolean {
    return true;
  }
}

export function buildDiagrams(state: EditorState): DecorationSet {
  const heads = sortedHeads(state);
  const out: Range<Decoration>[] = [];
  for (const node of scanBlocks(state).diagrams) {
    if (node.source === null || !node.source.trim() || isRevealed(heads, node.from, node.to)) continue;
    const from = state.doc.lineAt(node.from).from;
    const to = state.doc.lineAt(node.to).to;
    out.push(Decoration.replace({ widget: new DiagramWidget(node.source), block: true }).range(from, to));
  }
  return Decoration.set(out);
}

function headsWithin(state: EditorState, nodes: readonly RangeNode[]): boolean {
  const heads = sortedHeads(state);
  return nodes.some((n) => isRevealed(heads, n.from, n.to));
}

export const diagramField = StateField.define<DecorationSet>({
  create: buildDiagrams,
  update(deco, tr) {
    if (isComposing(tr.state)) return deco.map(tr.changes);
    if (tr.docChanged || treeChanged(tr.startState, tr.state)) return buildDiagrams(tr.state);
    if (tr.selection) {
      const nodes = scanBlocks(tr.state).diagrams;
      if (headsWithin(tr.startState, nodes) || headsWithin(tr.state, nodes)) return buildDiagrams(tr.state);
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});
