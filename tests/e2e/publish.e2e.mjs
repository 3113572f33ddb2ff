// Publishing in the real window. Images put on the display's clipboard by xclip come back
// from read_clipboard_image as 8-bit RGBA PNGs (a 16-bit PNG, a palette PNG, a bottom-up
// BMP), text alone and headers that promise too many pixels give the errors the publish
// dialog knows; then a chapter with a picture is published from the share menu's dialog,
// with a cover pasted from the clipboard, to a loopback stand-in for a self-hosted
// WordPress site, and the requests it received are checked.
// Run: xvfb-run node tests/e2e/publish.e2e.mjs <binary>.
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { Driver, Profile, assert, assertEqual, invokeInPage, privateKeyring, readClipboard, runTests, saveScreenshot, waitFor, webdriver } from './harness.mjs';

const { By, Key, until } = webdriver;
const binary = process.argv[2];
const fixtures = fileURLToPath(new URL('../../core/tests/fixtures/clipboard/', import.meta.url));

// ---- reading back a PNG: its header and its pixels (8-bit RGBA only)

function readPng(bytes) {
  const b = Buffer.from(bytes);
  assertEqual([...b.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], 'PNG signature');
  const chunks = [];
  let idat = Buffer.alloc(0);
  let header = null;
  for (let at = 8; at < b.length; ) {
    const length = b.readUInt32BE(at);
    const type = b.toString('ascii', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + length);
    chunks.push(type);
    if (type === 'IHDR') header = { width: data.readUInt32BE(0), height: data.readUInt32BE(4), depth: data[8], colour: data[9] };
    if (type === 'IDAT') idat = Buffer.concat([idat, data]);
    at += 12 + length;
  }
  const raw = inflateSync(idat);
  const stride = header.width * 4;
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 4 ? pixels[y * stride + x - 4] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? pixels[(y - 1) * stride + x - 4] : 0;
      const p = a + up - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - up) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - up) <= Math.abs(p - c) ? up : c;
      const add = [0, a, up, (a + up) >> 1, paeth][filter];
      pixels[y * stride + x] = (v + add) & 0xff;
    }
  }
  return { ...header, chunks, pixels: [...pixels] };
}

// ---- the display's clipboard, owned by one xclip at a time

const profile = new Profile();
let owner = null;
async function putOnClipboard(file, target) {
  if (owner) {
    const gone = new Promise((ok) => owner.once('exit', ok));
    owner.kill('SIGTERM');
    await gone;
  }
  const args = ['-quiet', '-selection', 'clipboard', ...(target ? ['-t', target] : []), '-i', file];
  owner = spawn('xclip', args, { env: profile.env, stdio: 'ignore' });
  const offered = target ?? 'UTF8_STRING';
  await waitFor(() => readClipboard(profile).targets.includes(offered), `xclip to offer ${offered}`);
}

// ---- a self-hosted WordPress site on loopback that records what it receives

const received = [];
let nextId = 40;
const site = createServer((req, res) => {
  const parts = [];
  req.on('data', (d) => parts.push(d));
  req.on('end', () => {
    const body = Buffer.concat(parts);
    received.push({ method: req.method, url: req.url, headers: req.headers, body });
    const answer = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    const base = `http://127.0.0.1:${site.address().port}`;
    if (req.method === 'POST' && req.url === '/wp-json/wp/v2/media') {
      const id = ++nextId;
      const name = /filename="([^"]*)"/.exec(req.headers['content-disposition'] ?? '')?.[1] ?? 'x';
      return answer(201, { id, source_url: `${base}/uploads/${id}-${name}` });
    }
    if (req.method === 'GET' && req.url.startsWith('/wp-json/wp/v2/tags?search=')) return answer(200, []);
    if (req.method === 'POST' && req.url === '/wp-json/wp/v2/tags') return answer(201, { id: 7, name: JSON.parse(body).name });
    if (req.method === 'POST' && req.url === '/wp-json/wp/v2/posts') return answer(201, { id: 99, link: `${base}/?p=99` });
    answer(404, { code: 'rest_no_route' });
  });
});
await new Promise((ok) => site.listen(0, '127.0.0.1', ok));
const siteUrl = `http://127.0.0.1:${site.address().port}/`;

// ---- the project: a chapter with front matter and a local picture

const project = join(profile.root, 'blog');
mkdirSync(join(project, '.quillory'), { recursive: true });
mkdirSync(join(project, 'img'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Blog"\n');
const picture = readFileSync(join(fixtures, 'palette.png'));
writeFileSync(join(project, 'img', 'map.png'), picture);
const chapterPath = join(project, 'chapter.md');
writeFileSync(chapterPath, '---\ndraft: yes\n---\n# The Long Road\n\nWe set out at dawn.\n\n![the map](img/map.png)\n');
const textFile = join(profile.root, 'words.txt');
writeFileSync(textFile, 'only words here');

// The channel's password goes to the credential store.
const keyring = await privateKeyring(profile);
const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
const css = (s) => By.css(s);
const text = (id) => web.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);

const noImage = 'no image on clipboard: ';
const notConvertible =
  'The image or the text that was about the be transferred to/from the clipboard could not be converted to the appropriate format.';

const ok = await runTests([
  [
    'images on the clipboard come back as 8-bit RGBA PNGs of the same size',
    async () => {
      const cases = [
        ['rgba16.png', 'image/png', 2, 2, [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255]],
        ['palette.png', 'image/png', 3, 1, [255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255]],
        // Stored bottom-up: the first row of the result is the picture's top row.
        ['upright.bmp', 'image/bmp', 2, 2, [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]],
      ];
      for (const [file, target, width, height, pixels] of cases) {
        await putOnClipboard(join(fixtures, file), target);
        const r = await invokeInPage(web, 'read_clipboard_image', {});
        assert(r.ok, `${file}: ${JSON.stringify(r.err)}`);
        assertEqual([r.ok.mime, r.ok.width, r.ok.height], ['image/png', width, height], `${file} record`);
        const png = readPng(r.ok.bytes);
        assertEqual([png.width, png.height, png.depth, png.colour], [width, height, 8, 6], `${file} header`);
        assertEqual(png.chunks, ['IHDR', 'IDAT', 'IEND'], `${file} chunks`);
        assertEqual(png.pixels, pixels, `${file} pixels`);
      }
      // Reading never changes what is on offer.
      assertEqual(readClipboard(profile).targets.includes('image/bmp'), true, 'the bitmap still offered');
    },
  ],
  [
    'text alone and oversized headers give the errors the dialog knows',
    async () => {
      const cases = [
        [textFile, undefined, noImage + 'The clipboard contents were not available in the requested format or the clipboard is empty.'],
        [join(fixtures, 'huge-area.png'), 'image/png', noImage + notConvertible],
        [join(fixtures, 'huge-side.png'), 'image/png', noImage + notConvertible],
        [join(fixtures, 'huge.bmp'), 'image/bmp', noImage + notConvertible],
      ];
      for (const [file, target, error] of cases) {
        await putOnClipboard(file, target);
        assertEqual(await invokeInPage(web, 'read_clipboard_image', {}), { err: error }, file);
      }
      // The program is still there to answer.
      await putOnClipboard(join(fixtures, 'palette.png'), 'image/png');
      assert((await invokeInPage(web, 'read_clipboard_image', {})).ok, 'an image after the refusals');
    },
  ],
  [
    'a chapter with a picture and a pasted cover is published from the share menu to the site',
    async () => {
      const channel = { id: 'wp1', name: 'Road Blog', platform: 'wordpress_self_hosted', site_url: siteUrl, username: 'ann', app_password: 'abcd efgh' };
      assertEqual(await invokeInPage(web, 'set_publish_settings', { settings: { channels: [channel] } }), { ok: null }, 'channel saved');
      await web.findElement(css(`[data-testid="file-tree"] [data-path="${chapterPath}"]`)).click();
      await web.wait(until.elementLocated(css('[data-testid="share-btn"]')), 15000, 'the share button').click();
      await web.wait(until.elementLocated(css('[data-testid="share-channel-wp1"]')), 10000, 'the channel in the menu').click();
      await web.wait(until.elementLocated(css('[data-testid="publish-dialog"]')), 10000, 'the publish dialog');
      assertEqual(await web.executeScript(`return document.getElementById('pub-title').value`), 'The Long Road', 'title from the heading');

      await putOnClipboard(textFile);
      await web.findElement(css('[data-testid="publish-paste"]')).click();
      await waitFor(async () => (await text('publish-error')) === 'No image found in the clipboard.', 'the no-image message');
      await putOnClipboard(join(fixtures, 'rgba16.png'), 'image/png');
      await web.findElement(css('[data-testid="publish-paste"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="publish-remove-cover"]')), 10000, 'the pasted cover');

      const tags = await web.findElement(css('#pub-tags'));
      await tags.sendKeys('travel', Key.ENTER);
      await web.findElement(css('[data-testid="publish-run"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="publish-success"]')), 60000, 'the success banner');
      await saveScreenshot(web, 'publish-success.png');

      const auth = 'Basic ' + Buffer.from('ann:abcdefgh').toString('base64');
      assertEqual(received.map((r) => `${r.method} ${r.url}`), [
        'POST /wp-json/wp/v2/media',
        'POST /wp-json/wp/v2/media',
        'GET /wp-json/wp/v2/tags?search=travel',
        'POST /wp-json/wp/v2/tags',
        'POST /wp-json/wp/v2/posts',
      ], 'requests in order');
      for (const r of received) assertEqual(r.headers.authorization, auth, `${r.method} ${r.url} authorization`);
      const [pic, cover] = received;
      assertEqual([pic.headers['content-type'], pic.headers['content-disposition']], ['image/png', 'attachment; filename="map.png"'], 'the picture upload');
      assert(pic.body.equals(picture), 'the picture sent as it is on disk');
      assertEqual([cover.headers['content-type'], cover.headers['content-disposition']], ['image/png', 'attachment; filename="clipboard.png"'], 'the cover upload');
      assertEqual(readPng(cover.body).width, 2, 'the cover is the clipboard image');

      const post = JSON.parse(received[4].body.toString('utf8'));
      assertEqual([post.title, post.status, post.tags, post.featured_media], ['The Long Road', 'draft', [7], 42], 'post fields');
      assert(post.content.includes(`src="${siteUrl}uploads/41-map.png"`), `the picture's link rewritten: ${post.content}`);
      assert(!post.content.includes('img/map.png') && !post.content.includes('draft: yes'), `front matter and local link gone: ${post.content}`);
      assert(/<p>We set out at dawn\.<\/p>/.test(post.content), `HTML from Pandoc: ${post.content}`);
    },
  ],
]);

if (owner) owner.kill('SIGTERM');
site.close();
await web.quit().catch(() => {});
await driver.stop();
await keyring.stop();
profile.remove();
process.exit(ok ? 0 : 1);
