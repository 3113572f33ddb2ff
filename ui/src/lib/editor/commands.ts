// Editing commands on one editor view: the inline-marker toggles, wrapping, the heading
// toggle, moving an outline section, and the go-to-line prompt. Each acts on the main
// selection and does nothing without a view. The command table runs them on the active
// tab's view; the formatting toggles read the syntax tree as far as it has been parsed.
import { syntaxTree } from '@codemirror/language';
import { EditorSelection, type ChangeSpec } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import type { SyntaxNode } from '@lezer/common';
import { t } from '../i18n';
import { getActiveEditorView } from './paneViews';
import type { HeadingEntry } from './headings';

export type InlineMarker = '**' | '*' | '`' | '~~' | '__' | '_' | '==';

/** The syntax node a marker makes and the name of its mark children. */
const MARKER_NODES: Record<InlineMarker, { node: string; mark: string }> = {
  '**': { node: 'StrongEmphasis', mark: 'EmphasisMark' },
  '*': { node: 'Emphasis', mark: 'EmphasisMark' },
  '`': { node: 'InlineCode', mark: 'CodeMark' },
  '~~': { node: 'Strikethrough', mark: 'StrikethroughMark' },
  '__': { node: 'StrongEmphasis', mark: 'EmphasisMark' },
  '_': { node: 'Emphasis', mark: 'EmphasisMark' },
  '==': { node: 'Highlight', mark: 'HighlightMark' },
};

type MaybeView = EditorView | null | undefined;

/** A view whose document may be changed: a read-only file stays as it is. */
function editable(view: MaybeView): view is EditorView {
  return !!view && !view.state.readOnly;
}

function select(view: EditorView, changes: ChangeSpec, anchor: number, head: number): void {
  view.dispatch({ changes, selection: EditorSelection.single(anchor, head), userEvent: 'input' });
}

/** The node named `name` that holds `pos`, looking left of it first and then right. */
function enclosing(view: EditorView, pos: number, name: string): SyntaxNode | null {
  const tree = syntaxTree(view.state);
  let node: SyntaxNode | null = tree.resolveInner(pos, -1);
  if (node.name !== name) {
    const right = tree.resolveInner(pos, 1);
    if (right.name === name) node = right;
  }
  for (; node; node = node.parent) if (node.name === name) return node;
  return null;
}

/**
 * Takes the marker off when the selection holds it, stands just inside it, or lies inside
 * a span it makes; otherwise puts it around the selection.
 */
export function toggleInlineMarker(view: MaybeView, marker: InlineMarker): void {
  if (!editable(view)) return;
  const { state } = view;
  const { from, to } = state.selection.main;
  const r = marker.length;
  const s = state.sliceDoc(from, to);
  // "**" is bold, not italic held in two stars.
  const italic = marker === '*';

  if (s.length >= 2 * r && s.startsWith(marker) && s.endsWith(marker) && !(italic && (s.startsWith('**') || s.endsWith('**')))) {
    const inner = s.slice(r, s.length - r);
    select(view, { from, to, insert: inner }, from, from + inner.length);
    return;
  }

  const c = from - r;
  const d = to + r;
  if (
    c >= 0 &&
    d <= state.doc.length &&
    state.sliceDoc(c, from) === marker &&
    state.sliceDoc(to, d) === marker &&
    !(italic && (state.sliceDoc(c - 1, c) === '*' || state.sliceDoc(d, d + 1) === '*'))
  ) {
    select(view, [{ from: c, to: from }, { from: to, to: d }], c, c + (to - from));
    return;
  }

  const { node: nodeName, mark } = MARKER_NODES[marker];
  const span = enclosing(view, from, nodeName);
  if (span && span.from < span.to && to <= span.to) {
    const marks: SyntaxNode[] = [];
    for (let child = span.firstChild; child; child = child.nextSibling) {
      if (child.name === mark && child.from < child.to) marks.push(child);
    }
    if (marks.length >= 2) {
      const first = marks[0];
      const last = marks[marks.length - 1];
      const changes = state.changes([
        { from: first.from, to: first.to },
        { from: last.from, to: last.to },
      ]);
      const sel = state.selection.main;
      view.dispatch({
        changes,
        selection: EditorSelection.single(changes.mapPos(sel.anchor), changes.mapPos(sel.head)),
        userEvent: 'input',
      });
      return;
    }
  }

  select(view, { from, to, insert: marker + s + marker }, from + r, to + r);
}

/** Puts `before` and `after` around the main selection, which stays on the same text. */
export function wrapSelection(view: MaybeView, before: string, after: string): void {
  if (!editable(view)) return;
  const { from, to } = view.state.selection.main;
  const s = view.state.sliceDoc(from, to);
  select(view, { from, to, insert: before + s + after }, from + before.length, to + before.length);
}

/** Makes the selection's first line a heading of `prefix`, or a plain line when it is one. */
export function toggleHeadingPrefix(view: MaybeView, prefix: string): void {
  if (!editable(view)) return;
  const { state } = view;
  const sel = state.selection.main;
  const line = state.doc.lineAt(sel.from);
  const k = prefix.length + 1;
  const move = (pos: number, delta: number) => Math.max(line.from, pos + delta);

  if (line.text.startsWith(prefix + ' ')) {
    select(view, { from: line.from, to: line.from + k }, move(sel.anchor, -k), move(sel.head, -k));
    return;
  }
  // A run of at most six "#" with the blanks after it; further "#" stay as text.
  const l = /^#{1,6}\s*/.exec(line.text)?.[0].length ?? 0;
  select(view, { from: line.from, to: line.from + l, insert: prefix + ' ' }, move(sel.anchor, k - l), move(sel.head, k - l));
}

/**
 * Moves the section of the heading at `fromPos` (up to the next heading of its level or a
 * higher one) in front of the heading at `toPos`.
 */
export function moveOutlineSection(view: MaybeView, headings: readonly HeadingEntry[], fromPos: number, toPos: number): void {
  if (!editable(view) || fromPos === toPos) return;
  const index = headings.findIndex((h) => h.from === fromPos);
  if (index < 0) return;
  const heading = headings[index];
  const next = headings.slice(index + 1).find((h) => h.level <= heading.level);
  const start = heading.from;
  const end = next ? next.from : view.state.doc.length;
  let text = view.state.sliceDoc(start, end);
  if (text !== '' && !text.endsWith('\n')) text += '\n';

  let changes: ChangeSpec[];
  if (toPos > start && toPos < end) {
    // A target inside the section itself leaves the text where it is.
    changes = [{ from: start, to: end, insert: text }];
  } else if (toPos < start) {
    changes = [{ from: toPos, insert: text }, { from: start, to: end }];
  } else {
    changes = [{ from: start, to: end }, { from: toPos, insert: text }];
  }
  view.dispatch({ changes, userEvent: 'move' });
}

/** Puts the caret at a position clamped into the document, scrolled into view, and focuses. */
export function scrollToPosition(view: MaybeView, pos: number): void {
  if (!view) return;
  const at = Math.max(0, Math.min(pos, view.state.doc.length));
  view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
  view.focus();
}

/** The line number an answer names: read as a base-10 integer from its start, at least 1. */
export function parseLineAnswer(answer: string | null): number | null {
  if (answer === null || answer === '') return null;
  const n = parseInt(answer, 10);
  return Number.isNaN(n) || n < 1 ? null : n;
}

/** Asks for a line number and hands a valid one to `callback`. */
export function promptGoToLine(
  message: string,
  callback: (line: number) => void,
  ask: (message: string) => string | null = (m) => window.prompt(m),
): void {
  const line = parseLineAnswer(ask(message));
  if (line !== null) callback(line);
}

/** Puts the caret at the start of a line that exists, scrolled into view; false otherwise. */
export function jumpToAbsoluteLine(view: MaybeView, line: number): boolean {
  if (!view || !Number.isInteger(line) || line < 1 || line > view.state.doc.lines) return false;
  view.dispatch({ selection: { anchor: view.state.doc.line(line).from }, scrollIntoView: true });
  view.focus();
  return true;
}

// ---- the commands as the command table runs them, on the active tab's view

export const toggleBold = (view: MaybeView = getActiveEditorView()) => toggleInlineMarker(view, '**');
export const toggleItalic = (view: MaybeView = getActiveEditorView()) => toggleInlineMarker(view, '*');
export const toggleInlineCode = (view: MaybeView = getActiveEditorView()) => toggleInlineMarker(view, '`');
export const toggleStrikethrough = (view: MaybeView = getActiveEditorView()) => toggleInlineMarker(view, '~~');
export const insertLink = (view: MaybeView = getActiveEditorView()) => wrapSelection(view, '[', '](url)');
export const toggleHeading = (view: MaybeView = getActiveEditorView()) => toggleHeadingPrefix(view, '#');

/** The six formatting commands by their command ids. */
export const formattingCommands = {
  'editor-bold': toggleBold,
  'editor-italic': toggleItalic,
  'editor-code-inline': toggleInlineCode,
  'editor-strikethrough': toggleStrikethrough,
  'editor-link': insertLink,
  'editor-heading': toggleHeading,
} as const satisfies Record<string, (view?: MaybeView) => void>;

/** "go-to-line": asks for a line, then moves the active pane's editor there. */
export function handleGoToLine(ask?: (message: string) => string | null): void {
  promptGoToLine(t('gotoline.prompt'), (line) => jumpToAbsoluteLine(getActiveEditorView(), line), ask);
}
