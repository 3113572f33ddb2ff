// Turning Markdown into the mind map's tree and folding it to a level. The transformer runs
// without markmap's plugins: those fetch highlighting and formula scripts from the network
// when they meet code or math, and the map must work offline.
import { Transformer } from 'markmap-lib/no-plugins';

/** 1, 2 or 3 folds below that depth; null expands everything. */
export type FoldLevel = 1 | 2 | 3 | null;

const transformer = new Transformer([]);

export type MindmapNode = ReturnType<Transformer['transform']>['root'];

/** The tree of `content`; an empty text is a single empty heading, so the map is never empty. */
export function mindmapTree(content: string): MindmapNode {
  return transformer.transform(content === '' ? '# ' : content).root;
}

/** Sets every node's fold flag for `level`, from the root down; a node without a depth of its
 *  own is one deeper than its parent, the root 0. */
export function applyFoldLevel(root: MindmapNode, level: FoldLevel): MindmapNode {
  const visit = (node: MindmapNode, depth: number): void => {
    const own = (node as { depth?: unknown }).depth;
    const d = typeof own === 'number' ? own : depth;
    const hasChildren = (node.children?.length ?? 0) > 0;
    if (level !== null && d >= level && hasChildren) node.payload = { ...node.payload, fold: 1 };
    else if (node.payload) node.payload = { ...node.payload, fold: 0 };
    for (const child of node.children ?? []) visit(child, d + 1);
  };
  visit(root, 0);
  return root;
}
