// Pictures, tables, formulas and diagrams in the real window's editor: a chapter holding a
// local picture, one served by a loopback HTTPS server of the test's own, a missing one, a
// table, inline and display math and a diagram draws all of them under the app's content
// security policy (KaTeX's fonts and mermaid included, nothing refused); a click on a
// picture keeps it, the arrow keys reveal its source; the picture menu's upload reports the
// missing image host; pasted and dropped pictures land in .quillory/images.
// Run: xvfb-run node tests/e2e/pictures.e2e.mjs <binary>.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

import { Driver, Profile, assert, assertEqual, runTests, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, Key } = webdriver;
const binary = process.argv[2];

// ---- a PNG of one colour, written by hand so the test needs no image tools

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(width, height, [r, g, b]) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set([r, g, b], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// ---- the project

const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
mkdirSync(join(project, 'img'), { recursive: true });
// Novels show pictures as text; a blog draws them.
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\ntype = "blog"\n');
writeFileSync(join(project, 'img', 'local.png'), png(160, 90, [40, 90, 220]));

// ---- the loopback HTTPS server, with a certificate made for this run

const certDir = join(profile.root, 'tls');
mkdirSync(certDir);
execFileSync('openssl', [
  'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
  '-addext', 'subjectAltName=IP:127.0.0.1',
  '-keyout', join(certDir, 'key.pem'), '-out', join(certDir, 'cert.pem'),
], { stdio: 'ignore' });
const served = png(160, 90, [30, 170, 90]);
const requests = [];
const server = createServer({ key: readFileSync(join(certDir, 'key.pem')), cert: readFileSync(join(certDir, 'cert.pem')) }, (req, res) => {
  requests.push(`${req.method} ${req.url}`);
  if (req.url === '/remote.png') {
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': served.length });
    res.end(served);
  } else {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const remote = `https://127.0.0.1:${server.address().port}/remote.png`;

const CHAPTER = [
  '# Pictures',
  '',
  'A local picture:',
  '',
  '![Local blue](img/local.png)',
  '',
  '![Served green](' + remote + ')',
  '',
  '![gone](img/missing.png)',
  '',
  '| Left | Centre | Right |',
  '|:-----|:------:|------:|',
  '| a | **b** | `c` |',
  '| 1 | 2 | 3 |',
  '',
  'Inline $E = mc^2$ here.',
  '',
  '$$',
  '\\int_0^1 x^2\\,dx = \\frac{1}{3}',
  '$$',
  '',
  '```mermaid',
  'graph LR',
  'A[Start] --> B[End]',
  '```',
  '',
  'The end.',
  '',
].join('\n');
writeFileSync(join(project, 'pictures.md'), CHAPTER);
writeFileSync(join(project, 'paste.md'), 'Pasted:\n');

// ---- the window

const driver = await Driver.start(profile, binary);
const web = await driver.session([project], { acceptInsecureCerts: true });
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);
// Every refusal of the content security policy from here on.
await web.executeScript(`
  window.__cspRefusals = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__cspRefusals.push(e.violatedDirective + ' ' + e.blockedURI));`);

const css = (s) => By.css(s);
const q = (script, ...args) => web.executeScript(script, ...args);
const lineTexts = () => q(`return [...document.querySelectorAll('.cm-content .cm-line')].map((l) => l.textContent)`);

async function openFromTree(name) {
  const length = readFileSync(join(project, name), 'utf8').length;
  await web.findElement(css(`[data-testid="file-tree"] [data-path="${join(project, name)}"]`)).click();
  await waitFor(
    () =>
      q(
        `const v = window.__quillory_view;
         return !!v && v.contentDOM.isConnected && v.state.doc.length === arguments[0];`,
        length,
      ),
    `${name} shown in the editor`,
    30000,
  );
}

const pictureSizes = () =>
  q(`return [...document.querySelectorAll('.cm-quillory-image-widget')].map((w) => {
       const img = w.querySelector('img');
       return img ? [img.alt, img.complete ? img.naturalWidth : 0] : [w.textContent, -1];
     });`);

const tests = [
  [
    'a chapter draws its pictures, table, formulas and diagram under the policy, and a missing picture says so',
    async () => {
      await openFromTree('pictures.md');
      await waitFor(
        async () => JSON.stringify(await pictureSizes()) === JSON.stringify([['Local blue', 160], ['Served green', 160], ['Image not found: img/missing.png', -1]]),
        async () => `pictures: ${JSON.stringify(await pictureSizes())}, server saw ${JSON.stringify(requests)}`,
        30000,
      );
      assert(requests.includes('GET /remote.png'), `the served picture was fetched: ${JSON.stringify(requests)}`);
      assertEqual(
        await q(`return document.querySelector('.cm-quillory-image-alt')?.textContent`),
        'Local blue',
        'the caption under the local picture',
      );

      // The table is drawn once the background parse reaches it, which may come after the pictures.
      const drawnTable = () =>
        q(`const t = document.querySelector('.cm-quillory-rendered-table');
          return t && [...t.rows].map((r) => [...r.cells].map((c) => [c.tagName, c.textContent, c.style.textAlign]));`);
      await waitFor(async () => (await drawnTable()) !== null, 'the table drawn', 30000);
      const table = await drawnTable();
      assertEqual(
        table,
        [
          [['TH', 'Left', 'left'], ['TH', 'Centre', 'center'], ['TH', 'Right', 'right']],
          [['TD', 'a', 'left'], ['TD', 'b', 'center'], ['TD', 'c', 'right']],
          [['TD', '1', 'left'], ['TD', '2', 'center'], ['TD', '3', 'right']],
        ],
        'the drawn table',
      );

      await waitFor(
        () => q(`return !!document.querySelector('.cm-quillory-math-inline .katex') && !!document.querySelector('.cm-quillory-math-display .katex-display')`),
        'the formulas typeset',
        30000,
      );
      await waitFor(
        () => q(`return !!document.querySelector('.cm-quillory-mermaid-svg svg')`),
        async () => `the diagram drawn: ${await q(`return document.querySelector('.cm-quillory-mermaid-widget')?.textContent`)}`,
        30000,
      );
      assert(
        (await q(`return document.querySelector('.cm-quillory-mermaid-svg svg').textContent`)).includes('Start'),
        'the diagram holds its labels',
      );
      // KaTeX's own fonts come from the bundle and load under the policy.
      await q(`return document.fonts.ready.then(() => true)`);
      await waitFor(
        () => q(`return [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'KaTeX_Main' && f.status === 'loaded')`),
        async () => `KaTeX fonts: ${JSON.stringify(await q(`return [...document.fonts].filter((f) => f.family.includes('KaTeX')).map((f) => f.family + ':' + f.status)`))}`,
      );
      assertEqual(await q(`return window.__cspRefusals`), [], 'refusals of the content security policy');
      await saveScreenshot(web, 'pictures.png');
      await q(`document.querySelector('.cm-quillory-mermaid-widget').scrollIntoView({ block: 'end' })`);
      await new Promise((r) => setTimeout(r, 300));
      await saveScreenshot(web, 'pictures-math-diagram.png');
      await q(`window.__quillory_view.scrollDOM.scrollTop = 0`);
    },
  ],
  [
    'a click on a picture keeps it; the arrow keys reveal its source and draw it again',
    async () => {
      const before = (await pictureSizes()).length;
      await web.findElement(css('.cm-quillory-image-widget img[alt="Local blue"]')).click();
      await new Promise((r) => setTimeout(r, 300));
      assertEqual((await pictureSizes()).length, before, 'pictures drawn after a click on one');
      const content = await web.findElement(css('.cm-content'));
      await content.sendKeys(Key.UP);
      await content.sendKeys(Key.DOWN);
      await waitFor(async () => (await lineTexts()).includes('![Local blue](img/local.png)'), async () => `lines: ${JSON.stringify(await lineTexts())}`);
      assertEqual((await pictureSizes()).length, before - 1, 'pictures drawn with one revealed');
      await content.sendKeys(Key.UP, Key.UP);
      await waitFor(async () => (await pictureSizes()).length === before, 'the picture drawn again');
    },
  ],
  [
    "the picture menu's upload with no image host configured says so and leaves the link",
    async () => {
      const img = await web.findElement(css('.cm-quillory-image-widget img[alt="Local blue"]'));
      await web.actions().contextClick(img).perform();
      const items = await waitFor(
        () => q(`const m = document.querySelector('.cm-image-context-menu'); return m && [...m.querySelectorAll('.cm-image-context-menu-item')].map((i) => i.textContent)`),
        'the picture menu',
      );
      assertEqual(items, ['Copy Image Path', 'Show in File Manager', 'Upload to host', 'Edit Caption', 'Delete Image'], 'menu items of a local picture');
      await web.findElement(By.xpath(`//div[contains(@class,'cm-image-context-menu-item') and text()='Upload to host']`)).click();
      await waitFor(
        async () => ((await q(`return document.querySelector('[data-testid="notice"]')?.textContent`)) ?? '').includes('No image host'),
        async () => `notice: ${await q(`return document.querySelector('[data-testid="notice"]')?.textContent`)}`,
      );
      assert(
        (await q(`return document.querySelector('[data-testid="notice"]').textContent`)).includes(
          'No image host is configured. Add one in Settings → Image Hosts.',
        ),
        'the notice says no host is configured',
      );
      assert(readFileSync(join(project, 'pictures.md'), 'utf8') === CHAPTER, 'the file is untouched');
      assert(!(await q(`return window.__quillory_view.state.doc.toString()`)).includes('cdn'), 'the link stays local');
    },
  ],
  [
    'pasted and dropped pictures are stored in .quillory/images and linked; the folder is made once',
    async () => {
      await openFromTree('paste.md');
      const bytes = [...png(8, 8, [200, 40, 40])];
      const pasteOne = () =>
        q(
          `const [bytes] = arguments;
           const view = window.__quillory_view;
           view.dispatch({ selection: { anchor: view.state.doc.length } });
           const dt = new DataTransfer();
           dt.items.add(new File([new Uint8Array(bytes)], 'clip.png', { type: 'image/png' }));
           view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));`,
          bytes,
        );
      await pasteOne();
      await waitFor(() => q(`return /paste-\\d+\\.png\\)$/.test(window.__quillory_view.state.doc.toString())`), 'the first pasted link');
      await new Promise((r) => setTimeout(r, 20));
      await pasteOne();
      await waitFor(() => q(`return (window.__quillory_view.state.doc.toString().match(/!\\[pasted image\\]/g) || []).length === 2`), 'the second pasted link');
      const meta = readdirSync(join(project, '.quillory')).sort();
      assert(meta.includes('images') && !meta.some((n) => n.startsWith('images ')), `one images folder: ${JSON.stringify(meta)}`);
      const stored = readdirSync(join(project, '.quillory', 'images'));
      assertEqual(stored.length, 2, 'pictures stored');
      for (const name of stored) assert(/^paste-\d+\.png$/.test(name), `stored name ${name}`);
      assert(readFileSync(join(project, '.quillory', 'images', stored[0])).equals(Buffer.from(bytes)), 'the stored bytes');
      const text = await q(`return window.__quillory_view.state.doc.toString()`);
      for (const name of stored) assert(text.includes(`![pasted image](.quillory/images/${name})`), `linked ${name} in ${text}`);

      await q(
        `const [bytes] = arguments;
         const view = window.__quillory_view;
         const dt = new DataTransfer();
         dt.items.add(new File([new Uint8Array(bytes)], 'my cat (1).png', { type: 'image/png' }));
         dt.items.add(new File([new Uint8Array(bytes)], '../up.png', { type: 'image/png' }));
         const box = view.contentDOM.getBoundingClientRect();
         view.contentDOM.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, clientX: box.left + 5, clientY: box.top + 5, bubbles: true, cancelable: true }));`,
        bytes,
      );
      // Each file is written atomically: a temporary name first, then the real one.
      const settledNames = () => readdirSync(join(project, '.quillory', 'images')).filter((n) => !n.endsWith('.quillory-tmp'));
      await waitFor(() => settledNames().length === 4 && readdirSync(join(project, '.quillory', 'images')).length === 4, 'the dropped pictures stored');
      const dropped = readdirSync(join(project, '.quillory', 'images')).filter((n) => !n.startsWith('paste-')).sort();
      assert(dropped.some((n) => /^\d+-\.\._up\.png$/.test(n)) && dropped.some((n) => /^\d+-my_cat__1_\.png$/.test(n)), `dropped names ${JSON.stringify(dropped)}`);
      assert(!existsSync(join(project, '.quillory', 'up.png')), 'nothing written outside the images folder');
      await waitFor(
        () => q(`return window.__quillory_view.state.doc.toString().includes('](.quillory/images/' + arguments[0] + ')')`, dropped.find((n) => n.includes('my_cat'))),
        'the dropped link',
      );
      await saveScreenshot(web, 'pictures-pasted.png');
    },
  ],
];

const ok = await runTests(tests);
await web.quit().catch(() => {});
await driver.stop();
server.close();
profile.remove?.();
process.exit(ok ? 0 : 1);
