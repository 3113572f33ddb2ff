// One walk over the syntax tree finds what the block-drawing fields replace (pictures,
// tables, display math, diagrams). The fields of one state share the walk: it is kept per
// tree and text, so the four fields rebuilding after one keystroke walk the document once,
// and that walk goes into the top-level blocks the edit reparsed only.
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

// What one top-level block holds, its positions counted from the block's start. An edit
// reparses only the blocks around it; the parser hands the others over as the same tree
// objects, whose text is unchanged, so their finds are reused and a keystroke walks only
// the list of blocks and the blocks it touched.
const blockCache = new WeakMap<Tree, BlockScan>();

function scanNode(tree: Tree, doc: Text, offset: number, scan: BlockScan): void {
  tree.iterate({
    enter(ref) {
      switch (ref.name) {
        case 'Image': {
          const url = ref.node.getChild('URL');
          const text = doc.sliceString(offset + ref.from, offset + ref.to);
          const close = text.indexOf(']', 2);
          scan.images.push({
            from: ref.from,
            to: ref.to,
            target: url ? doc.sliceString(offset + url.from, offset + url.to) : '',
            alt: text.slice(2, close < 0 ? text.length : close),
          });
          return false;
        }
        case 'Table':
          scan.tables.push({ from: ref.from, to: ref.to });
          return false;
        case 'DisplayMath':
          scan.displayMath.push({ from: ref.from, to: ref.to });
          return false;
        case 'FencedCode': {
          const info = ref.node.getChild('CodeInfo');
          if (info && doc.sliceString(offset + info.from, offset + info.to).trim().toLowerCase() === 'mermaid') {
            const marks = ref.node.getChildren('CodeMark');
            let source: string | null = null;
            if (marks.length >= 2) {
              const start = doc.lineAt(offset + marks[0].from).number + 1;
              const closeLine = doc.lineAt(offset + marks[marks.length - 1].from);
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
}

function scanBlock(block: Tree, doc: Text, from: number): BlockScan {
  let scan = blockCache.get(block);
  if (!scan) {
    scan = { images: [], tables: [], displayMath: [], diagrams: [] };
    scanNode(block, doc, from, scan);
    blockCache.set(block, scan);
  }
  return scan;
}

export function scanBlocks(state: EditorState): BlockScan {
  const tree = syntaxTree(state);
  const hit = cache.get(tree);
  if (hit && hit.doc === state.doc) return hit.scan;
  const scan: BlockScan = { images: [], tables: [], displayMath: [], diagrams: [] };
  const doc = state.doc;
  const add = (part: BlockScan, at: number) => {
    for (const n of part.images) scan.images.push({ ...n, from: at + n.from, to: at + n.to });
    // The parser leaves a row's outer pipes out of the node at times; the table is drawn
    // over whole lines, so whole lines are its reach.
    for (const n of part.tables) scan.tables.push({ from: doc.lineAt(at + n.from).from, to: doc.lineAt(at + n.to).to });
    for (const n of part.displayMath) scan.displayMath.push({ from: at + n.from, to: at + n.to });
    for (const n of part.diagrams) scan.diagrams.push({ ...n, from: at + n.from, to: at + n.to });
  };
  // The document node holds nothing sought itself; each of its children is a block.
  for (let child = tree.topNode.firstChild; child; child = child.nextSibling) {
    if (child.tree) {
      add(scanBlock(child.tree, doc, child.from), child.from);
    } else {
      // A node packed into a buffer: small, walked in place.
      const part: BlockScan = { images: [], tables: [], displayMath: [], diagrams: [] };
      scanNode(child.toTree(), doc, child.from, part);
      add(part, child.from);
    }
  }
  cache.set(tree, { doc, scan });
  return scan;
}

/** Whether the syntax tree differs between the two states. */
export function treeChanged(before: EditorState, after: EditorState): boolean {
  return syntaxTree(before) !== syntaxTree(after);
}
