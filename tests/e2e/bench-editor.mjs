// Editor benchmark in the real window (not a test): the time to open a 1 MB Markdown file
// from the project tree into the editor pane and the keystroke-to-paint latency while
// typing in it, each against the web view's own text area given the same file; and a 1 MB
// chapter full of pictures, tables and formulas against the same chapter without them.
// Prints the figures and their ratios.
// Run: xvfb-run -a -s "-screen 0 1600x1000x24" node tests/e2e/bench-editor.mjs <binary> [runs]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, waitFor, webdriver } from './harness.mjs';

const { By } = webdriver;

const binary = process.argv[2];
const runs = Number(process.argv[3] ?? 5);
const KEYS = 'The quick brown fox jumps over the lazy dog. ';

const profile = new Profile();
const project = join(profile.root, 'bench');
mkdirSync(join(project, '.quillory'), { recursive: true });
// Not a novel: novels show pictures as text, and the pictures' chapter is to draw them.
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Bench"\ntype = "blog"\n');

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

// A 1 MB chapter holding 200 pictures (each its own local file), 50 tables and 100 formulas
// (half inline, half display blocks), and the same chapter with each of those lines
// replaced by prose of the same length: same size, same lines, nothing to draw. Long
// paragraphs keep both under the 5000 lines above which the editor stops drawing.
const TINY_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR42mNk+M9AEmAcVTCqYFQBAE0AAR8N1fKXAAAAAElFTkSuQmCC',
  'base64',
);
mkdirSync(join(project, 'img'), { recursive: true });
for (let i = 0; i < 200; i++) writeFileSync(join(project, 'img', `p${i}.png`), TINY_PNG);

function richChapters(bytes) {
  const words = 'the quiet river ran past the mill where the old keeper kept his ledgers and his cats ';
  const prose = (n) => words.repeat(Math.ceil(n / words.length)).slice(0, n).trimEnd() + '.';
  const rich = [];
  const plain = [];
  const both = (line) => {
    rich.push(line);
    plain.push(line);
  };
  const drawn = (line) => {
    rich.push(line);
    plain.push(prose(line.length - 1));
  };
  for (let i = 0; i < 200; i++) {
    for (let k = 0; k < 5; k++) {
      both(prose(900));
      both('');
    }
    drawn(`![Picture ${i}](img/p${i}.png)`);
    both('');
    if (i % 4 === 0) {
      for (const row of ['| Name | Count | Note |', '|:-----|:-----:|-----:|', `| row ${i} | **${i}** | \`code\` |`, '| b | 2 | plain |']) drawn(row);
      both('');
    }
    if (i % 4 === 0) {
      drawn(`The energy $E_{${i}} = m c^2 + ${i}$ holds here.`);
      both('');
    } else if (i % 4 === 2) {
      for (const line of ['$$', `\\sum_{k=0}^{${i}} k^2 = \\frac{n(n+1)(2n+1)}{6}`, '$$']) drawn(line);
      both('');
    }
  }
  const fill = (lines) => {
    let text = lines.join('\n') + '\n';
    while (text.length < bytes) text += prose(Math.min(900, bytes - text.length)) + '\n\n';
    return text.slice(0, bytes);
  };
  return [fill(rich), fill(plain)];
}
const [richText, plainText] = richChapters(1_000_000);
files.push(
  ['1 MB chapter with 200 pictures, 50 tables, 100 formulas', 'rich.md', richText],
  ['1 MB chapter, the same without them', 'plain.md', plainText],
);
for (const [, name, text] of files) writeFileSync(join(project, name), text);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await web.manage().setTimeouts({ script: 60000 });
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);

// Both opens are timed the same way: from the start to the second frame after the text is
// in place. The editor's open is a click on the tree row: the program reads the file and
// the pane builds its view.
const openInEditor = (path, length) =>
  web.executeAsyncScript(
    `const [path, length, done] = arguments;
     const t0 = performance.now();
     let seen = false;
     const observer = new MutationObserver(() => check());
     function check() {
       const v = window.__quillory_view;
       if (seen || !v || !v.contentDOM.isConnected || v.state.doc.length !== length) return;
       seen = true;
       observer.disconnect();
       requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
     }
     observer.observe(document.body, { childList: true, subtree: true });
     const poll = () => { if (!seen) { check(); requestAnimationFrame(poll); } };
     document.querySelector('[data-testid="file-tree"] [data-path="' + CSS.escape(path) + '"]').click();
     poll();`,
    path,
    length,
  );

const openInTextArea = (path) =>
  web.executeAsyncScript(
    `const [path, done] = arguments;
     const t0 = performance.now();
     // A text of a megabyte or more comes apart from its envelope, through the page's receiver.
     const receiver = window.__QUILLORY_LARGE_REPLY__;
     const large = new Promise((resolve) => {
       Object.defineProperty(window, '__QUILLORY_LARGE_REPLY__', { value: (id, reply) => resolve(reply), configurable: true });
     });
     window.webkit.messageHandlers.quillory
       .postMessage(JSON.stringify({ cmd: 'read_file', args: { path }, key: window.__QUILLORY_INVOKE_KEY__ }))
       .then(async (r) => {
         const envelope = JSON.parse(r);
         const text = 'large' in envelope ? await large : envelope.ok;
         Object.defineProperty(window, '__QUILLORY_LARGE_REPLY__', { value: receiver, configurable: true });
         const area = document.createElement('textarea');
         area.dataset.testid = 'reference-area';
         area.style.cssText = 'position:fixed;inset:0;z-index:10001;width:100%;height:100%';
         document.body.append(area);
         area.value = text;
         requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
       });`,
    path,
  );

const removeTextArea = () => web.executeScript(`document.querySelector('textarea[data-testid="reference-area"]')?.remove()`);

async function closeTab(name) {
  await web.executeScript(`document.querySelector('[data-testid="tab-close-' + arguments[0] + '"]').click()`, name);
  // A typed-in tab asks first; its text is not kept.
  await waitFor(
    async () => {
      await web.executeScript(`document.querySelector('[data-testid="unsaved-dont-save"]')?.click()`);
      return web.executeScript(`return !document.querySelector('[data-testid="tab-' + arguments[0] + '"]')`, name);
    },
    `tab ${name} closed`,
  );
}

// Each key press from its keydown to the end of the first frame after it, which paints
// the edit. The frame callback runs before that frame is painted; a message posted from it
// is handled once the frame is done.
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
  await new Promise((r) => setTimeout(r, 200));
  return web.executeScript(
    `const t = window.__bench_keys;
     t.el.removeEventListener('keydown', t.onKey, true);
     delete window.__bench_keys;
     return t.latencies;`,
  );
}

const figures = new Map();
try {
  for (const [label, name, text] of files) {
    const path = join(project, name);
    const editorOpen = [];
    const areaOpen = [];
    for (let i = 0; i < runs; i++) {
      if (i > 0) await closeTab(name);
      areaOpen.push(await openInTextArea(path));
      await removeTextArea();
      editorOpen.push(await openInEditor(path, text.length));
    }
    await web.executeScript(`const v = window.__quillory_view; v.dispatch({ selection: { anchor: v.state.doc.length } }); v.focus();`);
    const editorKeys = await typeAndTime('[data-testid="pane-1"] .cm-content');
    await openInTextArea(path);
    await web.executeScript(`const a = document.querySelector('textarea[data-testid="reference-area"]'); a.focus(); a.setSelectionRange(a.value.length, a.value.length);`);
    const areaKeys = await typeAndTime('textarea[data-testid="reference-area"]');
    await removeTextArea();
    // Only the full sets highlight the active line; only the live preview wraps lines.
    const mode = await web.executeScript(
      `return document.querySelector('[data-testid="readonly-banner"]') ? 'read-only'
        : !document.querySelector('.cm-activeLine') ? 'large file'
        : document.querySelector('.cm-content.cm-lineWrapping') ? 'live preview' : 'tall document'`,
    );
    await closeTab(name);

    figures.set(name, { open: median(editorOpen), keys: median(editorKeys) });
    console.log(`${label}, editor mode "${mode}", ${runs} opens, ${editorKeys.length} keys`);
    console.log(`  open:  editor median ${fmt(median(editorOpen))}, text area ${fmt(median(areaOpen))}, ratio ${(median(editorOpen) / median(areaOpen)).toFixed(2)}`);
    console.log(
      `  keys:  editor median ${fmt(median(editorKeys))} p95 ${fmt(p95(editorKeys))}, text area median ${fmt(median(areaKeys))} p95 ${fmt(p95(areaKeys))}, ratio ${(median(editorKeys) / median(areaKeys)).toFixed(2)}`,
    );
  }
  const rich = figures.get('rich.md');
  const plain = figures.get('plain.md');
  console.log('1 MB chapter with pictures, tables and formulas against the same without them');
  console.log(`  open:  ${fmt(rich.open)} against ${fmt(plain.open)}, ratio ${(rich.open / plain.open).toFixed(2)}`);
  console.log(`  keys:  ${fmt(rich.keys)} against ${fmt(plain.keys)}, ratio ${(rich.keys / plain.keys).toFixed(2)}`);
} finally {
  await web.quit().catch(() => {});
  await driver.stop();
  profile.remove();
}
