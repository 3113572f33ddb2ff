// The plugins page of the settings dialog in the real window, with two fixture plugins in the
// profile's plugins folder (a panel and a file editor, both off at first): each is switched on
// from its card, the panel's page opens from the rail in a frame, a file of the editor's
// extension opens in the editor's page, and the sidebar's menu makes a new file of its type.
// Run: xvfb-run node tests/e2e/plugin-settings.e2e.mjs <binary>.
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, clickMenuItem, runTests, waitFor, webdriver } from './harness.mjs';

const { By, until } = webdriver;
const css = By.css;
const binary = process.argv[2];

const profile = new Profile();
const plugins = join(profile.home, '.quillory', 'plugins');
const addPlugin = (id, name, ui) => {
  mkdirSync(join(plugins, id), { recursive: true });
  writeFileSync(join(plugins, id, 'manifest.toml'), `[plugin]\nid = "${id}"\nname = "${name}"\nversion = "1.2.0"\ndescription = "A fixture"\n\n[ui]\n${ui}\n`);
  writeFileSync(join(plugins, id, 'index.js'), '');
  // The page writes every message it gets into #log as a JSON line.
  writeFileSync(
    join(plugins, id, 'index.html'),
    `<!doctype html><meta charset="utf-8"><body><pre id="log"></pre><script>
window.addEventListener('message', (e) => { if (e.data.type !== 'theme-update') document.getElementById('log').textContent += JSON.stringify(e.data) + '\\n'; });
</script>`,
  );
};
addPlugin('words', 'Word Lens', 'type = "panel"\nentry = "index.html"');
addPlugin('sheet', 'Sheet', 'type = "file-handler"\nentry = "index.html"\nlabel = "Sheet"\nfile_extensions = [".csv"]');

const project = join(profile.root, 'novel');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Novel"\n');
writeFileSync(join(project, 'chapter.md'), '# One\n');
writeFileSync(join(project, 'data.csv'), 'a,b\n');

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 10000, 'no working layout');
await web.wait(until.elementLocated(css(`[data-path="${join(project, 'chapter.md')}"]`)), 10000, 'no tree');

const count = (selector) => web.executeScript(`return document.querySelectorAll(arguments[0]).length`, selector);

async function frameLog(selector) {
  await web.switchTo().frame(await web.findElement(css(selector)));
  try {
    const text = await web.findElement(css('#log')).getText();
    return text.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  } catch {
    return [];
  } finally {
    await web.switchTo().defaultContent();
  }
}

/** The enable flags the core stored, wherever the profile keeps its data. */
function storedFlags() {
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (name === 'plugin-settings.json') return path;
      if (statSync(path).isDirectory()) {
        const found = walk(path);
        if (found) return found;
      }
    }
    return null;
  };
  const file = walk(profile.root);
  return file ? JSON.parse(readFileSync(file, 'utf8')).enabled : {};
}

async function openSettings() {
  // The menu's command reaches a window still starting up only once it listens.
  await waitFor(async () => {
    await clickMenuItem(web, 'open-settings');
    return waitFor(async () => (await count('[data-testid="settings-dialog"]')) === 1, 'the dialog', 2000).catch(() => false);
  }, 'the settings dialog', 10000);
}

async function switchOn(id) {
  const box = await web.findElement(css(`[data-testid="plugin-switch-${id}"]`));
  assertEqual(await box.isSelected(), false, `${id} off before`);
  // The switch's box is drawn over by its track; a click on the label toggles it.
  await web.executeScript(`arguments[0].click()`, box);
  await waitFor(() => web.executeScript(`return document.querySelector('[data-testid="plugin-switch-${id}"]').checked`), `${id} switched on`);
}

const ok = await runTests([
  [
    'the settings dialog lists the plugins, switches the panel plugin on, and its page opens from the rail',
    async () => {
      await web.findElement(css(`[data-path="${join(project, 'chapter.md')}"]`)).click();
      await openSettings();
      await web.findElement(css('[data-testid="settings-section-plugins"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="plugin-card-words"]')), 8000, 'no card of the plugin');
      const cards = await web.executeScript(`return [...document.querySelectorAll('[data-testid^="plugin-card-"]')].map((c) => c.dataset.testid.slice(12))`);
      // The AI panels, the built-in plugins installed at start, then the community ones by name.
      assertEqual(JSON.stringify(cards), '["ai-talk","ai-agent","canvas","kanban","mindmap","sheet","words"]', 'the cards in order');
      const text = await web.findElement(css('[data-testid="settings-plugins"]')).getText();
      assert(text.includes('Plugin settings apply to this project: Novel.'), `scope note in: ${text}`);
      assert(text.includes('Word Lens') && text.includes('v1.2.0') && text.includes('A fixture'), 'the card of the plugin');

      await switchOn('words');
      await waitFor(() => storedFlags().words === true, 'the flag stored by the core');
      await web.findElement(css('[data-testid="settings-dialog"] nav button.close')).click();
      await waitFor(async () => (await count('[data-testid="settings-dialog"]')) === 0, 'the dialog closed');

      const toggle = await web.wait(until.elementLocated(By.xpath('//nav[@data-testid="toggle-strip"]/button[span="Word Lens"]')), 8000, 'rail toggle');
      await toggle.click();
      const frame = '[data-testid="plugin-panel"] iframe';
      await web.wait(until.elementLocated(css(frame)), 8000, 'panel frame');
      assertEqual(await web.executeScript(`return window.top === window && document.querySelector(arguments[0]).contentWindow !== window`, frame), true, 'the page is a sub-frame');
      // The page may miss the first post while it loads; a change of the active tab sends it again.
      await web.findElement(css(`[data-path="${join(project, 'data.csv')}"]`)).click();
      await web.findElement(css(`[data-path="${join(project, 'chapter.md')}"]`)).click();
      await waitFor(async () => (await frameLog(frame)).some((m) => m.type === 'content-update' && m.content === '# One\n'), 'the page got the text');
      await toggle.click();
    },
  ],
  [
    'with the editor plugin switched on, a file of its extension opens in its page and the sidebar makes a new one',
    async () => {
      await openSettings();
      await web.findElement(css('[data-testid="settings-section-plugins"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="plugin-switch-sheet"]')), 8000, 'no switch');
      await switchOn('sheet');
      await waitFor(() => storedFlags().sheet === true, 'the flag stored by the core');
      await web.findElement(css('[data-testid="settings-dialog"] nav button.close')).click();

      await web.findElement(css(`[data-path="${join(project, 'data.csv')}"]`)).click();
      const frame = '[data-testid="plugin-file-editor"] iframe';
      await web.wait(until.elementLocated(css(frame)), 8000, 'editor frame');
      await waitFor(async () => (await frameLog(frame)).some((m) => m.type === 'file-open' && m.filePath === join(project, 'data.csv') && m.content === 'a,b\n'), 'file-open');

      await web.executeScript(
        `document.querySelector('[data-testid="file-tree"]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 60, clientY: 400 }))`,
      );
      const item = await web.wait(until.elementLocated(By.xpath('//*[@data-testid="sidebar-background-menu"]//button[normalize-space()="New Sheet"]')), 5000, 'no New Sheet');
      await item.click();
      const made = await waitFor(() => readdirSync(project).find((n) => n.endsWith('.csv') && n !== 'data.csv'), 'a new .csv file', 5000);
      assert(made, 'the new file');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
