// One walk over the whole syntax tree finds what the block-drawing fields replace (pictures,
// tables, display math, diagrams). The fields of one state share the walk: it is kept per
// tree and text, so the four fields rebuilding after one keystroke walk the document once.
import { syntaxTree } from '@codemirror/language';
import type { EditorState, Text } from '@codemirror/state';
import type { Tree } from '@lezer/common';

export interface ImageNode {
  from: number;
  to: number;
  /** The link target as written (empty when the link has none). */
  target: string;
  alt: string;
}

export interface RangeNode {
  from: number;
  to: number;
}

export interface DiagramNode extends RangeNode {
  /** The text between the fences; null when the block has no closing fence. */
  source: string | null;
}

export interface BlockScan {
  images: ImageNode[];
  tables: RangeNode[];
  displayMath: RangeNode[];
  diagrams: DiagramNode[];
}

// Nodes that hold nothing the scan looks for. Pictures inside a table stay with the table,
// which shows its cells as text.
const OPAQUE = new Set(['InlineCode', 'CodeBlock', 'HTMLBlock', 'FrontMatter', 'CommentBlock', 'InlineMath', 'Table']);

const cache = new WeakMap<Tree, { doc: Text; scan: BlockScan }>();

export function scanBlocks(state: EditorState): BlockScan {
  const tree = syntaxTree(state);
  const hit = cache.get(tree);
  if (hit && hit.doc === state.doc) return hit.scan;
  const scan: BlockScan = { images: [], tables: [], displayMath: [], diagrams: [] };
  const doc = state.doc;
  tree.iterate({
    enter(ref) {
      switch (ref.name) {
        case 'Image': {
          const url = ref.node.getChild('URL');
          const text = doc.sliceString(ref.from, ref.to);
          const close = text.indexOf(']', 2);
          scan.images.push({
            from: ref.from,
            to: ref.to,
            target: url ? doc.sliceString(url.from, url.to) : '',
            alt: text.slice(2, close < 0 ? text.length : close),
          });
          return false;
        }
        case 'Table':
          // The parser leaves a row's outer pipes out of the node at times; the table is
          // drawn over whole lines, so whole lines are its reach.
          scan.tables.push({ from: doc.lineAt(ref.from).from, to: doc.lineAt(ref.to).to });
          return false;
        case 'DisplayMath':
          scan.displayMath.push({ from: ref.from, to: ref.to });
          return false;
        case 'FencedCode': {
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
        default:
          return !OPAQUE.has(ref.name);
      }
    },
  });
  cache.set(tree, { doc, scan });
  return scan;
}

/** Whether the syntax tree differs between the two states. */
export function treeChanged(before: EditorState, after: EditorState): boolean {
  return syntaxTree(before) !== syntaxTree(after);
}
