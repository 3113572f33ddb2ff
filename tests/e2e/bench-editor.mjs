// Editor benchmark in the real web view (not a test): the time to open a 1 MB Markdown file
// in the editor pane and the keystroke-to-paint latency while typing in it, each against
// the web view's own text area given the same file. Prints the figures and their ratios.
// Run: xvfb-run -a -s "-screen 0 1600x1000x24" node tests/e2e/bench-editor.mjs <binary> [runs]
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { buildEditorHarness, harnessCall, injectEditorHarness } from './editor-harness.mjs';
import { Driver, Profile } from './harness.mjs';

const require = createRequire(resolve(fileURLToPath(new URL('.', import.meta.url)), '../../ui/package.json'));
const { By } = require('selenium-webdriver');

const binary = process.argv[2];
const runs = Number(process.argv[3] ?? 5);
const KEYS = 'The quick brown fox jumps over the lazy dog. ';

const profile = new Profile();
const project = join(profile.root, 'bench');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Bench"\n');

function markdownOfSize(bytes) {
  const block = '## A heading\n\nSome **bold** words, a [link](example.org), `code` and ==marks==.\n\n- [ ] a task\n> a quote\n\n';
  return block.repeat(Math.ceil(bytes / block.length)).slice(0, bytes);
}
// 1 MB as people say it (over 5000 lines: the tall-document mode) and 1 MiB (the large-file
// mode); a small file in the live preview for comparison.
const files = [
  ['60 kB (60,000 bytes), for comparison', 'sixty-kb.md', markdownOfSize(60_000)],
  ['1 MB (1,000,000 bytes)', 'one-mb.md', markdownOfSize(1_000_000)],
  ['1 MiB (1,048,576 bytes)', 'one-mib.md', markdownOfSize(1_048_576)],
];
for (const [, name, text] of files) writeFileSync(join(project, name), text);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

const script = buildEditorHarness();
const driver = await Driver.start(profile, binary);
const web = await driver.session();
await web.manage().setTimeouts({ script: 60000 });
await injectEditorHarness(web, script);

async function call(fn, ...args) {
  const r = await harnessCall(web, fn, ...args);
  if ('err' in r) throw new Error(`${fn}: ${r.err}`);
  return r.ok;
}

async function typeAndTime(selector) {
  await call('startKeyTiming', selector);
  const el = await web.findElement(By.css(selector));
  for (const ch of KEYS) await el.sendKeys(ch);
  await new Promise((r) => setTimeout(r, 200));
  return call('stopKeyTiming');
}

try {
  for (const [label, name] of files) {
    const path = join(project, name);
    const editorOpen = [];
    const areaOpen = [];
    for (let i = 0; i < runs; i++) {
      await call('closeAllTabs');
      areaOpen.push((await call('openInTextArea', path)).ms);
      await call('hideTextArea');
      editorOpen.push((await call('openFile', project, path)).ms);
    }
    await web.executeScript(`const v = window.__quillory_view; v.dispatch({ selection: { anchor: v.state.doc.length } }); v.focus();`);
    const editorKeys = await typeAndTime('.cm-content');
    await call('openInTextArea', path);
    await web.executeScript(`const a = document.querySelector('textarea[data-testid="reference-area"]'); a.focus(); a.setSelectionRange(a.value.length, a.value.length);`);
    const areaKeys = await typeAndTime('textarea[data-testid="reference-area"]');
    await call('hideTextArea');
    // Only the full sets highlight the active line; only the live preview wraps lines.
    const mode = await web.executeScript(
      `return document.querySelector('[data-testid="readonly-banner"]') ? 'read-only'
        : !document.querySelector('.cm-activeLine') ? 'large file'
        : document.querySelector('.cm-content.cm-lineWrapping') ? 'live preview' : 'tall document'`,
    );

    console.log(`${label}, editor mode "${mode}", ${runs} opens, ${editorKeys.length} keys`);
    console.log(`  open:  editor median ${fmt(median(editorOpen))}, text area ${fmt(median(areaOpen))}, ratio ${(median(editorOpen) / median(areaOpen)).toFixed(2)}`);
    console.log(
      `  keys:  editor median ${fmt(median(editorKeys))} p95 ${fmt(p95(editorKeys))}, text area median ${fmt(median(areaKeys))} p95 ${fmt(p95(areaKeys))}, ratio ${(median(editorKeys) / median(areaKeys)).toFixed(2)}`,
    );
  }
} finally {
  await web.quit().catch(() => {});
  await driver.stop();
  profile.remove();
}
