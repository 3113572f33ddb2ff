// The heading list of a document (outline, status, chunking aids), read from the syntax
// tree as far as the parser has got.
import { syntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';

export interface HeadingEntry {
  level: number;
  text: string;
  /** Document offset of the start of the heading node. */
  from: number;
}

const ATX = /^ATXHeading([1-6])$/;

export function extractHeadings(state: EditorState): HeadingEntry[] {
  const headings: HeadingEntry[] = [];
  syntaxTree(state).iterate({
    enter(node) {
      const m = ATX.exec(node.name);
      if (!m) return;
      // From the node's start, so that indentation and quote signs before the "#" go too.
      const line = state.doc.lineAt(node.from);
      const text = state.sliceDoc(node.from, line.to).replace(/^#+\s*/, '').trim();
      if (text !== '') headings.push({ level: Number(m[1]), text, from: node.from });
      return false;
    },
  });
  return headings;
}
