// Image hosts in the real window, against a loopback upload endpoint of the test's own: a
// custom host added in Settings → Image Hosts (its test upload reaching the endpoint), the
// automatic upload switched on, then a picture pasted into a chapter has its link swapped for
// the host's URL; "Upload all local images" from the command palette uploads a picture linked
// twice once and rewrites both links.
// Run: xvfb-run node tests/e2e/imagehosts.e2e.mjs <binary>.
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, clickMenuItem, runTests, saveScreenshot, waitFor, webdriver } from './harness.mjs';

const { By, Key, until } = webdriver;
const css = (s) => By.css(s);
const binary = process.argv[2];

// A PNG of one pixel.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAC0lEQVR42mNgAAIAAAUAAen63NgAAAAASUVORK5CYII=', 'base64');

// ---- the upload endpoint: one multipart part "file"; answers the address it keeps it under

const uploads = [];
const server = createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    if (req.method !== 'POST' || req.url !== '/upload') {
      res.writeHead(404);
      res.end();
      return;
    }
    const head = body.toString('latin1');
    const filename = /name="file"; filename="([^"]*)"/.exec(head)?.[1] ?? null;
    uploads.push({ type: req.headers['content-type'], filename, auth: req.headers.authorization ?? null, body });
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ url: `https://img.example/${uploads.length}/${filename}` }));
  });
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const endpoint = `http://127.0.0.1:${server.address().port}/upload`;

// ---- the project

const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
mkdirSync(join(project, 'img'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\ntype = "novel"\n');
writeFileSync(join(project, 'img', 'a.png'), PIXEL);
writeFileSync(join(project, 'chapter.md'), '# Chapter\n\nPasted:\n');
const GALLERY = '# Gallery\n\n![one](img/a.png)\n\n![again](img/a.png "same")\n\n![far](https://elsewhere.example/x.png)\n';
writeFileSync(join(project, 'gallery.md'), GALLERY);

function findSettingsFile(dir = profile.root) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (name === 'book') continue;
    if (statSync(path).isDirectory()) {
      const found = findSettingsFile(path);
      if (found) return found;
    } else if (name === 'settings.json') return path;
  }
  return null;
}

// ---- the window

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 30000, 'the project did not open');
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);
const q = (script, ...args) => web.executeScript(script, ...args);
const notice = () => q(`return document.querySelector('[data-testid="notice"] span')?.textContent ?? null`);
const docText = () => q(`return window.__quillory_view?.state.doc.toString() ?? null`);

async function openFromTree(name) {
  const length = readFileSync(join(project, name), 'utf8').length;
  await web.findElement(css(`[data-testid="file-tree"] [data-path="${join(project, name)}"]`)).click();
  await waitFor(
    () => q(`const v = window.__quillory_view; return !!v && v.contentDOM.isConnected && v.state.doc.length === arguments[0];`, length),
    `${name} shown in the editor`,
    30000,
  );
}

const tests = [
  [
    'Settings → Image Hosts adds a custom host, which becomes active; its test upload reaches the endpoint; the switch turns the automatic upload on',
    async () => {
      // A click that lands while the window is still starting may go unheard; it is repeated
      // only while no dialog shows.
      const dialogShown = () => q(`return !!document.querySelector('[data-testid="settings-dialog"]')`);
      for (let attempt = 0; attempt < 4 && !(await dialogShown()); attempt++) {
        assertEqual(await clickMenuItem(web, 'open-settings'), { ok: null }, 'clicked');
        await waitFor(dialogShown, 'the settings dialog', 8000).catch(() => {});
      }
      await web.wait(until.elementLocated(css('[data-testid="settings-dialog"]')), 5000, 'no settings dialog');
      await web.findElement(css('[data-testid="settings-section-image-hosts"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="image-hosts-empty"]')), 10000, 'the empty host list');
      await web.findElement(css('[data-testid="image-host-add-custom"]')).click();
      const url = await web.wait(until.elementLocated(css('[data-testid="image-host-field-post_url"]')), 5000, 'the form');
      await url.sendKeys(endpoint);
      const bearer = await web.findElement(css('[data-testid="image-host-field-bearer"]'));
      assertEqual(await bearer.getAttribute('type'), 'password', 'the bearer field is masked');
      await web.findElement(css('[data-testid="image-host-reveal-bearer"]')).click();
      await waitFor(async () => (await bearer.getAttribute('type')) === 'text', 'the bearer revealed');
      await saveScreenshot(web, 'imagehosts-form.png');
      await web.findElement(css('[data-testid="image-host-form-commit"]')).click();
      await waitFor(() => q(`return document.querySelector('input[name="active-host"]')?.checked === true`), 'the new host active');

      await web.findElement(css('[data-testid="image-host-test"]')).click();
      await waitFor(
        () => q(`return document.querySelector('[data-testid="image-host-status"]')?.textContent === '✓ test ok'`),
        async () => `test status: ${await q(`const s = document.querySelector('[data-testid="image-host-status"]'); return s && s.textContent + ' ' + s.title`)}`,
        20000,
      );
      assertEqual(uploads.length, 1, 'uploads after the test');
      assertEqual(uploads[0].filename, 'quillory-test.png', 'the test file name');
      assert(uploads[0].body.includes(PIXEL.subarray(0, 8)), 'the test picture is a PNG');
      assertEqual(uploads[0].auth, null, 'no bearer for an empty token');

      await web.findElement(css('[data-testid="image-hosts-auto"]')).click();
      const file = await waitFor(() => {
        const path = findSettingsFile();
        if (!path) return false;
        const s = JSON.parse(readFileSync(path, 'utf8')).image_hosts;
        return s?.auto_on_paste === true && s.hosts.length === 1 ? s : false;
      }, 'the section saved with the switch on');
      assertEqual(file.hosts[0].provider, 'custom', 'provider');
      assertEqual(file.hosts[0].post_url, endpoint, 'post_url');
      assertEqual(file.active_host_id, file.hosts[0].id, 'active host');
      await saveScreenshot(web, 'imagehosts-settings.png');
      await web.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(() => q(`return !document.querySelector('[data-testid="settings-dialog"]')`), 'the dialog closed');
    },
  ],
  [
    "a picture pasted into a chapter is uploaded and its link becomes the host's URL; the local copy stays",
    async () => {
      await openFromTree('chapter.md');
      await q(
        `const [bytes] = arguments;
         const view = window.__quillory_view;
         view.dispatch({ selection: { anchor: view.state.doc.length } });
         const dt = new DataTransfer();
         dt.items.add(new File([new Uint8Array(bytes)], 'clip.png', { type: 'image/png' }));
         view.contentDOM.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));`,
        [...PIXEL],
      );
      await waitFor(
        async () => /!\[pasted image\]\(https:\/\/img\.example\/2\/paste-\d+\.png\)$/.test(await docText()),
        async () => `text: ${JSON.stringify(await docText())}, notice: ${await notice()}`,
        30000,
      );
      assertEqual(uploads.length, 2, 'uploads');
      assert(/^multipart\/form-data; boundary=/.test(uploads[1].type), `content type ${uploads[1].type}`);
      assert(uploads[1].body.includes(PIXEL), 'the pasted bytes reached the host');
      const stored = readdirSync(join(project, '.quillory', 'images'));
      assertEqual(stored, [uploads[1].filename], 'the local copy under .quillory/images');
      assert((await notice()).startsWith('Uploaded to https://img.example/2/'), `notice: ${await notice()}`);
    },
  ],
  [
    'Upload all local images from the palette uploads a picture linked twice once and rewrites both links, the remote one untouched',
    async () => {
      await openFromTree('gallery.md');
      await web.findElement(css('[data-testid="editor-pane-1"]')).click();
      let a = web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('p').keyUp(Key.SHIFT).keyUp(Key.CONTROL);
      await a.perform();
      const input = await web.wait(until.elementLocated(css('[data-testid="palette-input"]')), 5000, 'no palette');
      await input.sendKeys('Upload all local images');
      await waitFor(
        () => q(`return [...document.querySelectorAll('.palette-item .palette-primary')].map((r) => r.textContent).join('|') === 'Upload all local images in this document'`),
        'the one palette row',
      );
      await input.sendKeys(Key.ENTER);
      const expected = GALLERY.replace('](img/a.png)', '](https://img.example/3/a.png)').replace('](img/a.png "same")', '](https://img.example/3/a.png "same")');
      await waitFor(async () => (await docText()) === expected, async () => `text: ${JSON.stringify(await docText())}, notice: ${await notice()}`, 30000);
      assertEqual(uploads.length, 3, 'uploads');
      assertEqual(uploads[2].filename, 'a.png', 'the uploaded file');
      assertEqual(await notice(), 'Uploaded 1 image(s).', 'the summary');
      assert(existsSync(join(project, 'img', 'a.png')), 'the local picture stays');
    },
  ],
];

const ok = await runTests(tests);
await web.quit().catch(() => {});
await driver.stop();
server.close();
profile.remove?.();
process.exit(ok ? 0 : 1);
