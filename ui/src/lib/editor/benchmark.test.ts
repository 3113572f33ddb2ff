// The developer benchmark's generated document and report, and the scroll-and-edit test on
// real views with its waits taken out.
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { generateBenchmarkDoc, runBenchmark } from './benchmark';
import { runScrollEditTest } from './scroll-edit-test';

const SENTENCE = 'The quick brown fox jumps over the lazy dog and then runs away from the big cat in the dark forest.';

describe('the benchmark document', () => {
  it('has 1500 chapters in 150000 lines, sections, blanks and sentences between, and no final LF', () => {
    const doc = generateBenchmarkDoc(150000);
    const lines = doc.split('\n');
    expect(lines).toHaveLength(150000);
    expect(doc.endsWith('\n')).toBe(false);
    expect(lines.filter((l) => l.startsWith('# Chapter '))).toHaveLength(1500);
    expect(lines.filter((l) => l.startsWith('## Section '))).toHaveLength(6000);
    expect(lines[149900]).toBe('# Chapter 1500');
  });

  it.each<[number, string]>([
    [0, '# Chapter 1'],
    [1, SENTENCE],
    [5, ''],
    [20, '## Section 2'],
    [100, '# Chapter 2'],
    [120, '## Section 7'],
    [125, ''],
    [199, SENTENCE],
  ])('line %i is %j', (i, text) => {
    expect(generateBenchmarkDoc(201).split('\n')[i]).toBe(text);
  });
});

describe('the benchmark report', () => {
  it('times every step in order and leaves no view behind', { timeout: 30000 }, async () => {
    const before = document.body.childElementCount;
    const report = (await runBenchmark(2000)).split('\n');
    const figure = String.raw`\d+\.\d`;
    const expected = [
      '=== Quillory Benchmark: 2000 lines ===',
      '',
      `Doc generation: ${figure}ms \\(${figure} MB\\)`,
      `EditorState creation \\(plain\\): ${figure}ms`,
      `EditorState creation \\(WYSIWYG\\): ${figure}ms`,
      `EditorView mount: ${figure}ms`,
      `doc.toString\\(\\): ${figure}ms`,
      `countWords \\(full doc\\): ${figure}ms`,
      `extractHeadings: ${figure}ms`,
      `Single char insert \\(mid-doc\\): ${figure}ms`,
      `Typing \\(20 chars\\): avg=${figure}ms, p95=${figure}ms, max=${figure}ms`,
      `Scroll to end: ${figure}ms`,
      `Selection change \\(mid-doc\\): ${figure}ms`,
      '',
      '--- Summary ---',
      'Target: typing < 16ms \\(60fps\\), insert < 5ms',
      `Typing avg: ${figure}ms (✓|✗ SLOW)`,
      `Typing p95: ${figure}ms (✓|✗ SLOW)`,
    ];
    // jsdom reports no heap figures.
    expect(report).toHaveLength(expected.length);
    report.forEach((line, i) => expect(line).toMatch(new RegExp(`^${expected[i]}$`)));
    expect(document.body.childElementCount).toBe(before);
  });
});

describe('the scroll-and-edit test', () => {
  const views: EditorView[] = [];
  afterEach(() => views.splice(0).forEach((v) => v.destroy()));

  function viewOfLines(n: number): EditorView {
    const doc = Array.from({ length: n }, (_, i) => `line ${i + 1} of the test text`).join('\n');
    const view = new EditorView({ state: EditorState.create({ doc }), parent: document.body });
    views.push(view);
    return view;
  }
  const quick = { wait: async () => {}, log: () => {} };

  it('stops with an error without a view', async () => {
    await expect(runScrollEditTest({ ...quick, view: null })).rejects.toThrow('No active EditorView. Open a file first.');
  });

  it('skips a document of fewer than 5000 lines and leaves it alone', async () => {
    const view = viewOfLines(4999);
    const before = view.state.doc.toString();
    expect(await runScrollEditTest({ ...quick, view, save: null })).toBe(
      'SKIP: Document has only 4999 lines. Open a file with >5000 lines (e.g. quillory-150k.md).',
    );
    expect(view.state.doc.toString()).toBe(before);
  });

  it('types the five markers where it clicked, saves, and reports every check passed', async () => {
    const view = viewOfLines(5000);
    const save = vi.fn(async () => {});
    const log: string[] = [];
    const report = await runScrollEditTest({ ...quick, view, save, log: (l) => log.push(l) });
    const doc = view.state.doc;
    expect(save).toHaveBeenCalledTimes(1);
    for (const [name, line] of [['A', 1000], ['B', 2650], ['C', 1650], ['D', 150], ['E', 4850]] as const) {
      // Five characters into the line.
      expect(doc.line(line).text).toBe(`line ___TEST_${name}___${line} of the test text`);
    }
    expect(report.split('\n')).toEqual([
      '=== Scroll + Edit Test: 5000 lines ===',
      'Results: 11 passed, 0 failed',
      '',
      'PASS | Click at line 1000 | OK — cursor at line 1000',
      'PASS | Click at line 2650 | OK — cursor at line 2650',
      'PASS | Click at line 1650 | OK — cursor at line 1650',
      'PASS | Click at line 150 | OK — cursor at line 150',
      'PASS | Click at line 4850 | OK — cursor at line 4850',
      'PASS | Verify "___TEST_A___" near line 1000 | OK — found at line 1000',
      'PASS | Verify "___TEST_B___" near line 2650 | OK — found at line 2650',
      'PASS | Verify "___TEST_C___" near line 1650 | OK — found at line 1650',
      'PASS | Verify "___TEST_D___" near line 150 | OK — found at line 150',
      'PASS | Verify "___TEST_E___" near line 4850 | OK — found at line 4850',
      'PASS | Line count after edits | Expected 5000, got 5000',
      '',
      'ALL TESTS PASSED',
    ]);
    expect(log[0]).toBe('Starting test: 5000 lines');
    expect(log).toContain('  A: clicked line 1000 → cursor at 1000, typed ___TEST_A___');
    expect(log).toContain('  Saved. doc.lines = 5000');
  });

  it('reports an edit that a jump carried away as a failure', async () => {
    const view = viewOfLines(5000);
    // Something else moves the first marker far down before the check.
    const wait = vi.fn(async () => {
      const text = view.state.doc.toString();
      const at = text.indexOf('___TEST_A___');
      if (at >= 0 && view.state.doc.lineAt(at).number < 4000) {
        view.dispatch({ changes: [{ from: at, to: at + 12 }, { from: view.state.doc.line(4990).from, insert: '___TEST_A___' }] });
      }
    });
    const report = await runScrollEditTest({ ...quick, wait, view, save: null });
    expect(report).toContain('FAIL | Verify "___TEST_A___" near line 1000 | EDIT MISPLACED: found at line 4990 (expected ~1000)');
    expect(report).toContain('Results: 10 passed, 1 failed');
    expect(report.endsWith('!!! TEST FAILED — see FAIL lines above !!!')).toBe(true);
  });
});
