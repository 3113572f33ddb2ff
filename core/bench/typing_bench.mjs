// Typing latency: each key press from its keydown to the end of the first frame after it,
// in Quillory's editor and in plain CodeMirror 6 (core/bench/plain_codemirror.js: once with
// no extensions, once with only the stock Markdown language), all in the app's own window,
// in turn within each round. Files: a 60 kB chapter (the live preview) and a 1 MB one
// (over 5000 lines: the tall-document mode).
//
// usage: xvfb-run -a node core/bench/typing_bench.mjs <binary> [rounds]
// Prints "figure | name | ours | reference | reference ms | ratio | goal" lines for p95
// against both references, and the medians.
import { createRequire } from 'node:module';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Driver, Profile, waitFor, webdriver } from '../../tests/e2e/harness.mjs';

const { By } = webdriver;
const binary = process.argv[2];
const rounds = Number(process.argv[3] ?? 7);
if (!binary) {
  console.error('usage: node core/bench/typing_bench.mjs <binary> [rounds]');
  process.exit(2);
}
const KEYS = 'The quick brown fox jumps over the lazy dog. ';
const here = fileURLToPath(new URL('.', import.meta.url));
const ui = resolve(here, '../../ui');

// The reference page, bundled from the front end's packages (no network).
async function bundleReference() {
  const require = createRequire(resolve(ui, 'package.json'));
  const vite = await import(require.resolve('vite'));
  const out = await vite.build({
    configFile: false,
    logLevel: 'warn',
    root: ui,
    resolve: { alias: [{ find: /^@codemirror\/(.*)$/, replacement: resolve(ui, 'node_modules/@codemirror/$1') }] },
    build: { write: false, minify: true, lib: { entry: resolve(here, 'plain_codemirror.js'), formats: ['iife'], name: 'plainCodeMirror' } },
  });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}

function markdownOfSize(bytes) {
  const block = '## A heading\n\nSome **bold** words, a [link](example.org), `code` and ==marks==.\n\n- [ ] a task\n> a quote\n\n';
  return block.repeat(Math.ceil(bytes / block.length)).slice(0, bytes);
}
const files = [
  ['60 kB chapter', 'sixty-kb.md', markdownOfSize(60_000)],
  ['1 MB chapter', 'one-mb.md', markdownOfSize(1_000_000)],
];

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

const reference = await bundleReference();
const profile = new Profile();
const project = join(profile.root, 'bench');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Bench"\ntype = "blog"\n');
for (const [, name, text] of files) writeFileSync(join(project, name), text);

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await web.manage().setTimeouts({ script: 120000 });
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);
await web.executeScript(reference);

async function typeAndTime(selector) {
  await web.executeScript(
    `const el = document.querySelector(arguments[0]);
     const latencies = [];
     const onKey = (e) => {
       const t0 = e.timeStamp || performance.now();
       requestAnimationFrame(() => {
         const channel = new MessageChannel();
         channel.port1.onmessage = () => latencies.push(performance.now() - t0);
         channel.port2.postMessage(0);
       });
     };
     el.addEventListener('keydown', onKey, true);
     window.__bench_keys = { el, onKey, latencies };`,
    selector,
  );
  const el = await web.findElement(By.css(selector));
  for (const ch of KEYS) await el.sendKeys(ch);
  await pause(200);
  return web.executeScript(
    `const t = window.__bench_keys;
     t.el.removeEventListener('keydown', t.onKey, true);
     delete window.__bench_keys;
     return t.latencies;`,
  );
}

const sides = {
  quillory: async () => {
    await web.executeScript(`window.__plainCodeMirror.hideAll(); const v = window.__quillory_view; v.dispatch({ selection: { anchor: v.state.doc.length } }); v.focus();`);
    await pause(300);
    return typeAndTime('[data-testid="pane-1"] .cm-content');
  },
  plain: async () => {
    await web.executeScript(`window.__plainCodeMirror.show('plain')`);
    await pause(300);
    return typeAndTime('[data-testid="plain-editor-plain"] .cm-content');
  },
  markdown: async () => {
    await web.executeScript(`window.__plainCodeMirror.show('markdown')`);
    await pause(300);
    return typeAndTime('[data-testid="plain-editor-markdown"] .cm-content');
  },
};

const results = [];
try {
  for (const [label, name, text] of files) {
    const path = join(project, name);
    await web.executeScript(`document.querySelector('[data-testid="file-tree"] [data-path="' + CSS.escape(arguments[0]) + '"]').click()`, path);
    await waitFor(() => web.executeScript(`const v = window.__quillory_view; return !!v && v.contentDOM.isConnected && v.state.doc.length === arguments[0]`, text.length), `${name} open`, 30000);
    await web.executeScript(`window.__plainCodeMirror.open('plain', arguments[0], false); window.__plainCodeMirror.open('markdown', arguments[0], true);`, text);
    await pause(1500); // each editor's first parse and measure settle
    const keys = { quillory: [], plain: [], markdown: [] };
    const order = Object.keys(sides);
    for (let r = 0; r < rounds; r++) {
      // Turn the order each round so no side always follows the same one.
      const turn = [...order.slice(r % order.length), ...order.slice(0, r % order.length)];
      for (const side of turn) keys[side].push(...(await sides[side]()));
    }
    await web.executeScript(`window.__plainCodeMirror.close('plain'); window.__plainCodeMirror.close('markdown');`);
    await web.executeScript(`document.querySelector('[data-testid="tab-close-' + arguments[0] + '"]').click()`, name);
    await waitFor(async () => {
      await web.executeScript(`document.querySelector('[data-testid="unsaved-dont-save"]')?.click()`);
      return web.executeScript(`return !document.querySelector('[data-testid="tab-' + arguments[0] + '"]')`, name);
    }, `tab ${name} closed`);
    const f = (xs) => `median ${median(xs).toFixed(1)} ms, p95 ${p95(xs).toFixed(1)} ms`;
    console.log(`${label}, ${rounds} rounds of ${KEYS.length} keys each`);
    console.log(`  Quillory:                  ${f(keys.quillory)}`);
    console.log(`  plain CodeMirror:          ${f(keys.plain)}`);
    console.log(`  CodeMirror stock Markdown: ${f(keys.markdown)}`);
    results.push([label, keys]);
  }
} finally {
  await web.quit().catch(() => {});
  await driver.stop();
  profile.remove();
}
for (const [label, keys] of results) {
  for (const [stat, fn] of [['p95', p95], ['median', median]]) {
    const ours = fn(keys.quillory);
    for (const [ref, refName, goal] of [['plain', 'plain CodeMirror', stat === 'p95' ? '1.50' : '-'], ['markdown', 'CodeMirror + stock Markdown', '-']]) {
      const theirs = fn(keys[ref]);
      console.log(`figure | keystroke to paint, ${label} (${stat}) | ${ours.toFixed(1)} ms | ${refName} | ${theirs.toFixed(1)} ms | ${(ours / theirs).toFixed(2)} | ${goal}`);
    }
  }
}
