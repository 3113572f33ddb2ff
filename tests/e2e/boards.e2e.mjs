// The built-in board views in the real window: a kanban made from an empty file, a card
// added and dragged to another column with the real pointer, the tab closed at once and the
// file read back; a file that is not a board opens read-only and is left as it was.
// Run: xvfb-run node tests/e2e/boards.e2e.mjs <binary>.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Driver,
  Profile,
  assertEqual,
  clickMenuItem,
  invokeInPage,
  pointerDrag,
  pointerMove,
  runTests,
  saveScreenshot,
  waitFor,
  webdriver,
  windowPosition,
  windowsTitled,
} from './harness.mjs';

const { By, Key, until } = webdriver;
const css = (s) => By.css(s);

const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\n');
writeFileSync(join(project, 'plan.kanban'), '');
const BROKEN = '{"columns": [{"name": "Plot", "cards": [';
writeFileSync(join(project, 'broken.kanban'), BROKEN);

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);

const count = (selector) => web.executeScript(`return document.querySelectorAll(arguments[0]).length`, selector);

async function openFromTree(name) {
  await web.findElement(css(`[data-testid="file-tree"] [data-path="${join(project, name)}"]`)).click();
  await waitFor(
    () => web.executeScript(`const tab = document.querySelector('[data-testid="pane-1"] [data-testid="tab-' + arguments[0] + '"]'); return !!tab && tab.getAttribute('aria-selected') === 'true';`, name),
    `${name} shown`,
  );
}

async function closeActiveTab() {
  await clickMenuItem(web, 'close-tab');
  // A change still waiting makes the tab dirty: the close guard asks, and saving keeps it.
  const asked = await waitFor(
    async () => ((await count('[data-testid="unsaved-changes-dialog"]')) > 0 ? 'asked' : (await count('[data-testid="kanban"]')) === 0 ? 'closed' : null),
    'the tab to close',
    5000,
  );
  if (asked === 'asked') await web.findElement(css('[data-testid="unsaved-save"]')).click();
  await waitFor(async () => (await count('[data-testid="kanban"]')) === 0, 'the board gone', 5000);
}

const ok = await runTests([
  [
    'a new kanban gets a card, the real pointer drags it to Doing, and the closed tab leaves it in the file',
    async () => {
      await openFromTree('plan.kanban');
      await web.wait(until.elementLocated(css('[data-testid="kanban-column"]')), 10000, 'no kanban columns');
      const names = () => web.executeScript(`return [...document.querySelectorAll('[data-testid="kanban-column-name"]')].map((n) => n.textContent)`);
      assertEqual(JSON.stringify(await names()), '["To Do","Doing","Done"]', 'columns of an empty file');
      await new Promise((r) => setTimeout(r, 600));
      assertEqual(readFileSync(join(project, 'plan.kanban'), 'utf8'), '', 'the empty file before any change');

      const todo = (await web.findElements(css('[data-testid="kanban-column"]')))[0];
      await todo.findElement(css('.add-card')).click();
      const field = await todo.findElement(css('textarea'));
      await field.sendKeys('Chapter one');
      await field.sendKeys(Key.ENTER);
      await waitFor(async () => (await count('[data-testid="kanban-card"]')) === 1, 'the new card');

      // Page coordinates to display coordinates, from where the page sees the real pointer.
      const win = await waitFor(async () => windowsTitled((await invokeInPage(web, 'plugin:window|title', {})).ok)[0], 'the window on the display', 5000);
      await web.executeScript(`window.addEventListener('mousemove', (e) => (window.__pointer = [e.clientX, e.clientY]), true);`);
      const p0 = windowPosition(win);
      await pointerMove([p0[0] + 400, p0[1] + 300]);
      await pointerMove([p0[0] + 401, p0[1] + 301]);
      const seen = await waitFor(() => web.executeScript('return window.__pointer'), 'the page to see the pointer', 3000);
      const onDisplay = ([x, y]) => [p0[0] + 401 - seen[0] + x, p0[1] + 301 - seen[1] + y];
      const card = await web.executeScript(`const b = document.querySelector('[data-testid="kanban-card"] .text').getBoundingClientRect(); return [b.left + 10, b.top + b.height / 2];`);
      const doing = await web.executeScript(`const b = document.querySelectorAll('[data-testid="kanban-column"] .cards')[1].getBoundingClientRect(); return [b.left + b.width / 2, b.top + 12];`);
      await pointerDrag(onDisplay(card), onDisplay(doing), 16);
      const cardsByColumn = () =>
        web.executeScript(
          `return [...document.querySelectorAll('[data-testid="kanban-column"]')].map((c) => [...c.querySelectorAll('[data-testid="kanban-card"] .text')].map((t) => t.textContent))`,
        );
      await waitFor(async () => JSON.stringify(await cardsByColumn()) === '[[],["Chapter one"],[]]', async () => `the card in Doing, board ${JSON.stringify(await cardsByColumn())}`, 5000);
      await saveScreenshot(web, 'boards-kanban.png');
      await pointerMove([1590, 990]);

      await closeActiveTab();
      const doc = await waitFor(() => {
        try {
          const parsed = JSON.parse(readFileSync(join(project, 'plan.kanban'), 'utf8'));
          return parsed.columns?.[1]?.cards?.length === 1 ? parsed : null;
        } catch {
          return null;
        }
      }, 'the moved card in the file', 5000);
      assertEqual(JSON.stringify(doc.columns.map((c) => [c.name, c.cards.map((k) => k.text)])), '[["To Do",[]],["Doing",["Chapter one"]],["Done",[]]]', 'the written board');
      const text = readFileSync(join(project, 'plan.kanban'), 'utf8');
      assertEqual(text, JSON.stringify(doc, null, 2), 'the file is the board indented by two, without a final line break');
    },
  ],
  [
    'a file that is not a board opens read-only with a notice and stays as it was',
    async () => {
      await openFromTree('broken.kanban');
      await web.wait(until.elementLocated(css('[data-testid="kanban-unreadable"]')), 10000, 'no notice');
      assertEqual(await count('[data-testid="kanban"] button'), 0, 'controls on a read-only board');
      await closeActiveTab();
      await new Promise((r) => setTimeout(r, 600));
      assertEqual(readFileSync(join(project, 'broken.kanban'), 'utf8'), BROKEN, 'the unreadable file');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
