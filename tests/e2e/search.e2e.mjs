// Project search in the real window: Ctrl+Shift+F opens the panel over a project opened
// from the command line, typing searches the project's text files with the program's own
// command, the hits come grouped by file, and a click opens the file with the caret on
// the hit's line. Run: xvfb-run node tests/e2e/search.e2e.mjs <binary>.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, caretLine as caretLineOf, runTests, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, Key, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const project = join(profile.root, 'saga');
for (const dir of ['book', '.quillory/drafts', '.git']) mkdirSync(join(project, dir), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Saga"\n');
const ch1 = join(project, 'book', 'ch1.md');
const ch2 = join(project, 'book', 'ch2.md');
const draft = join(project, '.quillory', 'drafts', 'ch1.md');
writeFileSync(ch1, '# ch1\n\nA LANTERN in the dark.\n');
writeFileSync(ch2, '# ch2\n\nline three\nline four\nline five\nline six\nThe lantern swung & <creaked>.\nA lantern, then another lantern.\n');
writeFileSync(draft, 'lantern draft\n');
// Not searched: the extension in capitals, and anything under a dot-named folder.
writeFileSync(join(project, 'README.MD'), 'lantern\n');
writeFileSync(join(project, '.git', 'notes.md'), 'lantern\n');

const driver = await Driver.start(profile, binary);

const web = await driver.session([project]);
const css = (selector) => By.css(selector);

const screenshot = (name) => saveScreenshot(web, name);

const panelShown = () => web.executeScript(`return !!document.querySelector('[data-testid="project-search"]')`);

async function pressSearchKey() {
  await web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('f').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
}

// What the panel shows: each group's path with its rows as "line:marked text".
const shownGroups = () =>
  web.executeScript(`
    return [...document.querySelectorAll('[data-testid="project-search-group"]')].map((g) => [
      g.dataset.path,
      [...g.querySelectorAll('[data-testid="project-search-hit"]')].map(
        (row) => row.querySelector('.line-number').textContent + ':' + row.querySelector('mark').textContent,
      ),
    ]);`);

const caretLine = () => caretLineOf(web);

const hasTab = (name) => web.executeScript(`return !!document.querySelector('[data-testid="tab-${name}"]')`);

const ok = await runTests([
  [
    'Ctrl+Shift+F opens the panel with its input focused; Escape closes it',
    async () => {
      await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 15000, 'the project did not open');
      await pressSearchKey();
      const input = await web.wait(until.elementLocated(css('[data-testid="project-search-input"]')), 10000, 'no search panel');
      await waitFor(
        () => web.executeScript(`return document.activeElement?.getAttribute('data-testid') === 'project-search-input'`),
        'the focus in the search input',
      );
      assertEqual(await input.getAttribute('placeholder'), 'Search in project...', 'placeholder');
      await input.sendKeys(Key.ESCAPE);
      await waitFor(async () => !(await panelShown()), 'the panel to close on Escape');
    },
  ],
  [
    'typing searches the project: the hits come grouped by file, each marked, dot folders and capital extensions left out',
    async () => {
      await pressSearchKey();
      const input = await web.wait(until.elementLocated(css('[data-testid="project-search-input"]')), 10000, 'no search panel');
      await input.sendKeys('LANTERN');
      const expected = [
        [draft, ['1:lantern']],
        [ch1, ['3:LANTERN']],
        [ch2, ['7:lantern', '8:lantern', '8:lantern']],
      ];
      // The walk follows the file system's order, so the groups are compared by path.
      const sorted = async () => (await shownGroups()).sort((a, b) => a[0].localeCompare(b[0]));
      await waitFor(
        async () => JSON.stringify(await sorted()) === JSON.stringify(expected.slice().sort((a, b) => a[0].localeCompare(b[0]))),
        async () => `the grouped hits, shown: ${JSON.stringify(await shownGroups())}`,
      );
      // Markup in a line is shown as text.
      const row = await web.executeScript(
        `return document.querySelector('[data-testid="project-search-group"][data-path="${ch2}"] [data-testid="project-search-hit"] .line-text').textContent`,
      );
      assertEqual(row, 'The lantern swung & <creaked>.', 'line text as written');
      await screenshot('search-results.png');
    },
  ],
  [
    'a click on a hit opens its file in a tab with the caret on that line',
    async () => {
      assert(!(await hasTab('ch2.md')), 'ch2.md is not open yet');
      const hit = await web.findElement(
        css(`[data-testid="project-search-group"][data-path="${ch2}"] [data-testid="project-search-hit"][data-line="7"]`),
      );
      await hit.click();
      await waitFor(async () => !(await panelShown()), 'the panel to close');
      await waitFor(() => hasTab('ch2.md'), 'the tab of ch2.md');
      await waitFor(
        async () => (await caretLine()) === 'The lantern swung & <creaked>.',
        async () => `the caret on line 7, at ${await caretLine()}`,
      );
      await screenshot('search-opened.png');
    },
  ],
  [
    'the panel opens again empty, and a hit in an open file returns to its tab and line',
    async () => {
      // Another file becomes the active tab first.
      await pressSearchKey();
      let input = await web.wait(until.elementLocated(css('[data-testid="project-search-input"]')), 10000, 'no search panel');
      assertEqual(await input.getAttribute('value'), '', 'a fresh query');
      await input.sendKeys('dark');
      const first = await web.wait(until.elementLocated(css(`[data-path="${ch1}"] [data-testid="project-search-hit"]`)), 10000, 'hit in ch1');
      await first.click();
      await waitFor(() => hasTab('ch1.md'), 'the tab of ch1.md');
      await waitFor(async () => (await caretLine()) === 'A LANTERN in the dark.', async () => `the caret in ch1, at ${await caretLine()}`);

      await pressSearchKey();
      input = await web.wait(until.elementLocated(css('[data-testid="project-search-input"]')), 10000, 'no search panel');
      await input.sendKeys('another');
      const back = await web.wait(until.elementLocated(css(`[data-path="${ch2}"] [data-testid="project-search-hit"]`)), 10000, 'hit in ch2');
      await back.click();
      await waitFor(
        async () => (await caretLine()) === 'A lantern, then another lantern.',
        async () => `the caret on line 8 of ch2, at ${await caretLine()}`,
      );
      const tabs = await web.executeScript(`return document.querySelectorAll('[data-testid="tab-ch2.md"]').length`);
      assertEqual(tabs, 1, 'tabs of ch2.md');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
