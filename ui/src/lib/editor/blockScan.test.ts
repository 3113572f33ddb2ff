// The block scan reuses what it found in blocks an edit left alone; after any edit it must
// find exactly what one walk over the whole tree of a freshly parsed copy finds.
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorState, type ChangeSpec } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { scanBlocks, type BlockScan } from './blockScan';
import { markdownSupport } from './extensions';

const DOC = [
  '# Title',
  '',
  'Text with ![a cat](img/cat.png) inline.',
  '',
  '![first](a.png) and ![second](b.png)',
  '',
  '   | a | b |',
  '   |---|---|',
  '   | 1 | 2',
  '',
  '> quoted ![in quote](q.png)',
  '',
  '$$',
  'x^2',
  '$$',
  '',
  '```mermaid',
  'graph TD; A-->B',
  '```',
  '',
  '```js',
  'const img = "![not](x.png)";',
  '```',
  '',
  '<div>![html](h.png)</div>',
  '',
  '- item ![listed](l.png)',
  '- | not | a table |',
  '',
  'The end.',
].join('\n');

const state = (doc: string) => {
  const s = EditorState.create({ doc, extensions: [markdownSupport()] });
  ensureSyntaxTree(s, s.doc.length, 5000);
  return s;
};
const OPAQUE = new Set(['InlineCode', 'CodeBlock', 'HTMLBlock', 'FrontMatter', 'CommentBlock', 'InlineMath', 'Table']);

/** The whole tree walked in one go, nothing kept between calls. */
function walkWhole(s: EditorState): BlockScan {
  const scan: BlockScan = { images: [], tables: [], displayMath: [], diagrams: [] };
  const doc = s.doc;
  full(s)!.iterate({
    enter(ref) {
      if (ref.name === 'Image') {
        const url = ref.node.getChild('URL');
        const text = doc.sliceString(ref.from, ref.to);
        const close = text.indexOf(']', 2);
        scan.images.push({ from: ref.from, to: ref.to, target: url ? doc.sliceString(url.from, url.to) : '', alt: text.slice(2, close < 0 ? text.length : close) });
        return false;
      }
      if (ref.name === 'Table') {
        scan.tables.push({ from: doc.lineAt(ref.from).from, to: doc.lineAt(ref.to).to });
        return false;
      }
      if (ref.name === 'DisplayMath') {
        scan.displayMath.push({ from: ref.from, to: ref.to });
        return false;
      }
      if (ref.name === 'FencedCode') {
        const info = ref.node.getChild('CodeInfo');
        if (info && doc.sliceString(info.from, info.to).trim().toLowerCase() === 'mermaid') {
          const marks = ref.node.getChildren('CodeMark');
          let source: string | null = null;
          if (marks.length >= 2) {
            const start = doc.lineAt(marks[0].from).number + 1;
            const closeLine = doc.lineAt(marks[marks.length - 1].from);
            source = start <= closeLine.number ? doc.sliceString(Math.min(doc.line(start).from, closeLine.from), closeLine.from) : '';
          }
          scan.diagrams.push({ from: ref.from, to: ref.to, source });
        }
        return false;
      }
      return !OPAQUE.has(ref.name);
    },
  });
  return scan;
}

const full = (s: EditorState) => ensureSyntaxTree(s, s.doc.length, 5000);
const at = (text: string) => DOC.indexOf(text);

describe('the block scan after an edit', () => {
  it.each<[string, (doc: string) => ChangeSpec]>([
    ['typing at the end', (d) => ({ from: d.length, insert: ' more' })],
    ['typing in a picture’s alt text', () => ({ from: at('a cat') + 1, insert: 'n' })],
    ['a new picture in a plain paragraph', () => ({ from: at('The end.'), insert: '![new](n.png) ' })],
    ['text added after a table row without its outer pipe', () => ({ from: at('| 1 | 2') + 7, insert: ' |' })],
    ['a line joined onto the table', () => ({ from: at('   |---|---|') - 1, to: at('   |---|---|'), insert: '' })],
    ['the fence made mermaid', () => ({ from: at('```js') + 3, to: at('```js') + 5, insert: 'mermaid' })],
    ['an opening fence that swallows the rest', () => ({ from: at('# Title'), insert: '```\n' })],
    ['the display math closed early', () => ({ from: at('x^2'), insert: '$$\n' })],
    ['a quote marker removed', () => ({ from: at('> quoted'), to: at('> quoted') + 2, insert: '' })],
    ['everything replaced', (d) => ({ from: 0, to: d.length, insert: '| x |\n|---|\n\n![p](p.png)' })],
  ])('%s', (_what, change) => {
    let s = state(DOC);
    scanBlocks(s);
    // A few keystrokes in a row, each rescanned as the fields do.
    for (let i = 0; i < 3; i++) {
      const tr = s.update({ changes: i === 0 ? change(s.doc.toString()) : { from: s.doc.length, insert: 'x' } });
      s = tr.state;
      full(s);
      expect(scanBlocks(s)).toEqual(walkWhole(state(s.doc.toString())));
    }
  });

  it('finds the same in the untouched document as before any edit', () => {
    const s = state(DOC);
    const scan = scanBlocks(s);
    expect(scan).toEqual(walkWhole(s));
    expect(scan.images.map((i) => i.alt)).toEqual(['a cat', 'first', 'second', 'in quote', 'listed']);
    expect(scan.tables.map((t) => s.sliceDoc(t.from, t.to))).toEqual(['   | a | b |\n   |---|---|\n   | 1 | 2']);
    expect(scan.displayMath).toHaveLength(1);
    expect(scan.diagrams.map((d) => d.source)).toEqual(['graph TD; A-->B\n']);
  });
});
