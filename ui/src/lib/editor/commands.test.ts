// The editing commands on real views with the full Markdown language. Texts are written
// with the selection in them: "|" is the caret, "‹" the anchor and "›" the head.
import { EditorSelection, EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { tabsStore } from '../workspace';
import {
  formattingCommands,
  handleGoToLine,
  jumpToAbsoluteLine,
  moveOutlineSection,
  parseLineAnswer,
  promptGoToLine,
  toggleHeadingPrefix,
  toggleInlineMarker,
  wrapSelection,
  type InlineMarker,
} from './commands';
import { extractHeadings } from './headings';
import { paneViews } from './paneViews';
import { mdState, mountView, settled } from './testing';

const views: EditorView[] = [];
afterEach(() => {
  views.splice(0).forEach((v) => v.destroy());
  tabsStore.closeAll();
});

function parse(marked: string): { doc: string; anchor: number; head: number } {
  let doc = '';
  let anchor = -1;
  let head = -1;
  for (const ch of marked) {
    if (ch === '|') anchor = head = doc.length;
    else if (ch === '‹') anchor = doc.length;
    else if (ch === '›') head = doc.length;
    else doc += ch;
  }
  if (anchor < 0) anchor = head = doc.length;
  return { doc, anchor, head };
}

function show(view: EditorView): string {
  const doc = view.state.doc.toString();
  const { anchor, head } = view.state.selection.main;
  if (anchor === head) return doc.slice(0, head) + '|' + doc.slice(head);
  const marks = [
    [anchor, '‹'],
    [head, '›'],
  ].sort((a, b) => (b[0] as number) - (a[0] as number)) as [number, string][];
  let out = doc;
  for (const [at, m] of marks) out = out.slice(0, at) + m + out.slice(at);
  return out;
}

function viewOf(marked: string): EditorView {
  const { doc, anchor, head } = parse(marked);
  const state = mdState(doc);
  const view = mountView(settled(state.update({ selection: EditorSelection.single(anchor, head) }).state));
  views.push(view);
  return view;
}

describe('inline markers', () => {
  it.each<[string, InlineMarker, string, string]>([
    ['bold wraps the selection', '**', '‹word›', '**‹word›**'],
    ['bold again takes the markers just outside', '**', '**‹word›**', '‹word›'],
    ['bold with the caret inside a bold span removes its marks', '**', '**wo|rd**', 'wo|rd'],
    ['bold on a selection holding the markers', '**', '‹**word**›', '‹word›'],
    ['italic on a selection holding bold markers wraps it', '*', '‹**word**›', '*‹**word**›*'],
    ['italic on a selection holding italic markers', '*', '‹*a*›', '‹a›'],
    ['italic inside bold strips nothing and wraps', '*', '**‹a›**', '***‹a›***'],
    ['italic with the caret inside an italic span', '*', 'x *it|em* y', 'x it|em y'],
    ['an empty selection gets both markers around the caret', '**', 'a|b', 'a**|**b'],
    ['bold running from inside a span at the end into its closing mark', '**', 'x **bo‹ld*›*', 'x bo‹ld›'],
    ['a backward selection inside a span keeps its direction', '**', '**›wo‹rd**', '›wo‹rd'],
    ['inline code wraps', '`', '‹x›', '`‹x›`'],
    ['inline code inside a code span', '`', 'see `co|de` here', 'see co|de here'],
    ['strikethrough inside a struck span', '~~', '~~a|b~~', 'a|b'],
    ['strikethrough wraps', '~~', 'a ‹b› c', 'a ~~‹b›~~ c'],
    ['"__" inside an underscore-bold span', '__', '__a|b__', 'a|b'],
    ['"==" inside a highlight', '==', 'x ==a|b== y', 'x a|b y'],
    ['a selection reaching past the span is wrapped', '**', '**a‹b** c›', '**a**‹b** c›**'],
  ])('%s', (_what, marker, before, after) => {
    const view = viewOf(before);
    toggleInlineMarker(view, marker);
    expect(show(view)).toBe(after);
  });

  it('toggles the same selection back and forth', () => {
    const view = viewOf('say ‹word› now');
    toggleInlineMarker(view, '**');
    toggleInlineMarker(view, '**');
    expect(show(view)).toBe('say ‹word› now');
  });
});

describe('wrapping and headings', () => {
  it.each<[string, string, string]>([
    ['link around a word', '‹word›', '[‹word›](url)'],
    ['link at the caret', 'a |b', 'a [|](url)b'],
  ])('%s', (_what, before, after) => {
    const view = viewOf(before);
    wrapSelection(view, '[', '](url)');
    expect(show(view)).toBe(after);
  });

  it.each<[string, string, string]>([
    ['level 2 becomes level 1', '## Ti|tle', '# Ti|tle'],
    ['level 1 becomes plain', '# Title|', 'Title|'],
    ['a "#" without a blank gets one', '#Title|', '# Title|'],
    ['the caret at the line start stays there', '|# Title', '|Title'],
    ['a plain line becomes level 1', 'plain|', '# plain|'],
    ['only six of seven "#" are replaced', '####### x|', '# # x|'],
    ['a caret inside the replaced marks stays at the line start', '##|# x', '|# x'],
    ['only the first line of a selection changes; both ends move', 'a\n‹one\ntw›o', 'a\n# ‹one\ntw›o'],
  ])('%s', (_what, before, after) => {
    const view = viewOf(before);
    toggleHeadingPrefix(view, '#');
    expect(show(view)).toBe(after);
  });
});

describe('moving an outline section', () => {
  const at = (view: EditorView, text: string) => extractHeadings(view.state).find((h) => h.text === text)!.from;

  it.each<[string, string, string, string, string]>([
    ['the last section without a final LF goes first with one', '# A\na\n# B\nb', 'B', 'A', '# B\nb\n# A\na\n'],
    ['a section takes its sub-headings along', '# A\na\n## A1\nx\n# B\nb\n', 'B', 'A', '# B\nb\n# A\na\n## A1\nx\n'],
    ['a section moves down in front of a later heading', '# A\na\n# B\nb\n# C\nc\n', 'A', 'C', '# B\nb\n# A\na\n# C\nc\n'],
    ['a sub-section moves to another parent', '# A\n## A1\nx\n# B\n## B1\ny\n', 'A1', 'B1', '# A\n# B\n## A1\nx\n## B1\ny\n'],
    ['a target inside the section leaves it in place', '# A\na\n## A1\nx', 'A', 'A1', '# A\na\n## A1\nx\n'],
    ['a drop on its own sub-heading leaves the document as it was', '## A\na\n### A1\nx\n## B\n', 'A', 'A1', '## A\na\n### A1\nx\n## B\n'],
    ['the second of three level-2 sections onto the first swaps them', '# T\n## A\na\n## B\nb\n## C\nc\n', 'B', 'A', '# T\n## B\nb\n## A\na\n## C\nc\n'],
  ])('%s', (_what, doc, from, to, after) => {
    const view = viewOf(doc);
    moveOutlineSection(view, extractHeadings(view.state), at(view, from), at(view, to));
    expect(view.state.doc.toString()).toBe(after);
  });

  it('does nothing for equal positions or a position without a heading', () => {
    const view = viewOf('# A\na\n# B\nb');
    const headings = extractHeadings(view.state);
    moveOutlineSection(view, headings, 0, 0);
    moveOutlineSection(view, headings, 3, 0);
    expect(view.state.doc.toString()).toBe('# A\na\n# B\nb');
  });
});

describe('go to line', () => {
  it.each<[string | null, number | null]>([
    ['12abc', 12],
    [' 7', 7],
    ['+3', 3],
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['', null],
    [null, null],
  ])('the answer %j gives %j', (answer, line) => {
    expect(parseLineAnswer(answer)).toBe(line);
    const got: number[] = [];
    promptGoToLine('Go to line:', (n) => got.push(n), () => answer);
    expect(got).toEqual(line === null ? [] : [line]);
  });

  it('jumps only to a line that exists', () => {
    const view = viewOf('one\ntwo\nthr|ee');
    expect(jumpToAbsoluteLine(view, 4)).toBe(false);
    expect(jumpToAbsoluteLine(view, 0)).toBe(false);
    expect(show(view)).toBe('one\ntwo\nthr|ee');
    expect(jumpToAbsoluteLine(view, 2)).toBe(true);
    expect(show(view)).toBe('one\n|two\nthree');
  });

  it('asks with the prompt text and moves the active tab’s view', () => {
    const view = viewOf('one\ntwo\nthree|');
    tabsStore.openTabInPane('pane-1', '/p/a.md', view.state.doc.toString());
    paneViews.set(tabsStore.activeTab!.id, view);
    const asked: string[] = [];
    handleGoToLine((m) => (asked.push(m), '2'));
    expect(asked).toEqual(['Go to line:']);
    expect(show(view)).toBe('one\n|two\nthree');
  });
});

describe('the commands by id', () => {
  it('act on the active tab’s view, and do nothing without one', () => {
    for (const run of Object.values(formattingCommands)) expect(() => run()).not.toThrow();
    const view = viewOf('‹word›');
    tabsStore.openTabInPane('pane-1', '/p/a.md', 'word');
    paneViews.set(tabsStore.activeTab!.id, view);
    formattingCommands['editor-bold']();
    formattingCommands['editor-italic']();
    formattingCommands['editor-strikethrough']();
    formattingCommands['editor-code-inline']();
    formattingCommands['editor-link']();
    formattingCommands['editor-heading']();
    expect(show(view)).toBe('# ***~~`[‹word›](url)`~~***');
  });

  it('leave a read-only document alone', () => {
    const view = mountView(EditorState.create({ doc: '## word\n# A\n', extensions: [EditorState.readOnly.of(true)] }));
    views.push(view);
    toggleInlineMarker(view, '**');
    wrapSelection(view, '[', '](url)');
    toggleHeadingPrefix(view, '#');
    moveOutlineSection(view, [{ level: 2, text: 'word', from: 0 }, { level: 1, text: 'A', from: 8 }], 8, 0);
    expect(view.state.doc.toString()).toBe('## word\n# A\n');
  });
});
