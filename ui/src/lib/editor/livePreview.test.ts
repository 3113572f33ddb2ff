import { EditorSelection } from '@codemirror/state';
import { Decoration, type DecorationSet, type EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { CheckboxWidget } from './checkbox';
import { composition, setComposing } from './composition';
import { livePreview } from './livePreview';
import { mdState, mountView } from './testing';

let views: EditorView[] = [];
afterEach(() => {
  for (const v of views) v.destroy();
  views = [];
});

/** A view with the preview plugin; "|" in the text places the cursor. */
function preview(text: string) {
  const plugin = livePreview();
  const view = mountView(mdState(text, [composition, plugin]));
  views.push(view);
  const decos = () => describe_(view, view.plugin(plugin)!.decorations);
  return { view, plugin, decos };
}

/** Each decoration as "kind:text", kind being its class, "remove", "box" or "line"; by position, then name. */
function describe_(view: EditorView, set: DecorationSet): string[] {
  const found: [number, string][] = [];
  const out = { push: (s: string) => found.push([pos, s]) };
  let pos = 0;
  set.between(0, view.state.doc.length, (from, to, deco: Decoration) => {
    pos = from;
    const spec = deco.spec as { class?: string; widget?: unknown };
    const text = view.state.sliceDoc(from, to);
    if (spec.widget instanceof CheckboxWidget) out.push(`box${spec.widget.checked ? '[x]' : '[ ]'}:${text}`);
    else if (from === to) out.push(`line.${(spec.class ?? '').replace('cm-quillory-', '')}@${view.state.doc.lineAt(from).number}`);
    else if (spec.class) out.push(`${spec.class.replace('cm-quillory-', '')}:${text}`);
    else out.push(`remove:${text}`);
  });
  return found.sort((a, b) => a[0] - b[0] || a[1].localeCompare(b[1])).map(([, s]) => s);
}

describe('headings', () => {
  it('removes the signs and the space after them when the cursor is elsewhere', () => {
    expect(preview('## Title\n\n|x').decos()).toEqual(['remove:##', 'remove: ']);
  });

  it.each([
    ['at the line start', '|## Title\n\nx'],
    ['at the end of the heading', '## Title|\n\nx'],
  ])('dims them with the cursor %s', (_n, text) => {
    expect(preview(text).decos()).toEqual(['marker-visible:##', 'marker-visible: ']);
  });

  it('with closing signs removes the space after the closing ones', () => {
    const { view, decos } = preview('# A #  \n\n|x');
    expect(decos()).toEqual(['remove:#', 'remove:#', 'remove:  ']);
    // The space after the opening sign stays.
    expect(view.state.doc.line(1).text).toBe('# A #  ');
  });

  it('does not enter: bold in a heading keeps its stars', () => {
    expect(preview('# A **b**\n\n|x').decos()).toEqual(['remove:#', 'remove: ']);
  });
});

describe('inline marks', () => {
  it.each([
    ['**bold**', ['bold:**bold**', 'remove:**', 'remove:**']],
    ['*it*', ['italic:*it*', 'remove:*', 'remove:*']],
    ['~~gone~~', ['remove:~~', 'strikethrough:~~gone~~', 'remove:~~']],
    ['`code`', ['inline-code:`code`', 'remove:`', 'remove:`']],
    ['==hi==', ['highlight:==hi==', 'remove:==', 'remove:==']],
  ])('%s off the cursor line', (src, expected) => {
    expect(preview(`a ${src} b\n\n|x`).decos()).toEqual(expected);
  });

  it('dims the marks of a node the cursor touches', () => {
    expect(preview('a **bo|ld** b').decos()).toEqual(['bold:**bold**', 'marker-visible:**', 'marker-visible:**']);
  });

  it('a link inside bold keeps its raw marks', () => {
    expect(preview('**see [a](b)**\n\n|x').decos()).toEqual(['bold:**see [a](b)**', 'remove:**', 'remove:**']);
  });
});

describe('links', () => {
  it('removes brackets and target, styles the text, leaves a title', () => {
    expect(preview('go [there](example.org "T") now\n\n|x').decos()).toEqual([
      'remove:[',
      'link-text:there',
      'remove:]',
      'remove:(',
      'remove:example.org',
      'remove:)',
    ]);
  });

  it('dims them under the cursor', () => {
    expect(preview('[th|ere](u)').decos()).toEqual([
      'marker-visible:[',
      'link-text:there',
      'marker-visible:]',
      'marker-visible:(',
      'marker-visible:u',
      'marker-visible:)',
    ]);
  });
});

describe('blocks', () => {
  it('a three-line quote hides its signs but keeps their width; the cursor shows them all', () => {
    const text = '> one\n> two\n> three\n\nx';
    const hidden = preview(text + '|').decos();
    expect(hidden.filter((d) => d.startsWith('hidden'))).toEqual(['hidden:> ', 'hidden:> ', 'hidden:> ']);
    expect(hidden.filter((d) => d.startsWith('line'))).toEqual([
      'line.blockquote-line@1',
      'line.blockquote-line@2',
      'line.blockquote-line@3',
    ]);
    const shown = preview('> one\n> t|wo\n> three\n\nx').decos();
    expect(shown.filter((d) => d.startsWith('marker'))).toHaveLength(3);
  });

  it('walks into a quote: a callout title is decorated too', () => {
    expect(preview('> [!NOTE] **Hey**\n\n|x').decos()).toContain('bold:**Hey**');
  });

  it('fenced code hides its fences (keeping their lines) and styles every line', () => {
    expect(preview('```js\nlet a;\n```\n\n|x').decos()).toEqual([
      'hidden:```',
      'line.codeblock-line@1',
      'hidden:js',
      'line.codeblock-line@2',
      'hidden:```',
      'line.codeblock-line@3',
    ]);
  });

  it('a rule gets its line class and hidden characters', () => {
    expect(preview('a\n\n---\n\n|x').decos()).toEqual(['hidden:---', 'line.hr-widget@3']);
  });

  it('front matter and footnote definitions get line classes', () => {
    const d = preview('---\nt: 1\n---\n\n[^1]: note\n\n|x').decos();
    expect(d.filter((s) => s.startsWith('line'))).toEqual([
      'line.frontmatter@1',
      'line.frontmatter@2',
      'line.frontmatter@3',
      'line.footnote-def@5',
    ]);
  });

  it('footnote references are styled with hidden marks', () => {
    expect(preview('a[^1] b\n\n|x').decos()).toEqual(['footnote-ref:[^1]', 'hidden:[^', 'hidden:]']);
  });

  it('images without the picture group: alternative text styled, the rest hidden, whatever the cursor', () => {
    const expected = ['hidden:![', 'image-inline:alt', 'hidden:](p.png)'];
    expect(preview('![alt](p.png)\n\n|x').decos()).toEqual(expected);
    expect(preview('![al|t](p.png)').decos()).toEqual(expected);
  });
});

describe('tasks', () => {
  it('shows only the box and the text when the cursor is elsewhere; a checked one is struck', () => {
    expect(preview('- [X] done\n- [ ] todo\n\n|x').decos()).toEqual([
      'remove:- ',
      'box[x]:[X]',
      'task-checked: done',
      'remove:- ',
      'box[ ]:[ ]',
    ]);
  });

  it('dims the marker when the cursor touches it', () => {
    expect(preview('- |[x] done').decos()).toEqual(['marker-visible:[x]']);
  });

  it.each([
    ['a capital X', '- [X] a\n\n|x', '- [ ] a'],
    ['an empty box', '- [ ] a\n\n|x', '- [x] a'],
  ])('pressing %s writes the other state', (_n, text, line1) => {
    const { view } = preview(text);
    const box = view.dom.querySelector('.cm-quillory-checkbox-widget')!;
    expect(box.getAttribute('role')).toBe('checkbox');
    box.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(view.state.doc.line(1).text).toBe(line1);
  });
});

describe('when it rebuilds', () => {
  it('keeps the reveal state while the cursor moves within its line', () => {
    const { view, decos } = preview('|**a** and **b**\n\nx');
    const first = decos();
    expect(first).toEqual(['bold:**a**', 'marker-visible:**', 'marker-visible:**', 'bold:**b**', 'remove:**', 'remove:**']);
    view.dispatch({ selection: EditorSelection.cursor(12) });
    expect(decos()).toEqual(first);
    // Leaving the line rebuilds.
    view.dispatch({ selection: EditorSelection.cursor(view.state.doc.length) });
    expect(decos().filter((d) => d.startsWith('marker'))).toEqual([]);
  });

  it('holds still while an input method composes, and rebuilds when it ends', () => {
    const { view, decos } = preview('**a**\n\nx|');
    view.dispatch({ effects: setComposing.of(true) });
    view.dispatch({ selection: EditorSelection.cursor(2) });
    expect(decos()).toEqual(['bold:**a**', 'remove:**', 'remove:**']);
    view.dispatch({ effects: setComposing.of(false) });
    expect(decos()).toEqual(['bold:**a**', 'marker-visible:**', 'marker-visible:**']);
  });

  it('composition end reaches the flag 20 ms after the event', async () => {
    const { view } = preview('x|');
    view.contentDOM.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
    expect(view.state.field(composition[0] as never)).toBe(true);
    view.contentDOM.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }));
    expect(view.state.field(composition[0] as never)).toBe(true);
    await new Promise((r) => setTimeout(r, 40));
    expect(view.state.field(composition[0] as never)).toBe(false);
  });
});
