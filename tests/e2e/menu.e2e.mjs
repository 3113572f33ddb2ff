// The native menu bar in the real window: it shows the page's labels and recent projects,
// a click reaches only the page of the window whose menu was clicked, a refresh relabels
// every window and shows project names as written, the editing items act on the page, keys
// typed in the editor reach the page instead of the menu, and Quit asks every window,
// keeping the program while one of them says no.
// Run: xvfb-run node tests/e2e/menu.e2e.mjs <binary>.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Driver,
  Profile,
  assert,
  assertEqual,
  clickMenuItem,
  evaluateIn,
  invokeInPage,
  menuBar,
  pressOnDisplay,
  runTests,
  saveScreenshot,
  waitFor,
  webdriver,
} from './harness.mjs';

const { By, Key, until } = webdriver;
const css = (selector) => By.css(selector);

const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'novel');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Saga"\n');
writeFileSync(join(project, 'a.md'), '# a\n');
const second = 'quillory-e2e-2';

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 15000, 'the project did not open');

// What the page hears of the menu: every "menu-command" it is sent, in order.
const recorder = `(() => {
  if (!window.__menuGot) {
    window.__menuGot = [];
    const deliver = window.__QUILLORY_EMIT__;
    Object.defineProperty(window, '__QUILLORY_EMIT__', {
      configurable: true,
      value: (m) => { if (m.event === 'menu-command') window.__menuGot.push(m.payload); if (deliver) deliver(m); },
    });
  }
  return true;
})()`;
await web.executeScript(recorder);
const heard = () => web.executeScript('return window.__menuGot.slice()');
const forget = () => web.executeScript('window.__menuGot.length = 0');

const submenu = (bar, index) => bar[index].entries;
const openRecent = (bar) => submenu(bar, 1).find((e) => e.entries).entries;
// Keys in a fixed order, so entries compare as values.
const entry = (entries, key) => {
  const found = entries.find((e) => e.id === key || e.kind === key);
  return found && Object.fromEntries(Object.entries(found).sort(([a], [b]) => a.localeCompare(b)));
};

const editorText = () => web.executeScript(`return document.querySelector('[data-testid="editor-pane-1"]')?.value ?? null`);

async function openA() {
  if ((await web.findElements(css('[data-testid="pane-1"] [data-testid="tab-a.md"]'))).length === 0) {
    await web.findElement(css(`[data-path="${join(project, 'a.md')}"]`)).click();
    await web.wait(until.elementLocated(css('[data-testid="pane-1"] [data-testid="tab-a.md"]')), 5000, 'tab of a.md');
  }
  await waitFor(async () => ((await editorText()) ?? '').startsWith('# a'), 'the editor shows a.md');
  const editor = await web.findElement(css('[data-testid="editor-pane-1"]'));
  await editor.click();
  return editor;
}

/** Labels as the front end sends them: every key its own text, some of them with a mark. */
function labelsWith(changes) {
  const keys = [
    'file_menu', 'edit_menu', 'view_menu', 'window_menu', 'help_menu', 'about_quillory', 'settings', 'new_file',
    'new_window', 'new_project', 'open_directory', 'open_recent', 'no_recent', 'switch_project', 'rename_file',
    'move_file', 'save_as_template', 'export_project', 'close_tab', 'find_in_project', 'go_to_line', 'bold', 'italic',
    'strikethrough', 'insert_link', 'inline_code', 'toggle_heading', 'copy_rich_text', 'copy_plain_text',
    'simplified_to_traditional', 'traditional_to_simplified', 'generate_pinyin', 'command_palette', 'toggle_sidebar',
    'toggle_outline', 'toggle_zen', 'toggle_draft', 'toggle_snapshot', 'toggle_stats', 'toggle_template',
    'toggle_mindmap', 'toggle_split', 'check_for_updates',
  ];
  return Object.fromEntries(keys.map((k) => [k, changes[k] ?? k]));
}

const windows = async () => (await invokeInPage(web, 'plugin:window|get_all_windows', {})).ok;

async function openSecondWindow() {
  assertEqual(await invokeInPage(web, 'plugin:webview|create_webview_window', { options: { label: second, title: 'Second' } }),
    { ok: null }, 'second window');
  await waitFor(
    () => evaluateIn(web, second, `!!document.querySelector('#app') && document.querySelector('#app').childElementCount > 0`),
    'the second window mounts its front end',
  );
  // Its close guard is in place once it listens for close requests.
  await waitFor(() => evaluateIn(web, second, `!!document.querySelector('[data-testid="welcome-screen"]')`), 'the second window settles');
}

const ok = await runTests([
  [
    'the menu bar shows the page\'s English labels and its recent project; the accelerators are labels',
    async () => {
      // The page sends its labels at start and its recent list once the project has joined it.
      const bar = await waitFor(async () => {
        const b = await menuBar(web);
        return entry(submenu(b, 0), 'open-settings').text === 'Open Settings' && openRecent(b)[0].id !== 'open-recent:__none__' ? b : null;
      }, 'the page\'s labels and recent list in the menu');
      assertEqual(bar.map((s) => s.text), ['Quillory', 'File', 'Edit', 'View', 'Window', 'Help'], 'titles');
      // Kinds this desktop has no counterpart for (services, hiding) leave no empty
      // stretch between separators.
      assertEqual(submenu(bar, 0).map((e) => e.text ?? '-'), ['About Quillory', '-', 'Open Settings', '-', 'Quit'], 'application submenu');
      assertEqual(entry(submenu(bar, 0), 'open-settings').accelerator, 'Ctrl+,', 'settings key');
      assertEqual(entry(submenu(bar, 1), 'new-window'), { accelerator: 'Shift+Ctrl+N', enabled: true, id: 'new-window', text: 'New Window' }, 'new window');
      assertEqual(entry(submenu(bar, 1), 'close-window'), { enabled: true, kind: 'close-window', text: 'Close Window' }, 'close window');
      assertEqual(openRecent(bar), [{ enabled: true, id: `open-recent:${project}`, text: 'Saga' }], 'Open Recent');
      assertEqual(entry(submenu(bar, 2), 'undo').accelerator, 'Ctrl+Z', 'undo key');
      assertEqual(entry(submenu(bar, 2), 'editor-bold').accelerator, 'Ctrl+B', 'bold key');
      assertEqual(submenu(bar, 4).map((e) => e.text ?? '-'), ['Minimize', 'Maximize', '-', 'Fullscreen'], 'window submenu');
      assertEqual(submenu(bar, 5).length, 1, 'one entry in Help');
      assertEqual(entry(submenu(bar, 5), 'check-for-updates'), { enabled: true, id: 'check-for-updates', text: 'Check for Updates' }, 'help submenu');
      const keys = bar.flatMap((s) => s.entries).filter((e) => e.id && e.accelerator).map((e) => e.accelerator);
      assertEqual(keys.length, 16, 'accelerators of the command items');
      assertEqual(new Set(keys).size, 16, 'all different');
      await saveScreenshot(web, 'menu-bar.png');
    },
  ],
  [
    'a click on Settings sends "menu-command" with its id to the window, once',
    async () => {
      await forget();
      assertEqual(await clickMenuItem(web, 'open-settings'), { ok: null }, 'clicked');
      await waitFor(async () => (await heard()).length > 0, 'the page hears the click');
      await web.sleep(200);
      assertEqual(await heard(), ['open-settings'], 'what the page heard');
      // A front end that opened its settings for the click closes them again.
      await web.actions().sendKeys(Key.ESCAPE).perform();
    },
  ],
  [
    'a refresh relabels the menu and fills Open Recent with the first ten, names as written',
    async () => {
      // Without recent projects Open Recent holds one disabled entry.
      assertEqual(await invokeInPage(web, 'refresh_menu', { labels: labelsWith({}), recent: [] }), { ok: null }, 'empty refresh');
      const empty = await waitFor(async () => {
        const b = await menuBar(web);
        return b[1].text === 'file_menu' ? b : null;
      }, 'the empty list on screen');
      assertEqual(openRecent(empty), [{ enabled: false, id: 'open-recent:__none__', text: 'no_recent' }], 'placeholder');
      assertEqual(await clickMenuItem(web, 'open-recent:__none__'), { err: 'menu item `open-recent:__none__` is disabled' }, 'placeholder click');
      // The first is the open project itself, so a front end that acts on the click stays put.
      const recent = [{ name: 'my_book', path: project }];
      for (let i = 2; i <= 12; i++) recent.push({ name: `Book ${i}`, path: `/books/${i}` });
      const labels = labelsWith({ file_menu: 'Fichier', about_quillory: 'À propos', open_recent: 'Récents' });
      assertEqual(await invokeInPage(web, 'refresh_menu', { labels, recent }), { ok: null }, 'refresh');
      const bar = await waitFor(async () => {
        const b = await menuBar(web);
        return b[1].text === 'Fichier' ? b : null;
      }, 'the new labels on screen');
      assertEqual(bar.map((s) => s.text), ['Quillory', 'Fichier', 'edit_menu', 'view_menu', 'window_menu', 'help_menu'], 'titles');
      assertEqual(submenu(bar, 0).map((e) => e.text ?? '-'), ['À propos', '-', 'settings', '-', 'Quit'], 'predefined texts stay');
      assertEqual(submenu(bar, 1).find((e) => e.entries).text, 'Récents', 'Open Recent title');
      const items = openRecent(bar);
      assertEqual(items.map((e) => e.text), recent.slice(0, 10).map((r) => r.name), 'the first ten, as written');
      assertEqual(items[0].id, `open-recent:${recent[0].path}`, 'id');
      await forget();
      assertEqual(await clickMenuItem(web, `open-recent:${recent[0].path}`), { ok: null }, 'clicked');
      await waitFor(async () => (await heard()).length > 0, 'the page hears the click');
      assertEqual(await heard(), [`open-recent:${recent[0].path}`], 'what the page heard');
    },
  ],
  [
    'with two windows each click reaches only the window whose menu was clicked; Close Window closes that one',
    async () => {
      await openSecondWindow();
      // A window opened later sends its own labels, which every window then shows.
      await waitFor(async () => (await menuBar(web, second))[1].text === 'File', 'the second window\'s labels');
      assertEqual((await menuBar(web))[1].text, 'File', 'the main window shows them too');
      await evaluateIn(web, second, recorder);
      await forget();
      assertEqual(await clickMenuItem(web, 'toggle-stats', second), { ok: null }, 'click in the second window');
      assertEqual(await clickMenuItem(web, 'toggle-outline'), { ok: null }, 'click in the main window');
      await waitFor(async () => (await heard()).length > 0 && (await evaluateIn(web, second, 'window.__menuGot.length')) > 0, 'both pages hear a click');
      await web.sleep(300);
      assertEqual(await heard(), ['toggle-outline'], 'main window');
      assertEqual(await evaluateIn(web, second, 'window.__menuGot'), ['toggle-stats'], 'second window');
      // Close Window asks that window's page, which has nothing unsaved and lets it go.
      assertEqual(await clickMenuItem(web, 'close-window', second), { ok: null }, 'Close Window');
      await waitFor(async () => JSON.stringify(await windows()) === '["main"]', 'the second window gone, the main one kept');
    },
  ],
  [
    'keys typed in the editor reach the page: the menu takes neither its accelerators nor F10',
    async () => {
      const editor = await openA();
      await web.executeScript(`window.__keys = [];
        window.addEventListener('keydown', (e) => window.__keys.push((e.ctrlKey ? 'Ctrl+' : '') + (e.shiftKey ? 'Shift+' : '') + e.key), true);`);
      await forget();
      await editor.sendKeys('xyz');
      await waitFor(async () => (await editorText()) === '# a\nxyz', async () => `typed, editor has ${JSON.stringify(await editorText())}`);
      // Real key presses, which meet the window's key handling before the page. Had F10
      // opened the menu bar, the menu would hold the keyboard and Ctrl+Z would undo nothing.
      await pressOnDisplay(driver, 'F10', 'ctrl+z');
      await waitFor(async () => (await editorText()) === '# a\n', async () => `Ctrl+Z undoes in the editor, it has ${JSON.stringify(await editorText())}`);
      // The page's own shortcuts act on them: Ctrl+B makes bold.
      await pressOnDisplay(driver, 'ctrl+b');
      await waitFor(async () => (await editorText()) === '# a\n****', async () => `Ctrl+B makes bold, the editor has ${JSON.stringify(await editorText())}`);
      await pressOnDisplay(driver, 'ctrl+i', 'ctrl+shift+f');
      await waitFor(
        () => web.executeScript(`return !!document.querySelector('[data-testid="project-search"]')`),
        'Ctrl+Shift+F opens the project search in the page',
      );
      const keys = await web.executeScript('return window.__keys');
      for (const k of ['F10', 'Ctrl+z', 'Ctrl+b', 'Ctrl+i', 'Ctrl+Shift+F']) assert(keys.includes(k), `the page saw ${k}: ${JSON.stringify(keys)}`);
      assertEqual(await heard(), [], 'no menu command from a key');
      await web.findElement(css('[data-testid="project-search-input"]')).sendKeys(Key.ESCAPE);
      await waitFor(async () => !(await web.executeScript(`return !!document.querySelector('[data-testid="project-search"]')`)), 'the project search closed');
      // The formatting marks go again, for the next test.
      await web.executeScript(`const v = window.__quillory_view;
        v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: '# a\\n' }, selection: { anchor: 4 } });`);
      await waitFor(async () => (await editorText()) === '# a\n', 'the document back');
    },
  ],
  [
    'the Edit items act on the page: Undo takes back typing, Select All takes the whole document',
    async () => {
      const editor = await openA();
      await editor.sendKeys('menu');
      await waitFor(async () => (await editorText()) === '# a\nmenu', 'typed');
      assertEqual(await clickMenuItem(web, 'undo'), { ok: null }, 'undo clicked');
      await waitFor(async () => (await editorText()) === '# a\n', async () => `Undo from the menu, editor has ${JSON.stringify(await editorText())}`);
      assertEqual(await clickMenuItem(web, 'select-all'), { ok: null }, 'select all clicked');
      // What is typed next replaces the whole document.
      await web.sleep(200);
      await editor.sendKeys('Z');
      await waitFor(async () => (await editorText()) === 'Z', async () => `typing over the selection, editor has ${JSON.stringify(await editorText())}`);
      assertEqual(await clickMenuItem(web, 'undo'), { ok: null }, 'undo clicked');
      await waitFor(async () => (await editorText()) === '# a\n', async () => `the document back, editor has ${JSON.stringify(await editorText())}`);
    },
  ],
  [
    'Quit asks every window: a page with unsaved work that cancels keeps the program running',
    async () => {
      const editor = await openA();
      await editor.sendKeys('draft');
      await waitFor(async () => (await web.findElements(css('[data-testid="tab-a.md"] .dirty-dot'))).length === 1, 'a.md marked dirty');
      await openSecondWindow();
      assertEqual(await clickMenuItem(web, 'quit', second), { ok: null }, 'Quit from the second window');
      const dialog = await web.wait(until.elementLocated(css('[data-testid="unsaved-changes-dialog"]')), 10000, 'no question');
      assert((await dialog.getText()).includes('a.md'), 'the question names a.md');
      await waitFor(async () => JSON.stringify(await windows()) === '["main"]', 'the window with nothing unsaved closes');
      await saveScreenshot(web, 'menu-quit-question.png');
      await web.findElement(css('[data-testid="unsaved-cancel"]')).click();
      await waitFor(async () => (await web.findElements(css('[data-testid="unsaved-changes-dialog"]'))).length === 0, 'question gone');
      await web.sleep(500);
      assert(driver.programPids().length > 0, 'the program still runs');
      assertEqual(await windows(), ['main'], 'the main window stays');
      assertEqual(await editorText(), '# a\ndraft', 'the text is kept');
    },
  ],
  [
    'Quit with pages that let go ends the program, and nothing unsaved is written',
    async () => {
      await openSecondWindow();
      assertEqual(await clickMenuItem(web, 'quit'), { ok: null }, 'Quit');
      const present = () => web.executeScript(`return !!document.querySelector('[data-testid="unsaved-dont-save"]')`);
      await waitFor(present, 'the question', 10000);
      await web.executeScript(`const b = document.querySelector('[data-testid="unsaved-dont-save"]'); setTimeout(() => b.click(), 0);`).catch(() => {});
      await waitFor(() => driver.programPids().length === 0, 'the program to end after its last window closed', 20000);
      assertEqual(readFileSync(join(project, 'a.md'), 'utf8'), '# a\n', 'nothing written');
    },
  ],
]);

await web.quit().catch(() => {});
driver.stop();
try {
  profile.remove();
} catch {
  await new Promise((r) => setTimeout(r, 500));
  profile.remove();
}
process.exit(ok ? 0 : 1);
