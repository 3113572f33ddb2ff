// The program's own Markdown syntax on top of the GitHub-flavoured parser: ==highlight==,
// footnote references and definitions, $inline math$, $$ display math $$ blocks and a
// front-matter block on the first line. Other editor groups match on the node names.
import type { Input } from '@lezer/common';
import { tags } from '@lezer/highlight';
import type { BlockContext, DelimiterType, InlineContext, Line, MarkdownConfig } from '@lezer/markdown';

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const WHITESPACE = /\s|^$/;

const HighlightDelim: DelimiterType = { resolve: 'Highlight', mark: 'HighlightMark' };

/** "==text==", delimited like emphasis. */
export const Highlight: MarkdownConfig = {
  defineNodes: [
    { name: 'Highlight', style: { 'Highlight/...': tags.special(tags.emphasis) } },
    { name: 'HighlightMark', style: tags.processingInstruction },
  ],
  parseInline: [
    {
      name: 'Highlight',
      parse(cx, next, pos) {
        if (next !== 61 /* = */ || cx.char(pos + 1) !== 61 || cx.char(pos + 2) === 61) return -1;
        const before = cx.slice(pos - 1, pos);
        const after = cx.slice(pos + 2, pos + 3);
        const sBefore = WHITESPACE.test(before);
        const sAfter = WHITESPACE.test(after);
        const pBefore = ASCII_PUNCTUATION.test(before);
        const pAfter = ASCII_PUNCTUATION.test(after);
        return cx.addDelimiter(
          HighlightDelim,
          pos,
          pos + 2,
          !sAfter && (!pAfter || sBefore || pBefore),
          !sBefore && (!pBefore || sAfter || pAfter),
        );
      },
      after: 'Emphasis',
    },
  ],
};

const FOOTNOTE_DEFINITION = /^\[\^[^\]]+\]:\s/;

/** "[^label]" references and one-line "[^label]: text" definitions. */
export const Footnotes: MarkdownConfig = {
  defineNodes: [
    { name: 'FootnoteReference' },
    { name: 'FootnoteMark', style: tags.processingInstruction },
    { name: 'FootnoteLabel', style: tags.labelName },
    { name: 'FootnoteDefinition', block: true },
  ],
  parseInline: [
    {
      name: 'FootnoteReference',
      parse(cx: InlineContext, next, pos) {
        if (next !== 91 /* [ */ || cx.char(pos + 1) !== 94 /* ^ */) return -1;
        for (let i = pos + 2; i < cx.end; i++) {
          const ch = cx.char(i);
          if (ch === 10) return -1;
          if (ch !== 93 /* ] */) continue;
          if (i === pos + 2) return -1;
          return cx.addElement(
            cx.elt('FootnoteReference', pos, i + 1, [
              cx.elt('FootnoteMark', pos, pos + 2),
              cx.elt('FootnoteLabel', pos + 2, i),
              cx.elt('FootnoteMark', i, i + 1),
            ]),
          );
        }
        return -1;
      },
      before: 'Link',
    },
  ],
  parseBlock: [
    {
      name: 'FootnoteDefinition',
      parse(cx: BlockContext, line: Line) {
        const text = line.text.slice(line.pos);
        const m = FOOTNOTE_DEFINITION.exec(text);
        if (!m) return false;
        const from = cx.lineStart + line.pos;
        const to = cx.lineStart + line.text.length;
        const bodyFrom = from + m[0].length;
        const children = cx.parser.parseInline(line.text.slice(line.pos + m[0].length), bodyFrom);
        cx.addElement(cx.elt('FootnoteDefinition', from, to, children));
        cx.nextLine();
        return true;
      },
      before: 'LinkReference',
    },
  ],
};

/** "$formula$" on one line, not "$$" and without spaces just inside the signs. */
export const InlineMath: MarkdownConfig = {
  defineNodes: [{ name: 'InlineMath' }, { name: 'InlineMathMark', style: tags.processingInstruction }],
  parseInline: [
    {
      name: 'InlineMath',
      parse(cx, next, pos) {
        if (next !== 36 /* $ */) return -1;
        if (cx.char(pos - 1) === 36) return -1;
        const first = cx.char(pos + 1);
        if (first === -1 || first === 36 || first === 32 || first === 10) return -1;
        for (let i = pos + 1; i < cx.end; i++) {
          const ch = cx.char(i);
          if (ch === 10) return -1;
          if (ch !== 36) continue;
          // Only the first closing sign is considered.
          if (cx.char(i - 1) === 32 || cx.char(i + 1) === 36) return -1;
          return cx.addElement(
            cx.elt('InlineMath', pos, i + 1, [cx.elt('InlineMathMark', pos, pos + 1), cx.elt('InlineMathMark', i, i + 1)]),
          );
        }
        return -1;
      },
      before: 'Emphasis',
    },
  ],
};

/** The block context's input is not public API, but a block that needs a closing line must look ahead. */
function inputOf(cx: BlockContext): Input {
  return (cx as unknown as { input: Input }).input;
}

/** Whether a line after `from` satisfies `closes`; scans raw text in chunks. */
function hasClosingLine(cx: BlockContext, from: number, closes: (raw: string) => boolean): boolean {
  const input = inputOf(cx);
  let pos = from;
  let carry = '';
  while (pos < input.length) {
    const end = Math.min(input.length, pos + 8192);
    const text = carry + input.read(pos, end);
    pos = end;
    const lines = text.split('\n');
    carry = lines.pop() ?? '';
    for (const raw of lines) if (closes(raw)) return true;
  }
  return closes(carry);
}

interface LineDepth {
  depth: number;
}

/** Consumes lines up to and including the first one that `closes`; false when the container ends first. */
function consumeFenced(cx: BlockContext, line: Line, closes: (line: Line) => boolean, marks: ReturnType<BlockContext['elt']>[]): boolean {
  const stackDepth = (cx as unknown as { stack: unknown[] }).stack.length;
  while (cx.nextLine()) {
    if ((line as unknown as LineDepth).depth < stackDepth) return false;
    for (const m of line.markers) marks.push(m);
    if (closes(line)) {
      cx.nextLine();
      return true;
    }
  }
  return false;
}

const DISPLAY_FENCE = /^\$\$\s*$/;

/** A "$$" line up to the next "$$" line; without a closing line there is no block. */
export const DisplayMath: MarkdownConfig = {
  defineNodes: [{ name: 'DisplayMath', block: true }],
  parseBlock: [
    {
      name: 'DisplayMath',
      parse(cx, line) {
        if (!DISPLAY_FENCE.test(line.text.slice(line.pos))) return false;
        // Nested in a quote, the raw lines carry their quote signs.
        const strip = cx.depth > 1 ? /^[\s>]*/ : /^\s*/;
        const closes = (raw: string) => DISPLAY_FENCE.test(raw.replace(strip, ''));
        if (!hasClosingLine(cx, cx.lineStart + line.text.length + 1, closes)) return false;
        const from = cx.lineStart + line.pos;
        const marks: ReturnType<BlockContext['elt']>[] = [];
        consumeFenced(cx, line, (l) => DISPLAY_FENCE.test(l.text.slice(l.pos)), marks);
        cx.addElement(cx.elt('DisplayMath', from, cx.prevLineEnd(), marks));
        return true;
      },
      before: 'FencedCode',
    },
  ],
};

const FRONT_MATTER_FENCE = /^---\s*$/;

/** "---" on the document's first line up to the next "---" line. */
export const FrontMatter: MarkdownConfig = {
  defineNodes: [{ name: 'FrontMatter', block: true }],
  parseBlock: [
    {
      name: 'FrontMatter',
      parse(cx, line) {
        if (cx.lineStart !== 0 || cx.depth > 1 || !FRONT_MATTER_FENCE.test(line.text)) return false;
        const closes = (raw: string) => FRONT_MATTER_FENCE.test(raw);
        if (!hasClosingLine(cx, line.text.length + 1, closes)) return false;
        const marks: ReturnType<BlockContext['elt']>[] = [];
        consumeFenced(cx, line, (l) => FRONT_MATTER_FENCE.test(l.text), marks);
        cx.addElement(cx.elt('FrontMatter', 0, cx.prevLineEnd(), marks));
        return true;
      },
      before: 'LinkReference',
    },
  ],
};

/** In the order the extension set adds them after the GitHub-flavoured extensions. */
export const quilloryMarkdownExtensions: MarkdownConfig[] = [Highlight, Footnotes, FrontMatter, InlineMath, DisplayMath];
