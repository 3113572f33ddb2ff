// File templates and template-made names in the real window: the program lists the
// templates that lie beside it, creates a file with a body under a free name, and the
// sidebar names a new file by the preset "{date:YYMMDD}-{N}" of the settings.
// Run: xvfb-run node tests/e2e/templates.e2e.mjs <binary>.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { Driver, Profile, assert, assertEqual, invokeInPage, runTests, waitFor, webdriver, saveScreenshot } from './harness.mjs';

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
      assertEqual(listed.ok.map((t) => t.id).sort(), shipped, 'listed ids');
      assert(listed.ok.every((t) => t.source === 'bundled'), 'all bundled');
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

const ok = await runTests(tests);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
