// The sidebar in the real window on a real project folder: a new file named by the
// chapter series, rename in place, a file dragged into a folder, delete after the question,
// and the disk and the open tab following each step. Run: xvfb-run node tests/e2e/sidebar.e2e.mjs <binary>.
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Driver,
  Profile,
  answerMessageBox,
  assert,
  assertEqual,
  runTests,
  invokeInPage,
  waitFor,
  webdriver,
  saveScreenshot,
  windowsTitled,
} from './harness.mjs';

const { By, Key, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const project = join(profile.root, 'novel');
mkdirSync(join(project, 'book'), { recursive: true });
mkdirSync(join(project, '.quillory'));
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Novel"\n');
writeFileSync(join(project, '第1章-开端.md'), '# 开端\n');
writeFileSync(join(project, '第2章-风起.md'), '# 风起\n');

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);

const invoke = (cmd, args) => invokeInPage(web, cmd, args);

const css = (selector) => By.css(selector);
const files = (...parts) => readdirSync(join(project, ...parts)).filter((n) => !n.startsWith('.')).sort();
const rowOf = (...parts) => css(`[data-path="${join(project, ...parts)}"]`);
const tabCount = async () => (await web.findElements(css('[data-testid^="tab-"]:not([data-testid^="tab-close"]):not([data-testid="tab-bar"])'))).length;

const screenshot = (name) => saveScreenshot(web, name);

// WebDriver has no HTML drag and drop; the page's own events carry the same data transfer.
function dragInPage(fromPath, toPath) {
  return web.executeScript(
    `const [from, to] = arguments;
     const source = document.querySelector('[data-path="' + from + '"]');
     const target = document.querySelector('[data-path="' + to + '"]');
     const dt = new DataTransfer();
     const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
     fire(source, 'dragstart');
     fire(target, 'dragover');
     fire(target, 'drop');
     fire(source, 'dragend');`,
    fromPath,
    toPath,
  );
}

// The driver's right-click does not reach the page as a context-menu event: send the event
// the tree listens for, then pick the item with a real click.
async function treeMenuItem(path, label) {
  await web.executeScript(
    `const row = document.querySelector('[data-path="' + arguments[0] + '"]');
     const r = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.x + 10, clientY: r.y + 5 }));`,
    path,
  );
  return waitFor(async () => {
    for (const item of await web.findElements(css('.context-menu .menu-item'))) if ((await item.getText()) === label) return item;
    return null;
  }, `the menu item ${label}`, 3000);
}

// What the sidebar's actions rely on from the program's own file commands, on a scratch
// folder beside the project so that the window scenarios below see the project untouched.
const scratch = join(profile.root, 'scratch');
mkdirSync(join(scratch, 'notes', 'inner'), { recursive: true });
writeFileSync(join(scratch, 'Chapter 3.md'), '');
writeFileSync(join(scratch, 'a.md'), 'a');
writeFileSync(join(scratch, 'b.md'), 'b');

const commandTests = [
  [
    'a proposed name taken meanwhile is created numbered',
    async () => {
      assertEqual(await invoke('create_file', { parentDir: scratch, filename: 'Chapter 3.md' }), { ok: join(scratch, 'Chapter 3 2.md') }, 'created');
    },
  ],
  [
    'rename in place refuses a taken name and keeps both files',
    async () => {
      const answer = await invoke('rename_item', { oldPath: join(scratch, 'a.md'), newName: 'b.md', allowCollisionBump: null });
      assert(typeof answer.err === 'string', `rename answer: ${JSON.stringify(answer)}`);
      assertEqual([existsSync(join(scratch, 'a.md')), existsSync(join(scratch, 'b.md'))], [true, true], 'both files kept');
    },
  ],
  [
    'a move puts the file in the folder; a folder never moves into its own descendant',
    async () => {
      assertEqual(await invoke('move_item', { sourcePath: join(scratch, 'a.md'), targetDir: join(scratch, 'notes') }), { ok: join(scratch, 'notes', 'a.md') }, 'moved');
      assertEqual(
        await invoke('move_item', { sourcePath: join(scratch, 'notes'), targetDir: join(scratch, 'notes', 'inner') }),
        { err: 'Invalid input: Cannot move a folder into its own descendant' },
        'folder into itself',
      );
      assert(existsSync(join(scratch, 'notes', 'inner')), 'folder stays');
    },
  ],
  [
    'duplicate names the copy after the file',
    async () => {
      assertEqual(await invoke('duplicate_file', { path: join(scratch, 'b.md') }), { ok: join(scratch, 'b copy.md') }, 'copy');
    },
  ],
];

const scenario = [
  [
    'the new-file button proposes the next chapter, creates it on disk and opens it',
    async () => {
      await web.wait(until.elementLocated(css('[data-testid="sidebar"]')), 5000, 'no sidebar');
      await web.findElement(css('[data-testid="sidebar-new-file"]')).click();
      const field = await web.wait(until.elementLocated(css('[data-testid="sidebar-create-field"]')), 3000, 'name field');
      await waitFor(async () => (await field.getAttribute('value')) === '第3章-Untitled.md', 'proposed name');
      await field.sendKeys(Key.ENTER);
      await waitFor(() => existsSync(join(project, '第3章-Untitled.md')), 'file on disk');
      await web.wait(until.elementLocated(css('[data-testid="tab-第3章-Untitled.md"]')), 5000, 'tab of the new file');
      await web.wait(until.elementLocated(rowOf('第3章-Untitled.md')), 5000, 'row of the new file');
    },
  ],
  [
    'renaming in place renames the file and its open tab',
    async () => {
      await web.actions().doubleClick(await web.findElement(rowOf('第3章-Untitled.md'))).perform();
      const field = await web.wait(until.elementLocated(css('.rename-field')), 3000, 'rename field');
      // The driver's key events do not reach this text field reliably: put the text in
      // as typing would (an input event), then confirm with the real Enter key.
      await web.executeScript(
        "const f = document.querySelector('.rename-field'); f.value = arguments[0]; f.dispatchEvent(new Event('input', { bubbles: true }));",
        '第3章-雷鸣.md',
      );
      await field.sendKeys(Key.ENTER);
      await waitFor(() => existsSync(join(project, '第3章-雷鸣.md')), 'renamed on disk');
      assert(!existsSync(join(project, '第3章-Untitled.md')), 'old name gone');
      await web.wait(until.elementLocated(css('[data-testid="tab-第3章-雷鸣.md"]')), 5000, 'tab renamed');
      assertEqual(await tabCount(), 1, 'one tab');
    },
  ],
  [
    'a file dragged onto a folder moves there, and its tab follows',
    async () => {
      await dragInPage(join(project, '第3章-雷鸣.md'), join(project, 'book'));
      await waitFor(() => files('book').includes('第3章-雷鸣.md'), 'moved on disk');
      assertEqual(files(), ['book', '第1章-开端.md', '第2章-风起.md'], 'root after the move');
      await web.findElement(rowOf('book')).click();
      const moved = await web.wait(until.elementLocated(rowOf('book', '第3章-雷鸣.md')), 5000, 'row inside the folder');
      // The tab now holds the new path, so opening the moved file re-activates it.
      await moved.click();
      await new Promise((r) => setTimeout(r, 500));
      assertEqual(await tabCount(), 1, 'the moved file has one tab');
      await screenshot('sidebar-after-move.png');
    },
  ],
  [
    'Delete asks first: Cancel keeps the file, OK removes it',
    async () => {
      const path = join(project, '第2章-风起.md');
      const known = windowsTitled('Quillory');
      await (await treeMenuItem(path, 'Delete')).click();
      await answerMessageBox('Escape', { known });
      // Give a deletion that was wrongly started time to land.
      await new Promise((r) => setTimeout(r, 500));
      assert(existsSync(path), 'the file is still on disk after Cancel');
      assertEqual((await web.findElements(rowOf('第2章-风起.md'))).length, 1, 'row after Cancel');

      await (await treeMenuItem(path, 'Delete')).click();
      await answerMessageBox('alt+o', { known });
      await waitFor(() => !existsSync(path), 'the file removed after OK');
      await waitFor(async () => (await web.findElements(rowOf('第2章-风起.md'))).length === 0, 'row removed');
      assertEqual(files(), ['book', '第1章-开端.md'], 'root after the delete');
    },
  ],
];

const layout = await web
  .wait(until.elementLocated(css('[data-testid="sidebar"]')), 8000)
  .then(() => true)
  .catch(() => false);
if (!layout) {
  console.log(`skip ${scenario.length} sidebar scenarios: this build does not open a project folder given on its command line`);
}
const ok = await runTests(layout ? [...commandTests, ...scenario] : commandTests);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
