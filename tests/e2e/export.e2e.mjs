// Export in the real window with the real Pandoc: the export dialog opens from the menu,
// the command palette and its shortcut, shows that Pandoc was found, and exports the
// project's top-level Markdown files to HTML at the path typed into the native save
// dialog, with the theme's style inside the page. The Pandoc card of the publishing
// settings shows the same search. Run: xvfb-run node tests/e2e/export.e2e.mjs <binary>.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Driver,
  Profile,
  assert,
  assertEqual,
  clickMenuItem,
  invokeInPage,
  menuBar,
  pressOnDisplay,
  runTests,
  saveScreenshot,
  waitFor,
  webdriver,
} from './harness.mjs';
import { execFileSync } from 'node:child_process';

const { By, Key, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const project = join(profile.root, 'journey');
mkdirSync(join(project, '.quillory'), { recursive: true });
mkdirSync(join(project, 'notes'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Journey"\n');
writeFileSync(join(project, '01.md'), '# 第一章 开端\n\n天地玄黄，宇宙洪荒。\n');
writeFileSync(join(project, '02.md'), '# 第二章 行路\n\n日月盈昃，辰宿列张。\n');
writeFileSync(join(project, '03.markdown'), '# 第三章 归来\n\n寒来暑往，秋收冬藏。\n');
writeFileSync(join(project, 'todo.txt'), 'not exported\n');
writeFileSync(join(project, 'notes', 'aside.md'), '# Aside in a subfolder\n');
const outDir = join(profile.root, 'out');
mkdirSync(outDir);

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
const css = (selector) => By.css(selector);
const dialogShown = () => web.executeScript(`return !!document.querySelector('[data-testid="export-dialog"]')`);
const text = (id) => web.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);

async function closeWithEscape() {
  await web.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => !(await dialogShown()), 'the export dialog to close');
}

async function expectDialog(how) {
  await web.wait(until.elementLocated(css('[data-testid="export-dialog"]')), 20000, `no export dialog from ${how}`);
  await waitFor(async () => /Pandoc available/.test((await text('export-pandoc-status')) ?? ''), 'Pandoc found');
}

function xdotool(...args) {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}
const exportTemps = () => readdirSync('/tmp').filter((n) => n.startsWith('quillory-export-'));
const programWindows = () =>
  xdotool('search', '--onlyvisible', '--pid', String(driver.programPids()[0]), '--name', '.').split('\n').filter(Boolean);

const ok = await runTests([
  [
    'the menu item, the palette and Ctrl+P each open the export dialog',
    async () => {
      await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 15000, 'the project did not open');
      // The menu is rebuilt when the project joins the recent list; a click before that may
      // land on the item being replaced.
      await waitFor(async () => JSON.stringify(await menuBar(web)).includes(`open-recent:${project}`), 'the project in Open Recent');

      assertEqual(await clickMenuItem(web, 'export-project'), { ok: null }, 'menu click');
      await expectDialog('the menu');
      assert(/— pandoc \d/.test(await text('export-pandoc-status')), 'the version beside the status');
      await closeWithEscape();

      await web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('p').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      const input = await web.wait(until.elementLocated(css('[data-testid="palette-input"]')), 5000, 'no palette');
      await input.sendKeys('export project');
      await input.sendKeys(Key.ENTER);
      await expectDialog('the palette');
      await closeWithEscape();

      await pressOnDisplay(driver, 'ctrl+p');
      await expectDialog('Ctrl+P');
    },
  ],
  [
    'Export writes the chosen HTML file with the top-level chapters in order and the theme inside the page',
    async () => {
      if (!(await dialogShown())) {
        await clickMenuItem(web, 'export-project');
        await expectDialog('the menu');
      }
      assert(await web.executeScript(`return !!document.querySelector('[data-testid="export-include-theme"]')?.checked`), 'theme option on');
      const tempBefore = exportTemps();
      const before = programWindows();
      await web.findElement(css('[data-testid="export-run"]')).click();
      const chooser = await waitFor(() => programWindows().find((id) => !before.includes(id)), 'the save dialog');
      const target = join(outDir, 'journey.html');
      xdotool('windowfocus', '--sync', chooser);
      xdotool('key', '--clearmodifiers', 'ctrl+a');
      xdotool('type', '--delay', '15', target);
      xdotool('key', '--clearmodifiers', 'Return');

      await waitFor(async () => (await text('export-status')) === `Export complete: ${target}`, async () => `the success text, got ${await text('export-status')}`, 60000);
      await saveScreenshot(web, 'export-done.png');
      const html = readFileSync(target, 'utf8');
      // The chapters come in the folder's listing order, as the project's store holds it.
      const listing = await invokeInPage(web, 'list_directory', { path: project, showHidden: false });
      const texts = { '01.md': ['第一章 开端', '天地玄黄'], '02.md': ['第二章 行路', '日月盈昃'], '03.markdown': ['第三章 归来', '寒来暑往'] };
      const expected = listing.ok.map((e) => texts[e.name]).filter(Boolean).flat();
      assertEqual(expected.length, 6, 'chapters listed');
      const order = expected.map((s) => html.indexOf(s));
      assert(order.every((i, k) => i > 0 && (k === 0 || i > order[k - 1])), `chapters in listing order: ${order}`);
      assert(!html.includes('Aside in a subfolder') && !html.includes('not exported'), 'only top-level Markdown files');
      const style = /<style>\s*:root \{[^}]*--quillory-bg: [^;]+;[\s\S]*?img \{ max-width: 100%; border-radius: 6px; \}\s*<\/style>/.exec(html);
      assert(style, 'the theme style inside the page');
      assert(!/<link rel="stylesheet"/.test(html), 'no linked style sheet');
      assertEqual(exportTemps().filter((n) => !tempBefore.includes(n)), [], 'temporary files left in /tmp');
    },
  ],
  [
    'the publishing settings show the Pandoc card with the same search',
    async () => {
      if (await dialogShown()) await closeWithEscape();
      assertEqual(await clickMenuItem(web, 'open-settings'), { ok: null }, 'Settings');
      await web.wait(until.elementLocated(css('[data-testid="settings-section-publish"]')), 10000, 'settings dialog').click();
      await web.wait(until.elementLocated(css('[data-testid="pandoc-card"]')), 20000, 'Pandoc card');
      const detail = await text('pandoc-detail');
      assert(/pandoc \d[\s\S]*— *pandoc/.test(detail), `version and path: ${detail}`);
      assert(existsSync(join(outDir, 'journey.html')), 'the export is still there');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
