// The live preview: Markdown marks are hidden or removed outside the cursor's reach and come
// back dimmed where a selection head is. Only the visible ranges are walked, and a mere
// cursor move rebuilds only when the cursor changes lines.
import { syntaxTree } from '@codemirror/language';
import type { EditorState, Range } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import type { SyntaxNode } from '@lezer/common';
import { CheckboxWidget } from './checkbox';
import { isComposing } from './composition';
import { isRevealed, sortedHeads } from './reveal';

const hiddenMark = Decoration.mark({ class: 'cm-quillory-hidden' });
const visibleMark = Decoration.mark({ class: 'cm-quillory-marker-visible' });
const removed = Decoration.replace({});

const styleMarks: Record<string, { cls: Decoration; mark: string }> = {
  StrongEmphasis: { cls: Decoration.mark({ class: 'cm-quillory-bold' }), mark: 'EmphasisMark' },
  Emphasis: { cls: Decoration.mark({ class: 'cm-quillory-italic' }), mark: 'EmphasisMark' },
  Strikethrough: { cls: Decoration.mark({ class: 'cm-quillory-strikethrough' }), mark: 'StrikethroughMark' },
  InlineCode: { cls: Decoration.mark({ class: 'cm-quillory-inline-code' }), mark: 'CodeMark' },
  Highlight: { cls: Decoration.mark({ class: 'cm-quillory-highlight' }), mark: 'HighlightMark' },
};

const linkText = Decoration.mark({ class: 'cm-quillory-link-text' });
const footnoteRef = Decoration.mark({ class: 'cm-quillory-footnote-ref' });
const imageInline = Decoration.mark({ class: 'cm-quillory-image-inline' });
const taskChecked = Decoration.mark({ class: 'cm-quillory-task-checked' });
const lineClass = (cls: string) => Decoration.line({ class: cls });
const blockquoteLine = lineClass('cm-quillory-blockquote-line');
const codeblockLine = lineClass('cm-quillory-codeblock-line');
const hrLine = lineClass('cm-quillory-hr-widget');
const footnoteDefLine = lineClass('cm-quillory-footnote-def');
const frontmatterLine = lineClass('cm-quillory-frontmatter');

const HEADING = /^ATXHeading[1-6]$/;

export interface PreviewOptions {
  /** Whether images are drawn as pictures by their own group; otherwise the walk styles them inline. */
  imagesDrawn?: () => boolean;
}

class Collector {
  readonly out: Range<Decoration>[] = [];
  constructor(readonly state: EditorState) {}

  mark(deco: Decoration, from: number, to: number): void {
    if (from < to) this.out.push(deco.range(from, to));
  }

  /** Removed text never reaches past the end of the line it starts on. */
  remove(from: number, to: number): void {
    const end = Math.min(to, this.state.doc.lineAt(from).to);
    if (from < end) this.out.push(removed.range(from, end));
  }

  /** Dimmed when revealed, hidden (keeping its width) when not. */
  marker(from: number, to: number, revealed: boolean): void {
    this.mark(revealed ? visibleMark : hiddenMark, from, to);
  }

  /** Dimmed when revealed, removed (taking no space) when not. */
  dimOrRemove(from: number, to: number, revealed: boolean): void {
    if (revealed) this.mark(visibleMark, from, to);
    else this.remove(from, to);
  }

  lines(deco: Decoration, from: number, to: number): void {
    const doc = this.state.doc;
    const last = doc.lineAt(to).number;
    for (let n = doc.lineAt(from).number; n <= last; n++) this.out.push(deco.range(doc.line(n).from));
  }
}

function children(node: SyntaxNode, name: string): SyntaxNode[] {
  return node.getChildren(name);
}

function decorateHeading(c: Collector, node: SyntaxNode, revealed: boolean): void {
  const marks = children(node, 'HeaderMark');
  for (const m of marks) c.dimOrRemove(m.from, m.to, revealed);
  const last = marks[marks.length - 1];
  if (!last) return;
  const lineEnd = c.state.doc.lineAt(last.to).to;
  let end = last.to;
  while (end < lineEnd && end - last.to < 4 && c.state.sliceDoc(end, end + 1) === ' ') end++;
  c.dimOrRemove(last.to, end, revealed);
}

function decorateLink(c: Collector, node: SyntaxNode, revealed: boolean): void {
  const marks = children(node, 'LinkMark');
  for (const m of marks) c.dimOrRemove(m.from, m.to, revealed);
  for (const u of children(node, 'URL')) c.dimOrRemove(u.from, u.to, revealed);
  if (marks.length >= 2) c.mark(linkText, marks[0].to, marks[1].from);
}

function decorateBlockquote(c: Collector, node: SyntaxNode, revealed: boolean): void {
  c.lines(blockquoteLine, node.from, node.to);
  const quoteMarks: SyntaxNode[] = [];
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.name === 'QuoteMark') quoteMarks.push(child);
    for (let grand = child.firstChild; grand; grand = grand.nextSibling) if (grand.name === 'QuoteMark') quoteMarks.push(grand);
  }
  for (const q of quoteMarks) {
    const withSpace = q.to < node.to && c.state.sliceDoc(q.to, q.to + 1) === ' ' ? q.to + 1 : q.to;
    c.marker(q.from, withSpace, revealed);
  }
}

function decorateTask(c: Collector, marker: SyntaxNode, revealed: boolean): void {
  const text = c.state.sliceDoc(marker.from, marker.to);
  const checked = /[xX]/.test(text);
  if (revealed) {
    c.mark(visibleMark, marker.from, marker.to);
    return;
  }
  const item = marker.parent?.name === 'Task' ? marker.parent.parent : marker.parent;
  const listMark = item?.getChild('ListMark');
  if (listMark && listMark.from < marker.from) c.remove(listMark.from, marker.from);
  c.out.push(Decoration.replace({ widget: new CheckboxWidget(checked, marker.from) }).range(marker.from, marker.to));
  if (checked) c.mark(taskChecked, marker.to, c.state.doc.lineAt(marker.to).to);
}

function decorateImage(c: Collector, node: SyntaxNode): void {
  const marks = children(node, 'LinkMark');
  const open = marks[0];
  const close = marks.find((m) => c.state.sliceDoc(m.from, m.to) === ']');
  if (!open || !close) return;
  c.mark(hiddenMark, open.from, open.to);
  c.mark(imageInline, open.to, close.from);
  c.mark(hiddenMark, close.from, node.to);
}

/** Decorates one node; false keeps the walk out of its children. */
function decorateNode(c: Collector, node: SyntaxNode, heads: readonly number[], options: PreviewOptions): boolean {
  const name = node.name;
  const revealed = isRevealed(heads, node.from, node.to);
  if (HEADING.test(name)) {
    decorateHeading(c, node, revealed);
    return false;
  }
  const style = styleMarks[name];
  if (style) {
    for (const m of children(node, style.mark)) c.dimOrRemove(m.from, m.to, revealed);
    c.mark(style.cls, node.from, node.to);
    return false;
  }
  switch (name) {
    case 'Link':
      decorateLink(c, node, revealed);
      return false;
    case 'Blockquote':
      decorateBlockquote(c, node, revealed);
      return true;
    case 'FencedCode':
      c.lines(codeblockLine, node.from, node.to);
      for (const m of [...children(node, 'CodeMark'), ...children(node, 'CodeInfo')]) c.marker(m.from, m.to, revealed);
      return false;
    case 'HorizontalRule':
      c.lines(hrLine, node.from, node.from);
      c.marker(node.from, node.to, revealed);
      return false;
    case 'TaskMarker':
      decorateTask(c, node, revealed);
      return false;
    case 'Image':
      if (!options.imagesDrawn?.()) decorateImage(c, node);
      return false;
    case 'Table':
      return false;
    case 'FootnoteReference':
      c.mark(footnoteRef, node.from, node.to);
      for (const m of children(node, 'FootnoteMark')) c.marker(m.from, m.to, revealed);
      return false;
    case 'FootnoteDefinition':
      c.lines(footnoteDefLine, node.from, node.to);
      return false;
    case 'FrontMatter':
      c.lines(frontmatterLine, node.from, node.to);
      return false;
    default:
      return true;
  }
}

/** The decoration set for the visible ranges of a view. */
export function buildPreviewDecorations(view: EditorView, options: PreviewOptions = {}): DecorationSet {
  const state = view.state;
  const c = new Collector(state);
  const heads = sortedHeads(state);
  const tree = syntaxTree(state);
  // A node that spans two visible ranges is decorated once.
  const seen = new Set<string>();
  for (const { from, to } of view.visibleRanges) {
    tree.iterate({
      from,
      to,
      enter(ref) {
        const key = `${ref.from}:${ref.to}:${ref.type.id}`;
        if (seen.has(key)) return false;
        seen.add(key);
        return decorateNode(c, ref.node, heads, options);
      },
    });
  }
  return Decoration.set(c.out, true);
}

function headLine(state: EditorState): number {
  return state.doc.lineAt(state.selection.main.head).number;
}

export function livePreview(options: PreviewOptions = {}) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      line: number;

      constructor(view: EditorView) {
        this.decorations = buildPreviewDecorations(view, options);
        this.line = headLine(view.state);
      }

      update(u: ViewUpdate): void {
        const composingBefore = isComposing(u.startState);
        const composingNow = isComposing(u.state);
        const treeMoved = syntaxTree(u.startState) !== syntaxTree(u.state);
        let rebuild = u.docChanged || u.viewportChanged || treeMoved || (composingBefore && !composingNow);
        if (!rebuild && !composingNow && u.selectionSet) rebuild = headLine(u.state) !== this.line;
        if (!rebuild) return;
        this.decorations = buildPreviewDecorations(u.view, options);
        this.line = headLine(u.state);
      }
    },
    { decorations: (p) => p.decorations },
  );
}
