// Settings and projects in the real window: the welcome screen lists the recent projects
// from the data root (pruning a folder that has gone), a row opens its project, a view
// change is stored in the project's project.toml, or in settings.json for a folder that is
// not a project, and both survive a restart of the program.
// Run: xvfb-run node tests/e2e/settings.e2e.mjs <binary>.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const dataRoot = join(profile.home, '.quillory');
const novel = join(profile.root, 'novel');
const drafts = join(profile.root, 'drafts');
const gone = join(profile.root, 'gone');
mkdirSync(join(novel, '.quillory'), { recursive: true });
writeFileSync(join(novel, '.quillory', 'project.toml'), '[project]\nname = "Saga"\n\n[writing]\ndaily_goal = 800\n');
for (const name of ['a.md', 'b.md', 'c.md']) writeFileSync(join(novel, name), `# ${name}\n`);
mkdirSync(drafts, { recursive: true });
writeFileSync(join(drafts, 'x.md'), 'x\n');
mkdirSync(dataRoot, { recursive: true });
const entry = (path, name, last_opened, pinned = false) => ({ path, name, last_opened, pinned, sort_order: null });
writeFileSync(
  join(dataRoot, 'recent-projects.json'),
  JSON.stringify([entry(novel, 'Old name', '1700000003', true), entry(gone, 'Gone', '1700000002'), entry(drafts, 'Drafts', '1700000001')], null, 2),
);

const driver = await Driver.start(profile, binary);
let web = null;

const css = (selector) => By.css(selector);
const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

const screenshot = (name) => saveScreenshot(web, name);

async function restart(args = []) {
  if (web) await web.quit().catch(() => {});
  web = await driver.session(args);
  if (args.length === 0) await web.wait(until.elementLocated(css('[data-testid="welcome-screen"]')), 8000, 'no welcome screen');
}

const welcomeRows = () =>
  web.executeScript(`return [...document.querySelectorAll('[data-testid^="recent-project-"]')]
    .filter((r) => !r.dataset.testid.includes('pin'))
    .map((r) => ({ name: r.querySelector('.name').textContent, path: r.querySelector('.open').title, pinned: r.classList.contains('pinned') }));`);

async function openFromWelcome(path) {
  const rows = await waitFor(async () => {
    const r = await welcomeRows();
    return r.length > 0 && r;
  }, 'recent rows');
  const index = rows.findIndex((r) => r.path === path);
  assert(index >= 0, `no row for ${path} in ${JSON.stringify(rows)}`);
  await web.findElement(css(`[data-testid="recent-project-${index}"] .open`)).click();
  await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 8000, 'the project did not open');
  await web.wait(until.elementLocated(css('[data-testid="file-tree"]')), 8000, 'no file tree');
}

async function chooseSort(mode) {
  await web.findElement(css('[data-testid="sidebar-sort"]')).click();
  await web.findElement(css(`.sort-menu [data-mode="${mode}"]`)).click();
}

async function currentSort() {
  await web.findElement(css('[data-testid="sidebar-sort"]')).click();
  const mode = await web.executeScript(`return document.querySelector('.sort-menu [aria-checked="true"]')?.dataset.mode ?? null`);
  await web.findElement(css('[data-testid="sidebar-sort"]')).click();
  return mode;
}

const projectName = () =>
  web.executeScript(`return document.querySelector('[data-testid="sidebar-project-name"]')?.textContent ?? null`);

async function expectProjectName(name) {
  await waitFor(async () => (await projectName()) === name, `project name ${name}, got ${await projectName()}`);
}

const treeNames = () =>
  web.executeScript(`return [...document.querySelectorAll('[data-testid="file-tree"] [data-path]')].map((e) => e.dataset.path.split('/').pop())`);

const ok = await runTests([
  [
    'the welcome screen lists the recent projects, pinned first, and drops a folder that has gone',
    async () => {
      await restart();
      const rows = await waitFor(async () => {
        const r = await welcomeRows();
        return r.length > 0 && r;
      }, 'recent rows');
      assertEqual(rows[0], { name: 'Old name', path: novel, pinned: true }, 'first row');
      await waitFor(() => !readJson(join(dataRoot, 'recent-projects.json')).some((e) => e.path === gone), 'pruned file');
      assertEqual(readJson(join(dataRoot, 'recent-projects.json')).map((e) => e.path), [novel, drafts], 'stored list');
      await screenshot('settings-welcome.png');
    },
  ],
  [
    'a row opens its project, which is recorded under its configured name',
    async () => {
      await openFromWelcome(novel);
      await expectProjectName('Saga');
      const stored = await waitFor(() => readJson(join(dataRoot, 'recent-projects.json')).find((e) => e.name === 'Saga'), 'recent entry');
      assertEqual([stored.path, stored.pinned], [novel, true], 'entry keeps its pin');
      assert(Number(stored.last_opened) > 1700000003, `fresh last_opened, got ${stored.last_opened}`);
    },
  ],
  [
    'a view change in a project goes to its project.toml, whole section, and nothing global',
    async () => {
      await chooseSort('name-desc');
      await waitFor(async () => (await treeNames())[0] === 'c.md', 'tree sorted by name descending');
      const toml = await waitFor(() => {
        const text = readFileSync(join(novel, '.quillory', 'project.toml'), 'utf8');
        return text.includes('name-desc') && text;
      }, 'project.toml written');
      assert(toml.includes('daily_goal = 800'), `project tables kept:\n${toml}`);
      for (const key of ['sort_mode', 'show_hidden_files', 'wrap_file_names', 'sidebar_font_size'])
        assert(toml.includes(key), `whole view section, missing ${key}:\n${toml}`);
      assert(!existsSync(join(dataRoot, 'settings.json')), 'settings.json untouched');
    },
  ],
  [
    'after a restart the project opens with its own view and a plain folder follows the global one',
    async () => {
      await restart();
      await openFromWelcome(novel);
      assertEqual(await currentSort(), 'name-desc', 'sort kept in the project');
      await restart();
      await openFromWelcome(drafts);
      await expectProjectName('drafts');
      assertEqual(await currentSort(), 'numeric-asc', 'global default in a plain folder');
      await chooseSort('mtime-desc');
      await waitFor(() => existsSync(join(dataRoot, 'settings.json')) && readJson(join(dataRoot, 'settings.json')).view?.sort_mode === 'mtime-desc', 'settings.json written');
      assert(!existsSync(join(drafts, '.quillory')), 'no project created in a plain folder');
      await restart();
      await openFromWelcome(drafts);
      assertEqual(await currentSort(), 'mtime-desc', 'global sort kept');
      await screenshot('settings-reopened.png');
    },
  ],
  [
    'a folder on the command line opens at start, even one that is not a project, and joins the recent list',
    async () => {
      const loose = join(profile.root, 'loose notes');
      mkdirSync(loose, { recursive: true });
      writeFileSync(join(loose, 'idea.md'), 'idea\n');
      await restart([loose]);
      await web.wait(until.elementLocated(css('[data-testid="file-tree"]')), 10000, 'the folder did not open');
      await expectProjectName('loose notes');
      await waitFor(async () => (await treeNames()).includes('idea.md'), 'tree lists the folder');
      const stored = await waitFor(() => readJson(join(dataRoot, 'recent-projects.json')).find((e) => e.path === loose), 'recent entry');
      assertEqual([stored.name, stored.pinned, stored.sort_order], ['loose notes', false, null], 'new entry');
      assert(!existsSync(join(loose, '.quillory')), 'no project created');
    },
  ],
  [
    'get_global_settings answers with the keys in the order of its records, call after call',
    async () => {
      writeFileSync(
        join(dataRoot, 'settings.json'),
        JSON.stringify({
          view: { sort_mode: 'name-asc', show_hidden_files: true, wrap_file_names: true, sidebar_font_size: 15 },
          new_file: { template: '{title}', detect_from_folder: false, auto_rename_from_h1: false, default_dir: drafts, last_used_dir: novel },
          plugins: { enabled: {} },
          image_hosts: { hosts: [], auto_on_paste: true },
          pandoc_path: '/opt/pandoc/bin/pandoc',
        }),
      );
      // The answers as the page's channel hands them over, before anything reads them.
      const raw = await web.executeAsyncScript(`const done = arguments[0];
        const ask = () => window.webkit.messageHandlers.quillory
          .postMessage({ cmd: 'get_global_settings', args: {}, key: window.__QUILLORY_INVOKE_KEY__ });
        (async () => {
          const out = [];
          for (let i = 0; i < 12; i++) {
            const r = await ask();
            out.push(typeof r === 'string' ? r : JSON.stringify(r));
          }
          return out;
        })().then(done, (e) => done([String(e)]));`);
      const expected = {
        '': ['view', 'new_file', 'plugins', 'image_hosts', 'publish', 'pandoc_path'],
        view: ['sort_mode', 'show_hidden_files', 'wrap_file_names', 'sidebar_font_size'],
        new_file: ['template', 'detect_from_folder', 'auto_rename_from_h1', 'default_dir', 'last_used_dir'],
        image_hosts: ['hosts', 'auto_on_paste'],
      };
      for (const [i, text] of raw.entries()) {
        const settings = JSON.parse(text).ok;
        assert(settings, `answer ${i}: ${text}`);
        for (const [section, keys] of Object.entries(expected))
          assertEqual(Object.keys(section ? settings[section] : settings), keys, `answer ${i}, keys of ${section || 'the settings'}`);
      }
    },
  ],
]);

if (web) await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
