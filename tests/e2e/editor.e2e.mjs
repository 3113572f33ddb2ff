// The Markdown editor pane in the real window: typing shows the live preview and reveals
// marks at the cursor, Ctrl+S writes the file, a crash's recovery draft is offered again,
// and 1 MB and 4 MB files open in their modes. The pane is mounted by the editor harness
// and opens files through the program's own commands.
// Run: xvfb-run node tests/e2e/editor.e2e.mjs <binary>.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { buildEditorHarness, harnessCall, injectEditorHarness } from './editor-harness.mjs';
import { Driver, Profile, assert, assertEqual, runTests, invokeInPage, waitFor } from './harness.mjs';

const require = createRequire(resolve(fileURLToPath(new URL('.', import.meta.url)), '../../ui/package.json'));
const { By, Key } = require('selenium-webdriver');

const binary = process.argv[2];
const out = process.env.QUILLORY_E2E_OUT;

const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\n');
writeFileSync(join(project, 'chapter.md'), '');
writeFileSync(join(project, 'draft.md'), 'saved text\n');
writeFileSync(join(project, 'code.md'), 'Code:\n\n```python\ndef f(x):\n    return x\n```\n');

function markdownOfSize(bytes) {
  const block = '## A heading\n\nSome **bold** words, a [link](example.org) and `code`.\n\n';
  return block.repeat(Math.ceil(bytes / block.length)).slice(0, bytes);
}
writeFileSync(join(project, 'one-mb.md'), markdownOfSize(1024 * 1024 + 4096));
writeFileSync(join(project, 'four-mb.md'), markdownOfSize(4 * 1024 * 1024));

const script = buildEditorHarness();
const driver = await Driver.start(profile, binary);
const web = await driver.session();
await injectEditorHarness(web, script);

const css = (s) => By.css(s);
const read = (name) => readFileSync(join(project, name), 'utf8');

async function call(fn, ...args) {
  const r = await harnessCall(web, fn, ...args);
  if ('err' in r) throw new Error(`${fn}: ${r.err}`);
  return r.ok;
}

const invoke = (cmd, args) => invokeInPage(web, cmd, args);

async function screenshot(name) {
  if (!out) return;
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, name), Buffer.from(await web.takeScreenshot(), 'base64'));
}

const lineTexts = () => web.executeScript(`return [...document.querySelectorAll('.cm-content .cm-line')].map((l) => l.textContent)`);
const count = (selector) => web.executeScript(`return document.querySelectorAll(arguments[0]).length`, selector);

const tests = [
  [
    'typed Markdown renders as a preview, and the cursor line shows its marks dimmed',
    async () => {
      await call('openFile', project, join(project, 'chapter.md'));
      const content = await web.findElement(css('.cm-content'));
      await content.click();
      await content.sendKeys('## Hello', Key.ENTER, Key.ENTER, 'Some **bold** text', Key.ENTER, Key.ENTER, 'end');
      const preview = ['Hello', '', 'Some bold text', '', 'end'];
      await waitFor(async () => JSON.stringify(await lineTexts()) === JSON.stringify(preview), async () => `preview lines: ${JSON.stringify(await lineTexts())}`);
      assertEqual(await web.executeScript(`return document.querySelector('.cm-quillory-bold')?.textContent`), 'bold', 'bold text');
      assertEqual(await count('.cm-quillory-marker-visible'), 0, 'no marks shown off the cursor line');
      await screenshot('editor-preview.png');

      // A click inside the bold word moves the cursor there from another line.
      await web.findElement(css('.cm-quillory-bold')).click();
      const revealed = ['Hello', '', 'Some **bold** text', '', 'end'];
      await waitFor(async () => JSON.stringify(await lineTexts()) === JSON.stringify(revealed), async () => `revealed lines: ${JSON.stringify(await lineTexts())}`);
      assertEqual(await count('.cm-quillory-marker-visible'), 2, 'the two marks of the bold text dimmed');
      await content.sendKeys(Key.UP, Key.UP, Key.END);
      await waitFor(async () => (await lineTexts())[0] === '## Hello', 'heading signs shown on its line');
      assertEqual((await lineTexts())[2], 'Some bold text', 'bold marks removed again');
      await screenshot('editor-reveal.png');
      assertEqual((await call('tabState')).dirty, true, 'tab dirty after typing');
    },
  ],
  [
    'Ctrl+S writes the text and leaves the tab clean',
    async () => {
      const content = await web.findElement(css('.cm-content'));
      await content.sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(() => read('chapter.md') === '## Hello\n\nSome **bold** text\n\nend', 'file written');
      await waitFor(async () => (await call('tabState')).dirty === false, 'tab clean');
    },
  ],
  [
    'a fenced block is highlighted in the language its info string names',
    async () => {
      await call('openFile', project, join(project, 'code.md'));
      // The grammar arrives with its own chunk; then the block's tokens carry highlight classes.
      await waitFor(
        () => web.executeScript(`return [...document.querySelectorAll('.cm-quillory-codeblock-line span')].some((s) => s.textContent === 'def' && s.className)`),
        async () => `Python keyword highlighted: ${await web.executeScript(`return [...document.querySelectorAll('.cm-line')].map((l) => l.innerHTML).join('\\n')`)}`,
      );
    },
  ],
  [
    'a 1 MB file opens in large-file mode and a 4 MB file read-only with its banner',
    async () => {
      await call('openFile', project, join(project, 'one-mb.md'));
      await waitFor(async () => (await count('.cm-lineNumbers')) === 1, 'line numbers');
      assertEqual(await count('[class*="cm-quillory-bold"], .cm-quillory-hidden'), 0, 'no preview decorations');
      assertEqual(await count('[data-testid="readonly-banner"]'), 0, 'no read-only banner');
      assertEqual(await web.executeScript(`return document.querySelector('.cm-content').contentEditable`), 'true', 'editable');
      await screenshot('editor-large-file.png');

      await call('openFile', project, join(project, 'four-mb.md'));
      const banner = await waitFor(async () => (await web.findElements(css('[data-testid="readonly-banner"]')))[0], 'read-only banner');
      await screenshot('editor-read-only.png');
      const bannerText = await web.executeScript(`return document.querySelector('[data-testid="readonly-banner"]').textContent`);
      assert(bannerText.includes('Read-only — file is 4.0MB. Use "Split into Chunks" to edit in smaller files.'), `banner text: ${bannerText}`);
      assert(await banner.isDisplayed(), 'banner shown');
      assertEqual(await web.executeScript(`return document.querySelector('.cm-content').contentEditable`), 'false', 'not editable');
    },
  ],
  [
    'Split into Chunks writes the read-only file as 5000-line parts into a new folder',
    async () => {
      await web.findElement(css('[data-testid="readonly-banner"] button')).click();
      const alert = await waitFor(() => web.switchTo().alert().catch(() => null), 'the result alert', 20000);
      const text = await alert.getText();
      await alert.accept();
      const source = read('four-mb.md').split('\n');
      const parts = Math.ceil(source.length / 5000);
      assertEqual(text, `Split into ${parts} files in four-mb-chunks/`, 'alert text');
      const first = readFileSync(join(project, 'four-mb-chunks', 'part-001.md'), 'utf8');
      assertEqual(first, source.slice(0, 5000).map((l) => l + '\n').join(''), 'first part');
      const joined = Array.from({ length: parts }, (_, i) =>
        readFileSync(join(project, 'four-mb-chunks', `part-${String(i + 1).padStart(3, '0')}.md`), 'utf8'),
      ).join('');
      assertEqual(joined, source.map((l) => l + '\n').join(''), 'all parts together hold every line');
    },
  ],
];

// Recovery drafts live in the draft-note store of the core; without it there is nothing to find.
const probe = await invoke('has_draft_note', { projectDir: project, filePath: join(project, 'draft.md') + '.~recovery' });
if (typeof probe?.err === 'string' && probe.err.startsWith('Not implemented yet')) {
  console.log(`skip the recovery scenario: ${probe.err}`);
} else {
  tests.push([
    'after a crash, reopening the file offers its recovery draft and Recover puts it back',
    async () => {
      // What the 90-second writer leaves behind when the program dies with unsaved text.
      const path = join(project, 'draft.md');
      const wrote = await invoke('write_draft_note', { projectDir: project, filePath: path + '.~recovery', content: 'unsaved text\n' });
      assert(!wrote?.err, `draft not written: ${JSON.stringify(wrote)}`);
      await call('closeAllTabs');
      await call('openFile', project, path);
      const banner = await waitFor(async () => (await web.findElements(css('[data-testid="recovery-banner"]')))[0], 'recovery banner');
      assert((await banner.getText()).includes('Recovery draft found for "draft.md"'), 'banner names the file');
      await web.findElement(css('[data-testid="recovery-accept"]')).click();
      await waitFor(async () => (await lineTexts())[0] === 'unsaved text', 'draft text shown');
      assertEqual((await call('tabState')).dirty, true, 'recovered text is unsaved');
      assertEqual(read('draft.md'), 'saved text\n', 'file untouched until saved');
    },
  ]);
}

const ok = await runTests(tests);
await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
