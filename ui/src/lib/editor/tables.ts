// GitHub-flavoured tables drawn as real tables outside the cursor's reach. Inside them the
// source comes back with tinted lines and a faded alignment row; tables are edited as text.
import { syntaxTree } from '@codemirror/language';
import { StateField, type EditorState, type Range } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { scanBlocks, treeChanged, type RangeNode } from './blockScan';
import { isComposing } from './composition';
import { isRevealed, sortedHeads } from './reveal';

export type Alignment = 'left' | 'center' | 'right' | 'default';

export interface ParsedTable {
  headers: string[];
  alignments: Alignment[];
  rows: string[][];
}

/** A row's cells. A backslash does not protect a pipe here: the drawn table splits there. */
export function splitRow(line: string): string[] {
  let text = line.trim();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|')) text = text.slice(0, -1);
  return text.split('|').map((cell) => cell.trim());
}

const ALIGNMENT_CELL = /^:?\s*-+\s*:?$/;

export function alignmentOf(cell: string): Alignment {
  const start = cell.startsWith(':');
  const end = cell.endsWith(':');
  if (start && end) return 'center';
  if (end) return 'right';
  if (start) return 'left';
  return 'default';
}

export function parseTable(text: string): ParsedTable | null {
  const lines = text.split('\n').filter((line) => line.trim() !== '');
  if (lines.length < 2) return null;
  const alignCells = splitRow(lines[1]);
  if (!alignCells.every((cell) => ALIGNMENT_CELL.test(cell))) return null;
  return {
    headers: splitRow(lines[0]),
    alignments: alignCells.map(alignmentOf),
    rows: lines.slice(2).map(splitRow),
  };
}

function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** A cell's text as markup: escaped first, then bold, emphasis, strikethrough and code. */
export function cellMarkup(text: string): string {
  return escapeHtml(text)
    .replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
    .replace(/\*(.+?)\*/g, '<em>$1</em>')
    .replace(/~~(.+?)~~/g, '<del>$1</del>')
    .replace(/`(.+?)`/g, '<code class="cm-quillory-table-code">$1</code>');
}

export class TableWidget extends WidgetType {
  constructor(
    readonly table: ParsedTable,
    readonly raw: string,
  ) {
    super();
  }

  eq(other: TableWidget): boolean {
    return other.raw === this.raw;
  }

  get estimatedHeight(): number {
    return 30 + 28 * this.table.rows.length;
  }

  toDOM(): HTMLElement {
    const wrap = document.createElement('div');
    wrap.className = 'cm-quillory-table-widget';
    const table = document.createElement('table');
    table.className = 'cm-quillory-rendered-table';
    const { headers, alignments, rows } = this.table;
    const cell = (tag: 'th' | 'td', text: string, column: number) => {
      const el = document.createElement(tag);
      el.innerHTML = cellMarkup(text);
      const align = alignments[column];
      if (align && align !== 'default') el.style.textAlign = align;
      return el;
    };
    const head = table.createTHead().insertRow();
    headers.forEach((text, i) => head.append(cell('th', text, i)));
    const body = table.createTBody();
    for (const row of rows) {
      const tr = body.insertRow();
      headers.forEach((_, i) => tr.append(cell('td', row[i] ?? '', i)));
    }
    wrap.append(table);
    return wrap;
  }

  // A click reaches the editor and puts the cursor into the table's source.
  ignoreEvent(): boolean {
    return false;
  }
}

function headsWithin(heads: readonly number[], ranges: readonly RangeNode[]): boolean {
  return ranges.some((r) => isRevealed(heads, r.from, r.to));
}

export function buildTableDecorations(state: EditorState): DecorationSet {
  const heads = sortedHeads(state);
  const out: Range<Decoration>[] = [];
  for (const node of scanBlocks(state).tables) {
    if (isRevealed(heads, node.from, node.to)) continue;
    const raw = state.sliceDoc(node.from, node.to);
    const table = parseTable(raw);
    if (!table || table.headers.length === 0) continue;
    out.push(Decoration.replace({ widget: new TableWidget(table, raw), block: true }).range(node.from, node.to));
  }
  return Decoration.set(out);
}

export const tableField = StateField.define<DecorationSet>({
  create: buildTableDecorations,
  update(deco, tr) {
    if (isComposing(tr.state)) return deco.map(tr.changes);
    if (tr.docChanged || treeChanged(tr.startState, tr.state)) return buildTableDecorations(tr.state);
    if (tr.selection) {
      const tables = scanBlocks(tr.state).tables;
      if (headsWithin(sortedHeads(tr.startState), tables) || headsWithin(sortedHeads(tr.state), tables)) return buildTableDecorations(tr.state);
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

const tableLine = Decoration.line({ class: 'cm-quillory-table-line' });
const separatorMark = Decoration.mark({ class: 'cm-quillory-table-separator' });

function buildSourceDecorations(view: EditorView): DecorationSet {
  const state = view.state;
  const heads = sortedHeads(state);
  const out: Range<Decoration>[] = [];
  const doc = state.doc;
  const seen = new Set<number>();
  for (const { from, to } of view.visibleRanges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter(ref) {
        if (ref.name !== 'Table') return true;
        const firstLine = doc.lineAt(ref.from);
        const lastLine = doc.lineAt(ref.to);
        if (seen.has(ref.from) || !isRevealed(heads, firstLine.from, lastLine.to)) return false;
        seen.add(ref.from);
        const first = firstLine.number;
        const last = lastLine.number;
        for (let n = first; n <= last; n++) out.push(tableLine.range(doc.line(n).from));
        if (first + 1 <= last) {
          const sep = doc.line(first + 1);
          if (sep.from < sep.to) out.push(separatorMark.range(sep.from, sep.to));
        }
        return false;
      },
    });
  }
  return Decoration.set(out, true);
}

const headLine = (state: EditorState) => state.doc.lineAt(state.selection.main.head).number;

export const tableSourceView = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    line: number;
    constructor(view: EditorView) {
      this.decorations = buildSourceDecorations(view);
      this.line = headLine(view.state);
    }
    update(u: ViewUpdate): void {
      const composing = isComposing(u.state);
      if (composing) {
        this.decorations = this.decorations.map(u.changes);
        return;
      }
      const compositionEnded = isComposing(u.startState);
      let rebuild = u.docChanged || u.viewportChanged || compositionEnded || treeChanged(u.startState, u.state);
      if (!rebuild && u.selectionSet) rebuild = headLine(u.state) !== this.line;
      if (!rebuild) return;
      this.decorations = buildSourceDecorations(u.view);
      this.line = headLine(u.state);
    }
  },
  { decorations: (p) => p.decorations },
);

/** The table group: the drawn tables and the source view of a revealed one. */
export const tableGroup = [tableField, tableSourceView];
