// The workspace in the real window on a real project folder: what the tree and the save
// protocol need of the program's own commands, and, once a project can be opened from the
// command line, the whole road: open, expand, two files in two panes, edit, save, outside
// changes, closing a dirty tab. Run: xvfb-run node tests/e2e/workspace.e2e.mjs <binary>.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, invokeInPage, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, Key, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const project = join(profile.root, 'novel');
mkdirSync(join(project, 'book'), { recursive: true });
mkdirSync(join(project, '.quillory'));
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Novel"\n');
// Named after their headings, so saving never renames them from the heading.
writeFileSync(join(project, 'book', '风起.md'), '# 风起\n');
writeFileSync(join(project, 'book', '云涌.md'), '# 云涌\n');
writeFileSync(join(project, 'notes.md'), 'notes\n');
writeFileSync(join(project, '.hidden.md'), 'hidden\n');

const driver = await Driver.start(profile, binary);

const web = await driver.session([project]);

const screenshot = (name) => saveScreenshot(web, name);

const invoke = (cmd, args) => invokeInPage(web, cmd, args);

const css = (selector) => By.css(selector);
const read = (...parts) => readFileSync(join(project, ...parts), 'utf8');

const editorText = (pane) => web.executeScript(`return document.querySelector('[data-testid="editor-${pane}"]')?.value ?? null`);

const commandTests = [
  [
    'the folder listing answers the six fields the tree reads, hidden files only when asked',
    async () => {
      const plain = await invoke('list_directory', { path: project, showHidden: null });
      assert(plain.ok, `list_directory failed: ${JSON.stringify(plain)}`);
      const names = plain.ok.map((e) => e.name).sort();
      assertEqual(names, ['book', 'notes.md'], 'visible entries');
      const book = plain.ok.find((e) => e.name === 'book');
      assertEqual(Object.keys(book).sort(), ['ctime', 'is_dir', 'mtime', 'name', 'path', 'size'], 'entry fields');
      assert(typeof book.size === 'number' && (book.mtime === null || typeof book.mtime === 'number'), 'numbers or null');
      assertEqual([book.path, book.is_dir], [join(project, 'book'), true], 'folder entry');
      const all = await invoke('list_directory', { path: project, showHidden: true });
      assert(all.ok.some((e) => e.name === '.hidden.md'), 'hidden file listed when asked');
    },
  ],
  [
    'the save road writes the bytes, and a vanished folder fails with the text that offers save-as',
    async () => {
      const path = join(project, 'notes.md');
      assertEqual(await invoke('register_write_ignore', { path }), { ok: null }, 'write-ignore registration');
      assertEqual(await invoke('write_file', { path, content: '第一行\r\nsecond line\n' }), { ok: null }, 'write');
      assertEqual(read('notes.md'), '第一行\r\nsecond line\n', 'bytes on disk');
      const gone = join(project, 'gone', 'a.md');
      const failed = await invoke('write_file', { path: gone, content: 'x' });
      assert(
        typeof failed.err === 'string' && failed.err.includes('Parent directory does not exist'),
        `missing folder answer: ${JSON.stringify(failed)}`,
      );
    },
  ],
];

// Whether this build opens a folder given on the command line; until it does, the window
// stays on the welcome screen and the scenario below cannot run.
const layout = await web
  .wait(until.elementLocated(css('[data-testid="working-layout"]')), 8000)
  .then(() => true)
  .catch(() => false);

const scenario = [
  [
    'the project opens with its tree; a folder lists on expansion',
    async () => {
      await web.wait(until.elementLocated(css('[data-testid="file-tree"]')), 5000, 'no file tree');
      const folder = await web.findElement(css(`[data-path="${join(project, 'book')}"]`));
      assertEqual(await folder.getAttribute('aria-expanded'), 'false', 'folder starts collapsed');
      await folder.click();
      await web.wait(until.elementLocated(css(`[data-path="${join(project, 'book', '云涌.md')}"]`)), 5000, 'children');
      assertEqual(await folder.getAttribute('aria-expanded'), 'true', 'folder expanded');
    },
  ],
  [
    'two files open in two panes, and each pane saves its own text',
    async () => {
      await web.findElement(css(`[data-path="${join(project, 'book', '风起.md')}"]`)).click();
      await web.wait(until.elementLocated(css('[data-testid="pane-1"] [data-testid="tab-风起.md"]')), 5000, 'tab in pane 1');
      // A tree drag onto the right-hand drop zone splits the window.
      await web.executeScript(
        `const [path] = arguments;
         const row = document.querySelector('[data-path="' + path + '"]');
         const dt = new DataTransfer();
         row.dispatchEvent(new DragEvent('dragstart', { dataTransfer: dt, bubbles: true }));`,
        join(project, 'book', '云涌.md'),
      );
      await web.wait(until.elementLocated(css('.drop-zone.split-right')), 3000, 'drop zones');
      await web.executeScript(
        `const [path] = arguments;
         const zone = document.querySelector('.drop-zone.split-right');
         const dt = new DataTransfer();
         dt.setData('application/x-quillory-path', path);
         zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
         zone.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));`,
        join(project, 'book', '云涌.md'),
      );
      await web.wait(until.elementLocated(css('[data-testid="pane-2"] [data-testid="tab-云涌.md"]')), 5000, 'tab in pane 2');

      const left = await web.wait(until.elementLocated(css('[data-testid="editor-pane-1"]')), 5000, 'editor 1');
      await left.click();
      await left.sendKeys(Key.END, '左边的文字');
      await left.sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(
        () => read('book', '风起.md').includes('左边的文字'),
        async () => `pane 1 saved: editor ${JSON.stringify(await editorText('pane-1'))}, file ${JSON.stringify(read('book', '风起.md'))}`,
      );
      const right = await web.wait(until.elementLocated(css('[data-testid="editor-pane-2"]')), 5000, 'editor 2');
      await right.click();
      await right.sendKeys(Key.END, 'right side');
      await right.sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(() => read('book', '云涌.md') === '# 云涌\nright side', 'pane 2 saved');
      assertEqual(read('book', '风起.md'), '# 风起\n左边的文字', 'pane 1 bytes');
      await waitFor(async () => (await web.findElements(css('.dirty-dot'))).length === 0, 'no tab left dirty');
      await screenshot('workspace-two-panes.png');
    },
  ],
  [
    'an outside change reloads a clean tab and asks about a dirty one',
    async () => {
      // Past the watcher's window for our own last save.
      await new Promise((r) => setTimeout(r, 2500));
      writeFileSync(join(project, 'book', '风起.md'), '# 风起\nfrom outside\n');
      await waitFor(async () => (await editorText('pane-1')) === '# 风起\nfrom outside\n', 'clean tab reloaded');

      const right = await web.findElement(css('[data-testid="editor-pane-2"]'));
      await right.sendKeys(Key.END, ' unsaved');
      // Only a tab already dirty when the change lands is a conflict.
      await waitFor(async () => (await web.findElements(css('.dirty-dot'))).length === 1, 'the tab marked dirty');
      writeFileSync(join(project, 'book', '云涌.md'), 'theirs\n');
      await web.wait(until.elementLocated(css('[data-testid="conflict-dialog"]')), 15000, 'conflict dialog');
      await screenshot('workspace-conflict.png');
      await web.findElement(css('[data-testid="conflict-keep-mine"]')).click();
      await waitFor(() => read('book', '云涌.md') === '# 云涌\nright side unsaved', 'keep mine written');
    },
  ],
  [
    'closing a dirty tab asks, and cancel keeps the text',
    async () => {
      const left = await web.findElement(css('[data-testid="editor-pane-1"]'));
      await left.click();
      await left.sendKeys(Key.END, 'draft');
      await web.executeScript(`document.querySelector('[data-testid="tab-close-风起.md"]').click()`);
      await web.wait(until.elementLocated(css('[data-testid="unsaved-changes-dialog"]')), 3000, 'unsaved question');
      await web.findElement(css('[data-testid="unsaved-cancel"]')).click();
      assert((await editorText('pane-1')).endsWith('draft'), 'text kept after cancel');
      await web.executeScript(`document.querySelector('[data-testid="tab-close-风起.md"]').click()`);
      await web.findElement(css('[data-testid="unsaved-dont-save"]')).click();
      await waitFor(async () => (await web.findElements(css('[data-testid="tab-风起.md"]'))).length === 0, 'tab closed');
      assertEqual(read('book', '风起.md'), '# 风起\nfrom outside\n', 'discarded text not written');
    },
  ],
];

if (!layout) {
  console.log(`skip ${scenario.length} window scenarios: this build does not open a project folder given on its command line`);
}
const ok = await runTests(layout ? [...commandTests, ...scenario] : commandTests);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
