import { describe, expect, it } from 'vitest';
import { mdState, nodes, settled } from './testing';

describe('highlight', () => {
  it.each([
    ['a ==marked== b', ['Highlight:==marked==']],
    ['== not== b', []],
    ['a ==b == c', []],
    ['x==y== z', ['Highlight:==y==']],
  ])('%s', (text, expected) => {
    expect(nodes(mdState(text), 'Highlight')).toEqual(expected);
  });

  it('marks both delimiters', () => {
    expect(nodes(mdState('==a=='), 'HighlightMark')).toEqual(['HighlightMark:==', 'HighlightMark:==']);
  });
});

describe('footnotes', () => {
  it('splits a reference into marks and label', () => {
    const state = mdState('See[^note] here.');
    expect(nodes(state).filter((n) => n.startsWith('Footnote'))).toEqual([
      'FootnoteReference:[^note]',
      'FootnoteMark:[^',
      'FootnoteLabel:note',
      'FootnoteMark:]',
    ]);
  });

  it.each([
    ['empty label', 'a [^] b'],
    ['line break before the bracket', 'a [^no\nte] b'],
    ['unclosed', 'a [^note'],
  ])('no reference: %s', (_name, text) => {
    expect(nodes(mdState(text), 'FootnoteReference')).toEqual([]);
  });

  it('takes one line as a definition, with inline content parsed', () => {
    const state = mdState('Text.\n\n[^1]: The **note**.\nNext line');
    expect(nodes(state, 'FootnoteDefinition')).toEqual(['FootnoteDefinition:[^1]: The **note**.']);
    expect(nodes(state, 'StrongEmphasis')).toEqual(['StrongEmphasis:**note**']);
  });

  it('needs whitespace after the colon', () => {
    expect(nodes(mdState('[^1]:x'), 'FootnoteDefinition')).toEqual([]);
  });
});

describe('inline math', () => {
  it.each([
    ['a $x^2$ b', ['InlineMath:$x^2$']],
    ['a $ x$ b', []],
    ['a $x $ b', []],
    ['a $x$$ b', []],
    ['a $$x$ b', []],
    ['a $x\ny$ b', []],
    ['price $5 and $6', []],
  ])('%s', (text, expected) => {
    expect(nodes(mdState(text), 'InlineMath')).toEqual(expected);
  });

  it('wins over emphasis inside the formula', () => {
    const state = mdState('$a*b*c$');
    expect(nodes(state, 'InlineMath')).toEqual(['InlineMath:$a*b*c$']);
    expect(nodes(state, 'Emphasis')).toEqual([]);
    expect(nodes(state, 'InlineMathMark')).toEqual(['InlineMathMark:$', 'InlineMathMark:$']);
  });
});

describe('display math', () => {
  it('runs from the opening to the closing line', () => {
    expect(nodes(mdState('before\n\n$$\nx = *y*\n$$\nafter'), 'DisplayMath')).toEqual(['DisplayMath:$$\nx = *y*\n$$']);
  });

  it('is no block without a closing line', () => {
    const state = mdState('$$\nx = 1\n\nmore');
    expect(nodes(state, 'DisplayMath')).toEqual([]);
    expect(nodes(state, 'Paragraph')[0]).toBe('Paragraph:$$\nx = 1');
  });

  it('appears when the closing line is typed later, far below the opening', () => {
    let state = mdState('$$\n\nx = 1\n\nmore\n\n' + 'para\n\n'.repeat(200));
    expect(nodes(state, 'DisplayMath')).toEqual([]);
    state = settled(state.update({ changes: { from: state.doc.toString().indexOf('more'), insert: '$$\n' } }).state);
    expect(nodes(state, 'DisplayMath')).toEqual(['DisplayMath:$$\n\nx = 1\n\n$$']);
  });

  it('beats a fenced block opening inside it', () => {
    expect(nodes(mdState('$$\n```\n$$\n'), 'FencedCode')).toEqual([]);
  });
});

describe('front matter', () => {
  it('is the first lines between two "---" lines', () => {
    const state = mdState('---\ntitle: A\n---\n# Head');
    expect(nodes(state, 'FrontMatter')).toEqual(['FrontMatter:---\ntitle: A\n---']);
    expect(nodes(state, 'ATXHeading1')).toEqual(['ATXHeading1:# Head']);
  });

  it.each([
    ['not on the first line', 'x\n\n---\na: 1\n---\n'],
    ['without a closing line', '---\na: 1\n'],
  ])('none %s', (_name, text) => {
    expect(nodes(mdState(text), 'FrontMatter')).toEqual([]);
  });
});

describe('GitHub-flavoured syntax stays', () => {
  it('parses tables, tasks, strikethrough and autolinks', () => {
    const state = mdState('| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done ~~old~~ https://example.org\n');
    const names = new Set(nodes(state).map((n) => n.split(':')[0]));
    for (const n of ['Table', 'Task', 'TaskMarker', 'Strikethrough', 'URL']) expect(names).toContain(n);
  });
});
