// The developer benchmark: builds a long generated document the way the editor pane does
// and times each step of creating, mounting, reading and editing it, in a text report.
import { EditorView } from '@codemirror/view';
import { countWords } from './countWords';
import { buildEditorExtensions, createEditorState } from './extensions';
import { extractHeadings } from './headings';

const SENTENCE = 'The quick brown fox jumps over the lazy dog and then runs away from the big cat in the dark forest.';

/** Chapters every 100 lines, sections every 20, a blank every 5, sentences between; no final LF. */
export function generateBenchmarkDoc(lines: number): string {
  const out: string[] = new Array(lines);
  for (let i = 0; i < lines; i++) {
    if (i % 100 === 0) out[i] = `# Chapter ${i / 100 + 1}`;
    else if (i % 20 === 0) out[i] = `## Section ${i / 20 + 1}`;
    else if (i % 5 === 0) out[i] = '';
    else out[i] = SENTENCE;
  }
  return out.join('\n');
}

const ms = (t: number) => t.toFixed(1);

function timed<T>(run: () => T): [T, number] {
  const t0 = performance.now();
  const value = run();
  return [value, performance.now() - t0];
}

export async function runBenchmark(lines = 150000): Promise<string> {
  const report = [`=== Quillory Benchmark: ${lines} lines ===`, ''];

  const [doc, genMs] = timed(() => generateBenchmarkDoc(lines));
  report.push(`Doc generation: ${ms(genMs)}ms (${(doc.length / 1048576).toFixed(1)} MB)`);

  const [plain, plainMs] = timed(() => createEditorState(doc, buildEditorExtensions({ wysiwyg: false })));
  report.push(`EditorState creation (plain): ${ms(plainMs)}ms`);
  const [, wysiwygMs] = timed(() => createEditorState(doc, buildEditorExtensions({ wysiwyg: true })));
  report.push(`EditorState creation (WYSIWYG): ${ms(wysiwygMs)}ms`);

  const parent = document.createElement('div');
  parent.style.cssText = 'position:fixed;left:-10000px;top:0;width:800px;height:600px;';
  document.body.append(parent);
  let view: EditorView | null = null;
  // Detached from every tab, and gone again even when a step throws.
  const discard = () => {
    view?.destroy();
    view = null;
    parent.remove();
  };
  try {
    const [mounted, mountMs] = timed(() => new EditorView({ state: plain, parent }));
    view = mounted;
    report.push(`EditorView mount: ${ms(mountMs)}ms`);
    {
      const [text, textMs] = timed(() => mounted.state.doc.toString());
      report.push(`doc.toString(): ${ms(textMs)}ms`);
      report.push(`countWords (full doc): ${ms(timed(() => countWords(text))[1])}ms`);
      report.push(`extractHeadings: ${ms(timed(() => extractHeadings(mounted.state))[1])}ms`);

      const mid = Math.floor(mounted.state.doc.length / 2);
      report.push(`Single char insert (mid-doc): ${ms(timed(() => mounted.dispatch({ changes: { from: mid, insert: 'x' } }))[1])}ms`);

      const times: number[] = [];
      for (let i = 0; i < 20; i++) {
        const head = mounted.state.selection.main.head;
        times.push(timed(() => mounted.dispatch({ changes: { from: head, insert: 'a' } }))[1]);
      }
      const sorted = [...times].sort((a, b) => a - b);
      const avg = times.reduce((a, b) => a + b, 0) / times.length;
      const p95 = sorted[Math.floor(times.length * 0.95)];
      const max = sorted[sorted.length - 1];
      report.push(`Typing (20 chars): avg=${ms(avg)}ms, p95=${ms(p95)}ms, max=${ms(max)}ms`);

      const end = mounted.state.doc.length;
      report.push(`Scroll to end: ${ms(timed(() => mounted.dispatch({ selection: { anchor: end }, scrollIntoView: true }))[1])}ms`);
      const third = Math.floor(mounted.state.doc.length / 3);
      report.push(`Selection change (mid-doc): ${ms(timed(() => mounted.dispatch({ selection: { anchor: third } }))[1])}ms`);

      discard();
      const memory = (performance as { memory?: { usedJSHeapSize: number; totalJSHeapSize: number } }).memory;
      if (memory) {
        report.push(`JS heap: ${(memory.usedJSHeapSize / 1048576).toFixed(1)} MB / ${(memory.totalJSHeapSize / 1048576).toFixed(1)} MB`);
      }

      const mark = (v: number) => (v < 16 ? '✓' : '✗ SLOW');
      report.push('', '--- Summary ---', 'Target: typing < 16ms (60fps), insert < 5ms');
      report.push(`Typing avg: ${ms(avg)}ms ${mark(avg)}`, `Typing p95: ${ms(p95)}ms ${mark(p95)}`);
    }
  } finally {
    discard();
  }
  return report.join('\n');
}
