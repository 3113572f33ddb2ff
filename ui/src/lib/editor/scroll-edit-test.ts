// The developer's scroll-and-edit stability test: on the open editor view, jumps far down
// and up a long document, types a marker at each place, checks that the caret landed where
// it was sent and that every marker is still where it was typed, then saves. It really
// edits and saves the open file.
import type { EditorView } from '@codemirror/view';

export interface ScrollTestDeps {
  view: EditorView | null | undefined;
  save: (() => Promise<unknown>) | null | undefined;
  wait: (ms: number) => Promise<void>;
  log: (line: string) => void;
}

function pageDeps(): ScrollTestDeps {
  const w = window as { __quillory_view?: EditorView; __quillory_save?: () => Promise<unknown> };
  return {
    view: w.__quillory_view,
    save: w.__quillory_save,
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    log: (line) => console.log(`[ScrollTest] ${line}`),
  };
}

export const MIN_LINES = 5000;

const TARGETS = [
  { name: 'A', at: 0.2 },
  { name: 'B', at: 0.53 },
  { name: 'C', at: 0.33 },
  { name: 'D', at: 0.03 },
  { name: 'E', at: 0.97 },
] as const;

const PHASES = [
  ['Phase 1: Scroll down + edit', ['A', 'B']],
  ['Phase 2: Scroll up + edit', ['C', 'D']],
  ['Phase 3: Scroll to bottom', ['E']],
] as const;

export async function runScrollEditTest(deps: Partial<ScrollTestDeps> = {}): Promise<string> {
  const { view, save, wait, log } = { ...pageDeps(), ...deps };
  if (!view) throw new Error('No active EditorView. Open a file first.');
  const n = view.state.doc.lines;
  log(`Starting test: ${n} lines`);
  if (n < MIN_LINES) return `SKIP: Document has only ${n} lines. Open a file with >5000 lines (e.g. quillory-150k.md).`;

  const checks: { pass: boolean; step: string; detail: string }[] = [];
  const check = (pass: boolean, step: string, detail: string) => checks.push({ pass, step, detail });
  const targets = TARGETS.map((t) => ({ ...t, line: Math.round(t.at * n), marker: `___TEST_${t.name}___` }));
  const byName = (name: string) => targets.find((t) => t.name === name)!;

  /** Caret a few characters into the line, scrolled into view; answers the caret's line. */
  const click = (target: number): number => {
    const doc = view.state.doc;
    const line = doc.line(Math.min(Math.max(target, 1), doc.lines));
    view.dispatch({ selection: { anchor: line.from + Math.min(5, line.length) }, scrollIntoView: true });
    view.focus();
    return view.state.doc.lineAt(view.state.selection.main.head).number;
  };

  const type = (marker: string) => {
    const head = view.state.selection.main.head;
    view.dispatch({ changes: { from: head, insert: marker }, selection: { anchor: head + marker.length } });
  };

  for (const [phase, names] of PHASES) {
    log(phase);
    for (const name of names) {
      const t = byName(name);
      await wait(200);
      const landed = click(t.line);
      const off = Math.abs(landed - t.line);
      check(
        off <= 50,
        `Click at line ${t.line}`,
        off <= 50 ? `OK — cursor at line ${landed}` : `JUMP DETECTED: cursor landed at line ${landed} (off by ${off} lines)`,
      );
      await wait(150);
      type(t.marker);
      log(`  ${name}: clicked line ${t.line} → cursor at ${landed}, typed ${t.marker}`);
    }
  }

  log('Phase 4: Verify edits survived scrolling');
  for (const t of targets) {
    await wait(200);
    click(t.line);
    await wait(100);
    const step = `Verify "${t.marker}" near line ${t.line}`;
    const at = view.state.doc.toString().indexOf(t.marker);
    if (at < 0) {
      check(false, step, `EDIT LOST: "${t.marker}" not found in document`);
      continue;
    }
    const found = view.state.doc.lineAt(at).number;
    if (Math.abs(found - t.line) > 100) check(false, step, `EDIT MISPLACED: found at line ${found} (expected ~${t.line})`);
    else check(true, step, `OK — found at line ${found}`);
  }

  log('Phase 5: Save');
  if (save) {
    await save();
    await wait(300);
    log(`  Saved. doc.lines = ${view.state.doc.lines}`);
  }
  const lines = view.state.doc.lines;
  check(lines === n, 'Line count after edits', `Expected ${n}, got ${lines}`);

  const failed = checks.filter((c) => !c.pass).length;
  return [
    `=== Scroll + Edit Test: ${n} lines ===`,
    `Results: ${checks.length - failed} passed, ${failed} failed`,
    '',
    ...checks.map((c) => `${c.pass ? 'PASS' : 'FAIL'} | ${c.step} | ${c.detail}`),
    '',
    failed > 0 ? '!!! TEST FAILED — see FAIL lines above !!!' : 'ALL TESTS PASSED',
  ].join('\n');
}
