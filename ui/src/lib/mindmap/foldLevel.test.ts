// Markdown to the mind map's tree, and the fold flags each level sets.
import { describe, expect, it } from 'vitest';
import { applyFoldLevel, mindmapTree, type FoldLevel, type MindmapNode } from './foldLevel';

const DOC = '# Book\n## Part one\n### Chapter 1\n- scene a\n- scene b\n### Chapter 2\n## Part two\n';

/** Each node as "label:fold" (fold blank when unset), depth-first. */
function folds(node: MindmapNode): string[] {
  const fold = node.payload?.fold;
  return [`${node.content}:${fold ?? ''}`, ...(node.children ?? []).flatMap(folds)];
}

describe('mindmapTree', () => {
  it('turns headings and list items into a tree', () => {
    const shape = (n: MindmapNode): unknown => [n.content, ...(n.children ?? []).map(shape)];
    expect(shape(mindmapTree(DOC))).toEqual(['Book', ['Part one', ['Chapter 1', ['scene a'], ['scene b']], ['Chapter 2']], ['Part two']]);
  });

  it('shows an empty document as one empty heading', () => {
    expect(mindmapTree('')).toMatchObject({ content: '', children: [] });
  });

  it('leaves code and math as text instead of loading anything for them', () => {
    const tree = mindmapTree('# Sums\n## $a^2$\n## `code`\n');
    expect(tree.children?.map((c) => c.content)).toEqual(['&#x24;a^2&#x24;', '<code>code</code>']);
  });
});

describe('applyFoldLevel', () => {
  it.each<[FoldLevel, string[]]>([
    [1, ['Book:', 'Part one:1', 'Chapter 1:1', 'scene a:', 'scene b:', 'Chapter 2:', 'Part two:']],
    [2, ['Book:', 'Part one:', 'Chapter 1:1', 'scene a:', 'scene b:', 'Chapter 2:', 'Part two:']],
    [3, ['Book:', 'Part one:', 'Chapter 1:', 'scene a:', 'scene b:', 'Chapter 2:', 'Part two:']],
  ])('level %s folds the nodes at that depth or deeper that have children', (level, expected) => {
    expect(folds(applyFoldLevel(mindmapTree(DOC), level))).toEqual(expected);
  });

  it('expands all by clearing every fold flag that a payload holds', () => {
    const folded = applyFoldLevel(mindmapTree(DOC), 1);
    expect(folds(applyFoldLevel(folded, null))).toEqual(['Book:', 'Part one:0', 'Chapter 1:0', 'scene a:', 'scene b:', 'Chapter 2:', 'Part two:']);
  });

  it('takes a depth given on a node over its place in the tree', () => {
    const root = { content: 'r', children: [{ content: 'deep', depth: 5, children: [{ content: 'leaf', children: [] }] }] } as MindmapNode;
    expect(folds(applyFoldLevel(root, 3))).toEqual(['r:', 'deep:1', 'leaf:']);
  });
});
