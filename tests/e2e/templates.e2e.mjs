// File templates and template-made names in the real window: the program lists the
// templates that lie beside it, creates a file with a body under a free name, and the
// sidebar names a new file by the preset "{date:YYMMDD}-{N}" of the settings.
// Run: xvfb-run node tests/e2e/templates.e2e.mjs <binary>.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { Driver, Profile, assert, assertEqual, clickMenuItem, invokeInPage, runTests, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, Key, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const dataRoot = join(profile.home, '.quillory');
const project = join(profile.root, 'journal');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Journal"\n');
// The preset as the settings dialog stores it.
mkdirSync(dataRoot, { recursive: true });
writeFileSync(join(dataRoot, 'settings.json'), JSON.stringify({ new_file: { template: '{date:YYMMDD}-{N}' } }, null, 2));

// Today in the program's local time, which is this process's too.
const pad = (n) => String(n).padStart(2, '0');
const yymmdd = (d = new Date()) => `${pad(d.getFullYear() % 100)}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
const today = yymmdd();
writeFileSync(join(project, `${today}-1.md`), '# First of the day\n');
// A chapter and a project template that stamps the date and leaves the caret after it.
writeFileSync(join(project, 'Chapter.md'), 'Start\n');
mkdirSync(join(project, '.quillory', 'templates'), { recursive: true });
writeFileSync(
  join(project, '.quillory', 'templates', 'stamp.md'),
  '---\nname: Date stamp\nmode: insert\ndescription: Today\'s date\n---\nWritten {date:YYYY-MM-DD}: $|$ ({project})\n',
);

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);

const css = (selector) => By.css(selector);
const invoke = (cmd, args) => invokeInPage(web, cmd, args);
const shipped = readdirSync(join(dirname(binary), 'bundled-templates')).map((n) => n.replace(/\.md$/, '')).sort();

const tests = [
  [
    'the program lists the bundled templates beside it and reads one',
    async () => {
      const listed = await invoke('list_template_files', { projectDir: project });
      assert(Array.isArray(listed.ok), `listing: ${JSON.stringify(listed)}`);
      assertEqual(listed.ok.filter((t) => t.source === 'bundled').map((t) => t.id).sort(), shipped, 'listed bundled ids');
      assertEqual(listed.ok.filter((t) => t.source === 'project').map((t) => t.id), ['stamp'], 'the project template');
      const read = await invoke('read_template_file', { source: 'bundled', id: 'daily-journal', projectDir: null });
      assertEqual(read.ok?.summary?.defaultFilename, '{date}.md', 'default file name');
    },
  ],
  [
    'a file with a body is created twice under free names with its exact bytes',
    async () => {
      const body = '# {date}\r\n\n正文\n';
      assertEqual(await invoke('create_file_with_body', { dir: project, filename: 'Note.md', body }), { ok: join(project, 'Note.md') }, 'first');
      assertEqual(await invoke('create_file_with_body', { dir: project, filename: 'Note.md', body }), { ok: join(project, 'Note 2.md') }, 'second');
      assertEqual(readFileSync(join(project, 'Note 2.md'), 'utf8'), body, 'bytes');
    },
  ],
  [
    'the sidebar names a new file by the preset {date:YYMMDD}-{N}, creates and opens it',
    async () => {
      await web.wait(until.elementLocated(css('[data-testid="sidebar"]')), 8000, 'no sidebar');
      await web.findElement(css('[data-testid="sidebar-new-file"]')).click();
      const field = await web.wait(until.elementLocated(css('[data-testid="sidebar-create-field"]')), 3000, 'name field');
      // A run across midnight may see either day.
      const expected = await waitFor(async () => {
        const value = await field.getAttribute('value');
        return [`${today}-2.md`, `${yymmdd()}-1.md`].includes(value) && value;
      }, async () => `proposed name ${await field.getAttribute('value')}`);
      await field.sendKeys(Key.ENTER);
      await waitFor(() => existsSync(join(project, expected)), `${expected} on disk`);
      await web.wait(until.elementLocated(css(`[data-testid="tab-${expected}"]`)), 5000, 'tab of the new file');
      await web.wait(until.elementLocated(css(`[data-path="${join(project, expected)}"]`)), 5000, 'row of the new file');
      await saveScreenshot(web, 'templates-new-file.png');
    },
  ],
];

const isoDay = (d = new Date()) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const shown = (testid) => web.executeScript(`return !!document.querySelector('[data-testid="${testid}"]')`);

tests.push(
  [
    'the template panel opens from the palette and lists the bundled and the project templates',
    async () => {
      await web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('p').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      const input = await web.wait(until.elementLocated(css('[data-testid="palette-input"]')), 5000, 'no palette');
      await input.sendKeys('Toggle Templates Panel', Key.ENTER);
      await web.wait(until.elementLocated(css('[data-testid="template-panel"]')), 5000, 'no template panel');
      await web.wait(until.elementLocated(css('[data-testid="template-row-project-stamp"]')), 5000, 'no project row');
      for (const id of shipped) assert(await shown(`template-row-bundled-${id}`), `bundled row ${id}`);
      await saveScreenshot(web, 'templates-panel.png');
    },
  ],
  [
    'a template with a date placeholder goes in at the caret of a chapter; Ctrl+S writes its bytes',
    async () => {
      await web.findElement(css(`[data-path="${join(project, 'Chapter.md')}"]`)).click();
      await web.wait(until.elementLocated(css('[data-testid="tab-Chapter.md"]')), 5000, 'tab of Chapter.md');
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.click();
      await content.sendKeys(Key.CONTROL, Key.END, Key.NULL);
      const day = isoDay();
      await web.findElement(css('[data-testid="template-row-project-stamp"]')).click();
      // The caret stands where the marker was: typing lands there.
      await waitFor(() => web.executeScript('return document.activeElement?.closest(".cm-content") !== null'), 'the editor focused');
      await content.sendKeys('ok');
      await content.sendKeys(Key.CONTROL, 's', Key.NULL);
      const expected = (d) => `Start\nWritten ${d}: ok (journal)\n`;
      await waitFor(
        () => [expected(day), expected(isoDay())].includes(readFileSync(join(project, 'Chapter.md'), 'utf8')),
        () => `bytes on disk: ${JSON.stringify(readFileSync(join(project, 'Chapter.md'), 'utf8'))}`,
      );
      assert(!(await shown('template-error')), 'no error line');
    },
  ],
  [
    'the menu item hides the panel again',
    async () => {
      assertEqual(await clickMenuItem(web, 'toggle-template'), { ok: null }, 'menu click');
      await waitFor(async () => !(await shown('template-panel')), 'the panel hidden');
    },
  ],
);

const ok = await runTests(tests);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
