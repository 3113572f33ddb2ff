// Plugin pages in the real window: a fixture panel plugin and a fixture file-editor plugin
// in the profile's plugins folder. The panel's toggle shows its page in a frame of the
// asset origin, which gets the active tab's text and can never call the window's commands;
// a file of the editor's extension opens in its page, which marks it dirty and saves it.
// Run: xvfb-run node tests/e2e/extensions.e2e.mjs <binary>.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, waitFor, webdriver } from './harness.mjs';

const { By, until } = webdriver;
const css = By.css;
const binary = process.argv[2];

const profile = new Profile();
const plugins = join(profile.home, '.quillory', 'plugins');
const addPlugin = (id, ui, page) => {
  mkdirSync(join(plugins, id, 'page'), { recursive: true });
  writeFileSync(join(plugins, id, 'manifest.toml'), `[plugin]\nid = "${id}"\nname = "${id}"\nversion = "1"\n\n[ui]\n${ui}\n`);
  writeFileSync(join(plugins, id, 'index.js'), '');
  writeFileSync(join(plugins, id, 'page', 'index.html'), `<!doctype html><meta charset="utf-8"><body><pre id="log"></pre><script src="page.js"></script>`);
  writeFileSync(join(plugins, id, 'page', 'page.js'), page);
};
// Both pages write what they learn into #log as JSON lines, and report whether the
// window's invoke key or a command call reached them.
const probe = `
const log = (x) => (document.getElementById('log').textContent += JSON.stringify(x) + '\\n');
log({ key: typeof window.__QUILLORY_INVOKE_KEY__ });
try {
  window.webkit.messageHandlers.quillory
    .postMessage(JSON.stringify({ cmd: 'write_file', args: { path: ${JSON.stringify(join(profile.root, 'pwned.txt'))}, content: 'x' }, key: 'guess' }))
    .then((v) => log({ invoke: 'answered', v }), (e) => log({ invoke: 'refused', e: String(e) }));
} catch (e) { log({ invoke: 'unavailable' }); }
window.addEventListener('message', (e) => { if (e.data.type !== 'theme-update') log(e.data); });
// Files beside the page load; anything outside the plugins folder is refused, escapes included.
const tryFetch = (what, url) => fetch(url).then((r) => r.text()).then((t) => log({ fetch: what, got: t.slice(0, 20) }), () => log({ fetch: what, refused: true }));
tryFetch('beside', 'page.js');
tryFetch('outside', 'asset://localhost${profile.root.split('/').map(encodeURIComponent).join('/')}/secret.txt');
tryFetch('escape', '%2E%2E/%2E%2E/%2E%2E/%2E%2E/secret.txt');
`;
addPlugin('words', 'type = "panel"\nentry = "page/index.html"\nlabel = "Word Lens"', probe);
addPlugin('sheet', 'type = "file-handler"\nentry = "page/index.html"\nlabel = "Sheet"\nfile_extensions = [".csv"]', probe + `
window.saveAs = (path, content) => parent.postMessage({ type: 'file-save', filePath: path, content }, '*');
window.dirty = () => parent.postMessage({ type: 'mark-dirty' }, '*');
`);

writeFileSync(join(profile.root, 'secret.txt'), 'secret');
const project = join(profile.root, 'novel');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '');
writeFileSync(join(project, 'chapter.md'), '# One\n');
writeFileSync(join(project, 'data.csv'), 'a,b\n');

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 10000, 'no working layout');

// Runs a script in the page, the frame looked up anew on each try.
async function inPage(selector, script) {
  await waitFor(async () => {
    try {
      await web.switchTo().frame(await web.findElement(css(selector)));
      await web.executeScript(script);
      return true;
    } catch {
      return false;
    } finally {
      await web.switchTo().defaultContent();
    }
  }, `run ${script}`);
}

// The frame is looked up anew each time: a view that mounts again replaces it.
async function frameLog(selector) {
  await web.switchTo().frame(await web.findElement(css(selector)));
  try {
    const text = await web.findElement(css('#log')).getText();
    return text.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  } catch {
    return []; // a page still loading
  } finally {
    await web.switchTo().defaultContent();
  }
}

const tests = [
  [
    'the panel toggle shows the plugin page with the active text, and the page cannot call commands',
    async () => {
      await web.wait(until.elementLocated(css(`[data-path="${join(project, 'chapter.md')}"]`)), 8000, 'tree');
      await web.findElement(css(`[data-path="${join(project, 'chapter.md')}"]`)).click();
      const toggle = await web.wait(until.elementLocated(By.xpath('//nav[@data-testid="toggle-strip"]/button[span="Word Lens"]')), 8000, 'rail toggle');
      const rail = await web.findElements(css('[data-testid="toggle-strip"] button span'));
      const labels = await Promise.all(rail.map((b) => b.getAttribute('textContent')));
      assert(labels.includes('AI Talk') && labels.includes('AI Agent') && !labels.includes('Sheet'), `rail: ${labels}`);
      await toggle.click();
      const frame = '[data-testid="plugin-panel"] iframe';
      await web.wait(until.elementLocated(css(frame)), 8000, 'panel frame');
      assert((await web.findElement(css(frame)).getAttribute('src')).startsWith('asset://localhost/'), 'asset origin');
      // The page may miss the first post while it loads; a change of the active tab sends
      // the text again.
      await waitFor(async () => (await frameLog(frame)).length > 0, 'the page loaded');
      const selected = (name) => async () =>
        (await web.findElements(css(`[data-testid="tab-${name}"][aria-selected="true"]`))).length === 1;
      await web.findElement(css(`[data-path="${join(project, 'data.csv')}"]`)).click();
      await waitFor(selected('data.csv'), 'data.csv shown');
      await web.findElement(css('[data-testid="tab-chapter.md"]')).click();
      await waitFor(selected('chapter.md'), 'chapter.md shown again');
      await waitFor(async () => (await frameLog(frame)).some((m) => m.type === 'content-update' && m.content === '# One\n'), 'the page got the text');
      const log = await frameLog(frame);
      assertEqual(log[0], { key: 'undefined' }, 'no invoke key in the page');
      const fetched = Object.fromEntries(log.filter((m) => m.fetch).map((m) => [m.fetch, m.refused ? 'refused' : m.got]).sort());
      assertEqual(fetched, { beside: '\nconst log = (x) => ', escape: 'refused', outside: 'refused' }, 'what the page could load');
      await new Promise((r) => setTimeout(r, 500));
      assert(!(await frameLog(frame)).some((m) => m.invoke === 'answered'), 'no command answered the page');
    },
  ],
  [
    'a file of the handler\'s extension opens in its page, which marks it dirty and saves it',
    async () => {
      await web.findElement(css(`[data-path="${join(project, 'data.csv')}"]`)).click();
      const frame = '[data-testid="plugin-file-editor"] iframe';
      await web.wait(until.elementLocated(css(frame)), 8000, 'editor frame');
      await waitFor(async () => (await frameLog(frame)).some((m) => m.type === 'file-open' && m.content === 'a,b\n'), 'file-open');
      await inPage(frame, 'window.dirty()');
      await waitFor(async () => (await web.findElements(css('[data-testid="tab-data.csv"] .dirty-dot'))).length === 1, 'the tab marked dirty');
      await inPage(frame, `window.saveAs(${JSON.stringify(join(project, 'chapter.md'))}, 'not this one')`);
      await inPage(frame, `window.saveAs(${JSON.stringify(join(project, 'data.csv'))}, 'a,b\\n1,2\\n')`);
      await waitFor(() => readFileSync(join(project, 'data.csv'), 'utf8') === 'a,b\n1,2\n', 'the file saved');
      await waitFor(async () => (await web.findElements(css('[data-testid="tab-data.csv"] .dirty-dot'))).length === 0, 'the tab saved');
      assert(readFileSync(join(project, 'chapter.md'), 'utf8').startsWith('# One'), 'another file is never written');
      await waitFor(async () => (await frameLog(frame)).some((m) => m.type === 'file-open' && m.content === 'a,b\n1,2\n'), 'the saved text sent back');
    },
  ],
];

const ok = await runTests(tests);
let pwned = false;
try {
  readFileSync(join(profile.root, 'pwned.txt'));
  pwned = true;
} catch {}
if (pwned) console.log('FAIL: a plugin page wrote through the window\'s commands');

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok && !pwned ? 0 : 1);
