// The window's commands in the real window: the command palette (Ctrl+Shift+P, shortcuts
// written for this desktop), the menu's clicks run as commands in the clicked window only,
// shortcuts rebound in the settings dialog taking effect at once and after a restart, the
// fixed Ctrl+S winning over a shortcut given the same keys, Ctrl+B making bold, and Quit
// asking about an unsaved tab, and the menu following the chosen language. One program
// session serves all but the restart.
// Run: xvfb-run node tests/e2e/commands.e2e.mjs <binary>.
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
  runTests,
  saveScreenshot,
  waitFor,
  webdriver,
} from './harness.mjs';

const { By, Key, until } = webdriver;
const css = (selector) => By.css(selector);

const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'saga');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Saga"\n');
const chapter = join(project, 'ch1.md');
writeFileSync(chapter, '# One\n\nword\n');
const second = 'quillory-e2e-2';

const driver = await Driver.start(profile, binary);
let web = await startSession();

async function startSession() {
  const w = await driver.session([project]);
  await w.wait(until.elementLocated(css('[data-testid="working-layout"]')), 15000, 'the project did not open');
  return w;
}

const shown = (testid) => web.executeScript(`return !!document.querySelector('[data-testid="${testid}"]')`);
const editorText = () => web.executeScript(`return document.querySelector('[data-testid="editor-pane-1"]')?.value ?? null`);
const windows = async () => (await invokeInPage(web, 'plugin:window|get_all_windows', {})).ok;

/** Presses a combination through the driver: modifiers held while `key` is typed. */
async function chord(modifiers, key) {
  let a = web.actions();
  for (const m of modifiers) a = a.keyDown(m);
  a = a.sendKeys(key);
  for (const m of [...modifiers].reverse()) a = a.keyUp(m);
  await a.perform();
}

async function openChapter() {
  if (!(await shown('tab-ch1.md'))) {
    await web.findElement(css(`[data-path="${chapter}"]`)).click();
    await web.wait(until.elementLocated(css('[data-testid="tab-ch1.md"]')), 5000, 'tab of ch1.md');
  }
  await waitFor(async () => ((await editorText()) ?? '').startsWith('# One'), 'the editor shows ch1.md');
  const editor = await web.findElement(css('[data-testid="editor-pane-1"]'));
  await editor.click();
  return editor;
}

async function openPalette() {
  await chord([Key.CONTROL, Key.SHIFT], 'p');
  await web.wait(until.elementLocated(css('[data-testid="palette-input"]')), 5000, 'no palette');
  await waitFor(() => web.executeScript(`return document.activeElement?.dataset.testid === 'palette-input'`), 'the palette input focused');
  return web.findElement(css('[data-testid="palette-input"]'));
}

/** The palette's rows as [label, shortcut]. */
const paletteRows = () =>
  web.executeScript(`return [...document.querySelectorAll('.palette-item')].map((r) =>
    [r.querySelector('.palette-primary').textContent, r.querySelector('.shortcut')?.textContent ?? null]);`);

const ok = await runTests([
  [
    'the palette opens with Ctrl+Shift+P, lists every command with this desktop\'s key names, and runs "toggle sidebar"',
    async () => {
      assert(!/mac/i.test(await web.executeScript('return navigator.userAgent')), 'the user agent names no Apple platform');
      assert(await shown('sidebar'), 'the sidebar shows at first');
      const input = await openPalette();
      const rows = await paletteRows();
      assertEqual(rows.length, 44, 'every command');
      assertEqual(rows[0], ['New Window', 'Ctrl+Shift+N'], 'first row');
      assertEqual(rows.find(([label]) => label === 'Command Palette'), ['Command Palette', 'Ctrl+Shift+P'], 'the palette row');
      assertEqual(rows.find(([label]) => label === 'Toggle Split View'), ['Toggle Split View', 'Ctrl+\\'], 'split row');
      await saveScreenshot(web, 'commands-palette.png');
      await input.sendKeys('toggle sidebar');
      await waitFor(async () => JSON.stringify(await paletteRows()) === JSON.stringify([['Toggle Sidebar', 'Ctrl+Shift+B']]), 'one row left');
      await input.sendKeys(Key.ENTER);
      await waitFor(async () => !(await shown('sidebar')), 'the sidebar hidden');
      assert(!(await shown('command-palette')), 'the palette closed');
      // Its shortcut brings it back.
      await chord([Key.CONTROL, Key.SHIFT], 'b');
      await waitFor(() => shown('sidebar'), 'the sidebar back');
    },
  ],
  [
    'the panel rail and the sidebar edge show the key of their command in their titles',
    async () => {
      const titles = await web.executeScript(`return [...document.querySelectorAll('[data-testid="toggle-strip"] button')].map((b) => b.title)`);
      assertEqual(titles.slice(0, 2), ['Toggle Outline (Ctrl+Shift+1)', 'Toggle Draft Note (Ctrl+Shift+2)'], 'rail titles');
      assertEqual(await web.findElement(css('.sidebar-edge .chevron')).getAttribute('title'), 'Toggle Sidebar (Ctrl+Shift+B)', 'chevron title');
    },
  ],
  [
    'a menu click on Settings opens the dialog, where two shortcuts are rebound; the new keys work at once',
    async () => {
      assertEqual(await clickMenuItem(web, 'open-settings'), { ok: null }, 'clicked');
      await web.wait(until.elementLocated(css('[data-testid="settings-dialog"]')), 5000, 'no settings dialog');
      await web.findElement(css('[data-testid="settings-section-shortcuts"]')).click();
      const badge = (id) => web.findElement(css(`[data-testid="shortcut-badge-${id}"]`));
      assertEqual(await (await badge('toggle-sidebar')).getText(), 'Ctrl+Shift+B', 'default key');

      await (await badge('toggle-sidebar')).click();
      await web.wait(until.elementLocated(css('[data-testid="shortcut-recording-toggle-sidebar"]')), 3000, 'not recording');
      await chord([Key.CONTROL, Key.ALT], 'j');
      await waitFor(async () => (await (await badge('toggle-sidebar')).getText()) === 'Ctrl+Alt+J', 'the new key shown');
      // The fixed save key, given to another command: accepted without a word.
      await (await badge('toggle-outline')).click();
      await chord([Key.CONTROL], 's');
      await waitFor(async () => (await (await badge('toggle-outline')).getText()) === 'Ctrl+S', 'Ctrl+S recorded');
      await saveScreenshot(web, 'commands-shortcuts.png');
      const stored = JSON.parse(await web.executeScript('return localStorage.getItem("quillory-shortcuts")'));
      assertEqual(stored, { 'toggle-sidebar': 'Cmd+Alt+J', 'toggle-outline': 'Cmd+S' }, 'stored overrides');
      assert(await shown('sidebar'), 'recording toggled nothing');

      await web.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(async () => !(await shown('settings-dialog')), 'the dialog closed on Escape');
      await chord([Key.CONTROL, Key.SHIFT], 'b');
      await web.sleep(300);
      assert(await shown('sidebar'), 'the old key does nothing');
      await chord([Key.CONTROL, Key.ALT], 'j');
      await waitFor(async () => !(await shown('sidebar')), 'the new key hides the sidebar');
      // A second run of one command within 50 ms is taken for a repeat and dropped.
      await web.sleep(100);
      await chord([Key.CONTROL, Key.ALT], 'j');
      await waitFor(() => shown('sidebar'), 'and shows it again');
    },
  ],
  [
    'Ctrl+B in the editor makes the selection bold; Ctrl+S saves it, whatever shortcut was given those keys; Ctrl+I marks the caret',
    async () => {
      const editor = await openChapter();
      // The word "word" selected, as a double-click would.
      await web.executeScript(`const v = window.__quillory_view; v.dispatch({ selection: { anchor: 7, head: 11 } }); v.focus();`);
      await editor.sendKeys(Key.CONTROL, 'b', Key.NULL);
      await waitFor(async () => (await editorText()) === '# One\n\n**word**\n', async () => `bold, the editor has ${JSON.stringify(await editorText())}`);
      await waitFor(() => shown('tab-ch1.md'), 'tab');
      assertEqual((await web.findElements(css('[data-testid="tab-ch1.md"] .dirty-dot'))).length, 1, 'dirty');
      await editor.sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(() => readFileSync(chapter, 'utf8') === '# One\n\n**word**\n', 'saved to disk');
      assert(!(await shown('outline')), 'the outline stayed hidden');
      // Ctrl+I at a caret puts the italic marks there, nowhere else.
      await web.executeScript(`const v = window.__quillory_view; v.dispatch({ selection: { anchor: 3 } }); v.focus();`);
      await editor.sendKeys(Key.CONTROL, 'i', Key.NULL);
      await waitFor(async () => (await editorText()) === '# O**ne\n\n**word**\n', async () => `italic, the editor has ${JSON.stringify(await editorText())}`);
      await editor.sendKeys(Key.CONTROL, 'z', Key.NULL);
      await waitFor(async () => (await editorText()) === '# One\n\n**word**\n', 'undone');
    },
  ],
  [
    'Quit with an unsaved tab asks about it; cancelling keeps the window',
    async () => {
      const editor = await openChapter();
      await editor.sendKeys('!');
      await waitFor(async () => (await web.findElements(css('[data-testid="tab-ch1.md"] .dirty-dot'))).length === 1, 'dirty');
      assertEqual(await clickMenuItem(web, 'quit'), { ok: null }, 'Quit');
      const dialog = await web.wait(until.elementLocated(css('[data-testid="unsaved-changes-dialog"]')), 10000, 'no question');
      assert((await dialog.getText()).includes('ch1.md'), 'the question names ch1.md');
      await web.findElement(css('[data-testid="unsaved-cancel"]')).click();
      await waitFor(async () => !(await shown('unsaved-changes-dialog')), 'question gone');
      await web.sleep(300);
      assertEqual(await windows(), ['main'], 'the window stays');
      await (await openChapter()).sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(() => readFileSync(chapter, 'utf8').endsWith('!'), 'saved');
    },
  ],
  [
    'with two windows a menu click runs only in its own window: New Window opens one window, Settings opens there',
    async () => {
      assertEqual(await invokeInPage(web, 'plugin:webview|create_webview_window', { options: { label: second, title: 'Second' } }), { ok: null }, 'second window');
      await waitFor(() => evaluateIn(web, second, `!!document.querySelector('[data-testid="welcome-screen"]')`), 'the second window settles');
      // Its menu listener starts on its first frame.
      await web.sleep(500);
      assertEqual(await clickMenuItem(web, 'open-settings', second), { ok: null }, 'Settings in the second window');
      await waitFor(() => evaluateIn(web, second, `!!document.querySelector('[data-testid="settings-dialog"]')`), 'the dialog in the second window');
      await web.sleep(300);
      assert(!(await shown('settings-dialog')), 'no dialog in the main window');

      assertEqual(await clickMenuItem(web, 'new-window'), { ok: null }, 'New Window in the main window');
      await waitFor(async () => (await windows()).length === 3, 'a third window');
      await web.sleep(800);
      const all = await windows();
      assertEqual(all.length, 3, `one new window, not one per window: ${JSON.stringify(all)}`);
      for (const label of all.filter((l) => l !== 'main')) assertEqual(await clickMenuItem(web, 'close-window', label), { ok: null }, `close ${label}`);
      await waitFor(async () => JSON.stringify(await windows()) === '["main"]', 'back to the main window');
    },
  ],
  [
    'after a restart the rebound key still toggles the sidebar and the palette shows it',
    async () => {
      await web.quit().catch(() => {});
      web = await startSession();
      assert(await shown('sidebar'), 'the sidebar shows');
      assertEqual(await web.findElement(css('.sidebar-edge .chevron')).getAttribute('title'), 'Toggle Sidebar (Ctrl+Alt+J)', 'chevron title');
      await chord([Key.CONTROL, Key.ALT], 'j');
      await waitFor(async () => !(await shown('sidebar')), 'the rebound key hides the sidebar');
      const input = await openPalette();
      await input.sendKeys('sidebar');
      await waitFor(async () => JSON.stringify(await paletteRows()) === JSON.stringify([['Toggle Sidebar', 'Ctrl+Alt+J']]), 'the palette row');
      await input.sendKeys(Key.ESCAPE);
      await waitFor(async () => !(await shown('command-palette')), 'the palette closed');
      await chord([Key.CONTROL, Key.ALT], 'j');
      await waitFor(() => shown('sidebar'), 'the sidebar back');
    },
  ],
  [
    'choosing Chinese in the settings relabels the menu bar',
    async () => {
      assertEqual(await clickMenuItem(web, 'open-settings'), { ok: null }, 'clicked');
      const language = await web.wait(until.elementLocated(css('[data-testid="settings-language"]')), 5000, 'no language choice');
      await web.executeScript(`const s = arguments[0]; s.value = 'zh-CN'; s.dispatchEvent(new Event('change', { bubbles: true }));`, language);
      const bar = await waitFor(async () => {
        const b = await menuBar(web);
        return b[1].text === '文件' ? b : null;
      }, 'the Chinese labels in the menu');
      assertEqual(bar.map((m) => m.text), ['Quillory', '文件', '编辑', '视图', '窗口', '帮助'], 'titles');
      assertEqual(bar[0].entries.find((e) => e.id === 'open-settings').text, '打开设置', 'settings item');
      assertEqual(bar[1].entries.find((e) => e.entries).entries[0], { enabled: true, id: `open-recent:${project}`, text: 'Saga' }, 'recent project kept');
      await saveScreenshot(web, 'commands-menu-chinese.png');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
