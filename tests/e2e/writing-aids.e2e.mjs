// The writing aids' side panels in the real window: words written and saved in a chapter
// show as today's count when the statistics panel is opened again; a snapshot taken in the
// snapshot panel brings a changed chapter back byte for byte; a draft note typed in the
// draft panel lands in the project's drafts folder.
// Run: xvfb-run node tests/e2e/writing-aids.e2e.mjs <binary>.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, Key, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const dataRoot = join(profile.home, '.quillory');
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\n');
const original = '# Chapter One\n\nThe rain kept falling over the harbour.\n';
writeFileSync(join(project, 'chapter.md'), original);
writeFileSync(join(project, 'notes.txt'), 'second file\n');

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);

const css = (s) => By.css(s);
const read = (name) => readFileSync(join(project, name), 'utf8');
const exists = (selector) => web.executeScript(`return !!document.querySelector(arguments[0])`, selector);
const textOf = (selector) => web.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, selector);

// The right-hand panels are reached from the strip of vertical buttons beside them.
// Found by its text in the page, not by what the driver reckons visible (a strip still
// being laid out reads as empty text to it).
function stripButton(label) {
  return web.wait(
    until.elementLocated(By.xpath(`//nav[@data-testid="toggle-strip"]/button[normalize-space()="${label}"]`)),
    15000,
    `no ${label} button in the strip`,
  );
}

async function openFromTree(name) {
  await web.wait(until.elementLocated(css(`[data-testid="file-tree"] [data-path="${join(project, name)}"]`)), 30000, 'project tree').click();
  await waitFor(
    () =>
      web.executeScript(
        `const tab = document.querySelector('[data-testid="pane-1"] [data-testid="tab-' + arguments[0] + '"]');
         return !!tab && tab.getAttribute('aria-selected') === 'true' && !!document.querySelector('[data-testid="pane-1"] .cm-content');`,
        name,
      ),
    `${name} open`,
    30000,
  );
}

// Today's entry of the project's statistics store, keyed by the first 16 hex digits of the
// BLAKE3 hash of the folder's path (found by listing: node has no BLAKE3).
function todaysEntry() {
  const stats = join(dataRoot, 'stats');
  if (!existsSync(stats)) return null;
  const [key] = readdirSync(stats);
  if (!key) return null;
  const file = join(stats, key, 'daily.json');
  if (!existsSync(file)) return null;
  const today = new Date().toISOString().slice(0, 10);
  return JSON.parse(readFileSync(file, 'utf8'))[today] ?? null;
}

const sha = (text) => createHash('sha256').update(text).digest('hex');

const tests = [
  [
    "words written and saved show as today's count when the statistics panel opens again",
    async () => {
      await openFromTree('chapter.md');
      await (await stripButton('STATS')).click();
      await web.wait(until.elementLocated(css('[data-testid="stats-today-words"]')), 15000, 'stats body');
      assertEqual(await textOf('[data-testid="stats-today-words"]'), '0', "today's words before writing");
      await (await stripButton('STATS')).click();
      await waitFor(async () => !(await exists('[data-testid="stats-panel"]')), 'stats panel closed');

      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.click();
      await content.sendKeys(Key.CONTROL, Key.END, Key.NULL);
      await content.sendKeys('She wrote five more words.');
      await content.sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(() => read('chapter.md').endsWith('She wrote five more words.'), 'chapter saved');
      const entry = await waitFor(() => todaysEntry(), "today's entry recorded");
      assert(entry.words_written > 0, `words recorded: ${JSON.stringify(entry)}`);

      await (await stripButton('STATS')).click();
      await waitFor(
        async () => (await textOf('[data-testid="stats-today-words"]')) === `+${entry.words_written}`,
        async () => `today's words shown: ${await textOf('[data-testid="stats-today-words"]')}, recorded ${entry.words_written}`,
      );
      const chapters = await textOf('[data-testid="stats-chapters"]');
      assert(chapters.includes('chapter.md') && chapters.includes('notes.txt'), `chapters: ${chapters}`);
      await saveScreenshot(web, 'writing-aids-stats.png');
    },
  ],
  [
    'a snapshot taken in the panel brings a changed chapter back byte for byte',
    async () => {
      const before = read('chapter.md');
      await (await stripButton('SNAPS')).click();
      const field = await web.wait(until.elementLocated(css('[data-testid="snapshot-name"]')), 15000, 'snapshot panel');
      assert(!(await exists('[data-testid="stats-panel"]')), 'one right-hand panel at a time');
      await field.sendKeys('  Before the rewrite  ');
      await web.findElement(css('[data-testid="snapshot-create"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="snapshot-row"]')), 15000, 'snapshot row');
      assertEqual(await textOf('[data-testid="snapshot-row"] .name'), 'Before the rewrite', 'trimmed name');
      const detail = await textOf('[data-testid="snapshot-row"] .detail');
      assert(detail.includes(` · 2 files · ${Buffer.byteLength(before) + 12} B`), `detail line: ${detail}`);
      assertEqual(await web.findElement(css('[data-testid="snapshot-name"]')).getAttribute('value'), '', 'field emptied');

      // The chapter changes in the editor and is saved.
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.click();
      await content.sendKeys(Key.CONTROL, 'a', Key.NULL);
      await content.sendKeys('Nothing left of the old text.');
      await content.sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(() => read('chapter.md') === 'Nothing left of the old text.', () => `changed chapter: ${JSON.stringify(read('chapter.md'))}`);

      // The watcher passes over changes to a file in the 2 s after the window's own save of it.
      await new Promise((r) => setTimeout(r, 2500));
      await web.findElement(css('[data-testid="snapshot-restore"]')).click();
      assertEqual(
        await textOf('[data-testid="snapshot-row"] .confirm'),
        'Restore will overwrite current files. Continue?',
        'confirmation in the row',
      );
      await web.findElement(css('[data-testid="snapshot-yes-restore"]')).click();
      await waitFor(() => sha(read('chapter.md')) === sha(before), () => `restored chapter: ${JSON.stringify(read('chapter.md'))}`);
      assertEqual(Buffer.compare(readFileSync(join(project, 'chapter.md')), Buffer.from(before)), 0, 'bytes read back');
      await web.wait(until.elementLocated(css('[data-testid="snapshot-restore"]')), 5000, 'row back to its buttons');
      assert(!(await exists('[data-testid="snapshot-error"]')), 'no error shown');
      // The open tab, clean, takes the restored text through the file watcher.
      await waitFor(
        () => web.executeScript(`return document.querySelector('[data-testid="pane-1"] .cm-content')?.textContent.includes('The rain kept falling')`),
        'the editor shows the restored text',
      );
      await saveScreenshot(web, 'writing-aids-snapshot.png');
    },
  ],
  [
    "a draft note typed in the draft panel is saved to the project's drafts folder",
    async () => {
      await (await stripButton('DRAFT')).click();
      const editor = await web.wait(until.elementLocated(css('[data-testid="draft-note"] .cm-content')), 15000, 'draft editor');
      assertEqual(await textOf('[data-testid="draft-file-name"]'), 'chapter.md', 'file name in the header');
      await editor.click();
      await editor.sendKeys('Move the harbour scene earlier.');
      await waitFor(() => exists('[data-testid="draft-unsaved"]'), 'unsaved mark');
      const note = join(project, '.quillory', 'drafts', 'chapter.md.draft.md');
      await waitFor(() => existsSync(note) && readFileSync(note, 'utf8') === 'Move the harbour scene earlier.', 'note saved after 2 s');
      await waitFor(async () => !(await exists('[data-testid="draft-unsaved"]')), 'mark cleared');
      await saveScreenshot(web, 'writing-aids-draft.png');
    },
  ],
];

const ok = await runTests(tests);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
