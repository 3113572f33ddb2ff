// The application shell in the real window: the boot reaches the welcome screen with all
// its phases, the welcome frame offers its actions, and an action whose feature is not
// built yet says so; on a project, the resize handles stop at their limits and the widths
// survive a restart, a view that fails while rendering is replaced by the error view
// without taking the window down, the editor's context menu acts on the text, a press on a
// tab drags the tab while a press on an empty part of the top strip drags the window, and
// closing the window with unsaved tabs asks first.
// Run: xvfb-run node tests/e2e/appshell.e2e.mjs <binary>.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Driver,
  Profile,
  assert,
  assertEqual,
  invokeInPage,
  pointerDrag,
  pointerMove,
  readClipboard,
  runTests,
  waitFor,
  webdriver,
  saveScreenshot,
  windowPosition,
  windowsTitled,
} from './harness.mjs';

const { By, Key, Origin, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const project = join(profile.root, 'novel');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Saga"\n');
// Named after their headings, so a save never renames them.
const original = { 'a.md': '# a\n', 'b.md': '# b\n', 'c.md': '# c\n', 'd.md': '# d\n' };
for (const [name, text] of Object.entries(original)) writeFileSync(join(project, name), text);
const read = (name) => readFileSync(join(project, name), 'utf8');

const driver = await Driver.start(profile, binary);
let web = await driver.session();
const css = (selector) => By.css(selector);

const screenshot = (name) => saveScreenshot(web, name);

async function welcome() {
  return web.wait(until.elementLocated(By.css('[data-testid="welcome-screen"]')), 10000, 'no welcome screen');
}

// A session of the program on these arguments, showing the project's layout and tree.
async function sessionWith(args) {
  await web?.quit().catch(() => {});
  web = await driver.session(args);
  await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 10000, 'the project did not open');
  await web.wait(until.elementLocated(css('[data-testid="file-tree"]')), 10000, 'no file tree');
}

const row = (name) => css(`[data-path="${join(project, name)}"]`);

async function openFile(name) {
  await web.findElement(row(name)).click();
  await web.wait(until.elementLocated(css(`[data-testid="pane-1"] [data-testid="tab-${name}"]`)), 5000, `tab of ${name}`);
}

const editorText = () => web.executeScript(`return document.querySelector('[data-testid="editor-pane-1"]')?.value ?? null`);

/** Types at the end of the active tab of pane 1 and waits until the tab is dirty. */
async function typeInto(name, text) {
  await web.findElement(css(`[data-testid="tab-${name}"]`)).click();
  await waitFor(async () => ((await editorText()) ?? '').startsWith(`# ${name[0]}`), `editor shows ${name}`);
  const editor = await web.findElement(css('[data-testid="editor-pane-1"]'));
  await editor.click();
  await editor.sendKeys(Key.CONTROL, Key.END);
  await editor.sendKeys(text);
  await waitFor(
    async () => ((await editorText()) ?? '').endsWith(text),
    async () => `${name} takes the text, editor has ${JSON.stringify(await editorText())}`,
  );
  await waitFor(
    async () => (await web.findElements(css(`[data-testid="tab-${name}"] .dirty-dot`))).length === 1,
    `${name} marked dirty`,
  );
}

/** Asks the shell to close the window, as its close button does. The request leaves after
 *  the script has returned, but the window may be gone before the driver's reply: what
 *  follows checks the outcome instead. */
async function requestClose() {
  await web
    .executeScript(
      `setTimeout(() => window.webkit.messageHandlers.quillory
        .postMessage({ cmd: 'plugin:window|close', args: {}, key: window.__QUILLORY_INVOKE_KEY__ })
        .catch(() => {}), 0);`,
    )
    .catch(() => {});
}

/** Ends the program the way a user does, by closing its only window (nothing is unsaved). */
async function closeWindow() {
  await requestClose();
  await programEnds();
}

/** Clicks an answer of the question; like a close request, it may take the window away
 *  before the driver's reply, and what follows checks the outcome. */
async function answer(testid) {
  const present = () => web.executeScript(`return !!document.querySelector('[data-testid="' + arguments[0] + '"]')`, testid);
  await waitFor(present, `${testid} in the question`, 5000);
  await web
    .executeScript(`const b = document.querySelector('[data-testid="' + arguments[0] + '"]'); setTimeout(() => b.click(), 0);`, testid)
    .catch(() => {});
}

async function programEnds() {
  await waitFor(() => driver.programPids().length === 0, 'the program to end after its last window closed', 20000);
}

// WebKitWebDriver's context click ends with a left-button click, which closes any menu at
// once; the right-click arrives as the event the page gets from a real one.
const rightClick = (x, y) =>
  web.executeScript(
    `const [x, y] = arguments;
     document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: x, clientY: y }));`,
    x,
    y,
  );

const widths = () =>
  web.executeScript(`const w = (id) => document.querySelector('[data-testid="' + id + '"]')?.offsetWidth ?? null;
    return { sidebar: w('sidebar'), outline: w('outline'),
             stored: [localStorage.getItem('quillory-sidebar-width'), localStorage.getItem('quillory-right-panel-width')] };`);

/** Presses on the handle away from its centre (the sidebar's chevron sits there), then moves the pointer to each x in turn. */
async function dragHandle(testid, xs) {
  const handle = await web.findElement(css(`[data-testid="${testid}"]`));
  const rect = await handle.getRect();
  const y = Math.round(rect.y + rect.height / 2 - 120);
  let chain = web.actions().move({ origin: Origin.VIEWPORT, x: Math.round(rect.x + rect.width / 2), y }).press();
  for (const x of xs) chain = chain.move({ origin: Origin.VIEWPORT, x, y, duration: 50 });
  await chain.release().perform();
  return Math.round(rect.x + rect.width / 2);
}

const ok = await runTests([
  [
    'the boot reaches the welcome screen through every phase, without the forced show',
    async () => {
      await welcome();
      // The shell's last marks come after its first frame.
      const marks = await web.executeAsyncScript(`const done = arguments[0];
        const read = () => performance.getEntriesByType('mark').map((m) => m.name).filter((n) => n.startsWith('quillory.'));
        const wait = (n) => read().includes('quillory.frontend.app.first-paint') || n === 0
          ? done(read()) : setTimeout(() => wait(n - 1), 50);
        wait(100);`);
      const main = [
        'start',
        'before-i18n',
        'i18n-ready',
        'before-mount',
        'mounted',
        'window-shown',
      ].map((p) => `quillory.frontend.main.${p}`);
      assertEqual(marks.filter((m) => main.includes(m)), main, 'boot phases in order');
      for (const m of ['onMount.begin', 'onMount.end', 'first-paint'].map((p) => `quillory.frontend.app.${p}`)) {
        assert(marks.includes(m), `mark ${m} missing in ${JSON.stringify(marks)}`);
      }
      assert(!marks.includes('quillory.frontend.main.force-show-timeout'), 'the window needed the forced show');
      assertEqual(await web.executeScript('return document.visibilityState'), 'visible', 'visibility');
    },
  ],
  [
    'the welcome frame shows its title, the empty recent list and its three actions',
    async () => {
      await welcome();
      const seen = await web.executeScript(`const w = document.querySelector('[data-testid="welcome-screen"]');
        return { title: w.querySelector('h1').textContent,
                 actions: [...w.querySelectorAll('.actions button')].map((b) => b.textContent.trim()),
                 text: w.innerText };`);
      assertEqual(seen.title, 'Quillory', 'title');
      assertEqual(seen.actions, ['New Project', 'New File', 'Open Directory...'], 'actions');
      assert(seen.text.includes('No recent projects yet.'), `empty state, got ${JSON.stringify(seen.text)}`);
      await screenshot('appshell-welcome.png');
    },
  ],
  [
    'New Project opens the new-project dialog over the welcome screen, and Escape closes it',
    async () => {
      await welcome();
      const open = await web.findElement(By.xpath('//button[normalize-space()="New Project"]'));
      await open.click();
      await web.wait(until.elementLocated(By.css('[data-testid="new-project-dialog"]')), 5000, 'no new-project dialog');
      await web.findElement(By.css('[data-testid="np-name"]')).sendKeys(Key.ESCAPE);
      await waitFor(async () => (await web.findElements(By.css('[data-testid="new-project-dialog"]'))).length === 0, 'the dialog closed');
      assert(await web.findElement(By.css('[data-testid="welcome-screen"]')).isDisplayed(), 'welcome screen stays');
    },
  ],
  [
    "the command-line shim installs as ~/.local/bin/quillory and starts this program",
    async () => {
      const shim = join(profile.home, '.local', 'bin', 'quillory');
      const before = await invokeInPage(web, 'cli_shim_status', {});
      assertEqual(before.ok?.install_path, shim, 'install path');
      assertEqual([before.ok.installed, before.ok.up_to_date], [false, false], 'not installed at first');
      const after = await invokeInPage(web, 'install_cli_shim', {});
      assertEqual([after.ok?.installed, after.ok?.up_to_date], [true, true], `installed, got ${JSON.stringify(after)}`);
      const out = execFileSync(shim, ['--version'], { env: profile.env, encoding: 'utf8' });
      assert(/\d+\.\d+\.\d+/.test(out), `the shim ran the program, got ${JSON.stringify(out)}`);
    },
  ],
  [
    'an uncaught error after start-up leaves the window working',
    async () => {
      await web.executeScript("setTimeout(() => { throw new Error('late failure'); }, 0); Promise.reject('late rejection');");
      await web.sleep(200);
      const open = await web.findElement(By.xpath('//button[normalize-space()="New Project"]'));
      await open.click();
      await web.wait(until.elementLocated(By.css('[data-testid="new-project-dialog"]')), 5000, 'no dialog after the errors');
      await web.findElement(By.css('[data-testid="np-name"]')).sendKeys(Key.ESCAPE);
      await waitFor(async () => (await web.findElements(By.css('[data-testid="new-project-dialog"]'))).length === 0, 'the dialog closed');
    },
  ],
  [
    'the sidebar and right-panel handles stop at their limits, and the widths survive a restart',
    async () => {
      await sessionWith([project]);
      await web.executeScript(`localStorage.removeItem('quillory-sidebar-width'); localStorage.removeItem('quillory-right-panel-width');`);
      await web.findElement(By.xpath('//nav[@data-testid="toggle-strip"]/button[normalize-space()="OUTLINE"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="right-resize"]')), 5000, 'no right-panel handle');
      const start = await widths();
      assertEqual([start.sidebar, start.outline], [240, 280], 'default widths');
      // The strip's labels run top to bottom inside their 20 px buttons.
      const labels = await web.executeScript(`return [...document.querySelectorAll('[data-testid="toggle-strip"] button')]
        .map((b) => { const r = b.firstElementChild.getBoundingClientRect(); return { text: b.textContent, tall: r.height > r.width, fits: r.width <= b.offsetWidth }; });`);
      assertEqual(
        labels.map((l) => [l.text, l.tall, l.fits]),
        // The five fixed panels, then the built-in extension panels.
        ['OUTLINE', 'DRAFT', 'SNAPS', 'STATS', 'TEMPLATES', 'AI Talk', 'AI Agent'].map((text) => [text, true, true]),
        'strip labels: text, written top to bottom, within the button',
      );
      const viewport = await web.executeScript('return window.innerWidth');

      // Within the limits the width follows the pointer exactly.
      let x0 = await dragHandle('sidebar-resize', []);
      await dragHandle('sidebar-resize', [x0 + 60]);
      assertEqual((await widths()).sidebar, 300, 'sidebar after +60 px');
      // Far left, then far right: the width stops at 160 and 480 px.
      x0 = await dragHandle('sidebar-resize', [2]);
      assertEqual((await widths()).sidebar, 160, 'sidebar at its minimum');
      await dragHandle('sidebar-resize', [x0 + 200, viewport - 60]);
      assertEqual((await widths()).sidebar, 480, 'sidebar at its maximum');

      // The right panels grow as the pointer moves left.
      x0 = await dragHandle('right-resize', []);
      await dragHandle('right-resize', [x0 - 40]);
      assertEqual((await widths()).outline, 320, 'right panel after -40 px');
      await dragHandle('right-resize', [viewport - 2]);
      assertEqual((await widths()).outline, 180, 'right panel at its minimum');
      await dragHandle('right-resize', [500, 2]);
      const end = await widths();
      assertEqual([end.sidebar, end.outline], [480, 500], 'both at their maximum');
      assertEqual(end.stored, ['480', '500'], 'stored widths');
      await screenshot('appshell-resized.png');

      await closeWindow();
      await sessionWith([project]);
      await web.findElement(By.xpath('//nav[@data-testid="toggle-strip"]/button[normalize-space()="OUTLINE"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="outline"]')), 5000, 'no outline');
      const again = await widths();
      assertEqual([again.sidebar, again.outline], [480, 500], 'widths after a restart');
      // Leave the layout as a fresh profile has it.
      await web.executeScript(`localStorage.removeItem('quillory-sidebar-width'); localStorage.removeItem('quillory-right-panel-width');`);
    },
  ],
  [
    'a view that fails while rendering shows the error view, the window keeps working, and Try Again recovers',
    async () => {
      await sessionWith([project]);
      await openFile('a.md');
      await waitFor(async () => (await editorText()) === original['a.md'], 'a.md in the editor');
      // The editor's view needs the page's intersection observer; take it away so the next
      // editor this pane builds fails while rendering.
      await web.executeScript(`window.__keptObserver = window.IntersectionObserver;
        window.IntersectionObserver = function () { throw new Error('observer refused: ' + '<b>plain</b>'); };`);
      await openFile('b.md');
      const errorText = () => web.executeScript(`return document.querySelector('[data-testid="pane-1"] [data-testid="error-view"]')?.innerText ?? ''`);
      const shown = await waitFor(async () => {
        const text = await errorText();
        return text.includes('Something went wrong') && text;
      }, 'the error view in pane 1');
      for (const part of ['Something went wrong', 'The editor encountered an unexpected error.', 'observer refused: <b>plain</b>', 'Try Again', 'Reload'])
        assert(shown.includes(part), `error view lacks ${JSON.stringify(part)}: ${JSON.stringify(shown)}`);

      // The rest of the window goes on: tabs switch, side panels toggle, the status bar and
      // the title follow the active tab.
      await web.findElement(By.xpath('//nav[@data-testid="toggle-strip"]/button[normalize-space()="OUTLINE"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="outline"]')), 5000, 'the outline did not open');
      await screenshot('appshell-error-view.png');
      await web.findElement(css('[data-testid="tab-a.md"]')).click();
      // Read as text content: the name is an ellipsis box that WebDriver's visible text skips.
      const statusBar = () => web.executeScript(`return document.querySelector('[data-testid="status-bar"]').textContent`);
      await waitFor(async () => (await statusBar()).includes('a.md'), async () => `status bar on a.md, got ${JSON.stringify(await statusBar())}`);
      const title = await invokeInPage(web, 'plugin:window|title', {});
      assertEqual(title, { ok: 'a.md — Saga — Quillory' }, 'window title');
      await web.findElement(css('[data-testid="tab-b.md"]')).click();

      await web.executeScript('window.IntersectionObserver = window.__keptObserver;');
      await web.findElement(By.xpath('//*[@data-testid="error-view"]//button[normalize-space()="Try Again"]')).click();
      await waitFor(async () => (await editorText()) === original['b.md'], 'b.md in the editor after Try Again');
      assertEqual((await web.findElements(css('[data-testid="error-view"]'))).length, 0, 'no error view left');
      const editor = await web.findElement(css('[data-testid="editor-pane-1"]'));
      await editor.click();
      await editor.sendKeys(Key.CONTROL, Key.END);
      await editor.sendKeys('again');
      await waitFor(async () => (await editorText()) === '# b\nagain', 'the editor takes input again');

      // Reload starts the page over: a mark left on this page is gone afterwards.
      await web.executeScript(`window.__beforeReload = true;
        window.IntersectionObserver = function () { throw new Error('refused again'); };`);
      await openFile('a.md');
      await web.wait(until.elementLocated(css('[data-testid="error-view"]')), 5000, 'no error view the second time');
      await web.findElement(By.xpath('//*[@data-testid="error-view"]//button[normalize-space()="Reload"]')).click();
      await waitFor(
        async () => web.executeScript('return window.__beforeReload === undefined && !!document.querySelector("#app")?.childElementCount').catch(() => false),
        'the page reloaded',
      );
    },
  ],
  [
    "the editor's context menu opens at the pointer with the selection's items, and its items act on the text",
    async () => {
      await sessionWith([project]);
      await openFile('d.md');
      await waitFor(async () => (await editorText()) === original['d.md'], 'd.md in the editor');
      const editor = await web.findElement(css('[data-testid="editor-pane-1"]'));
      const items = () => web.executeScript(`return [...document.querySelectorAll('[data-testid="editor-context-menu"] button')].map((b) => b.textContent.trim())`);
      const menuShown = async () => (await web.findElements(css('[data-testid="editor-context-menu"]'))).length === 1;
      const selection = () => web.executeScript('const s = window.__quillory_view.state.selection.main; return [s.from, s.to];');

      // Without a selection: Paste and Select All, at the pointer.
      const box = await editor.getRect();
      const [x, y] = [Math.round(box.x + 200), Math.round(box.y + 20)];
      await rightClick(x, y);
      await waitFor(menuShown, 'the menu opens');
      assertEqual(await items(), ['Paste', 'Select All'], 'items without a selection');
      const at = await web.executeScript(`const r = document.querySelector('[data-testid="editor-context-menu"]').getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top), r.width >= 140];`);
      assertEqual(at, [x, y, true], 'menu position and width');
      await editor.sendKeys(Key.ESCAPE);
      await waitFor(async () => !(await menuShown()), 'Escape closes the menu');

      // Select All from the menu, then the selection items.
      await rightClick(x, y);
      await waitFor(menuShown, 'the menu opens again');
      await web.findElement(By.xpath('//*[@data-testid="editor-context-menu"]//button[normalize-space()="Select All"]')).click();
      await waitFor(async () => !(await menuShown()), 'an item closes the menu');
      assertEqual(await selection(), [0, original['d.md'].length], 'whole text selected');
      await rightClick(x, y);
      await waitFor(menuShown, 'the menu with a selection');
      assertEqual(await items(), ['Cut', 'Copy', 'Copy as Rich Text', 'Copy as Plain Text', 'Paste', 'Select All'], 'items with a selection');
      await web.findElement(By.xpath('//*[@data-testid="editor-context-menu"]//button[normalize-space()="Copy as Rich Text"]')).click();
      await waitFor(
        () => {
          const c = readClipboard(profile, 'text/html', 'UTF8_STRING');
          return c.targets.includes('text/html') && c.UTF8_STRING === original['d.md'];
        },
        () => `the rich copy on the clipboard: ${JSON.stringify(readClipboard(profile, 'text/html', 'UTF8_STRING'))}`,
        10000,
      );

      // Copy through the system clipboard, then Paste at the end of the text.
      const pick = (label) => web.findElement(By.xpath(`//*[@data-testid="editor-context-menu"]//button[normalize-space()="${label}"]`)).click();
      await rightClick(x, y);
      await waitFor(menuShown, 'the menu for Copy');
      await pick('Copy');
      await editor.sendKeys(Key.CONTROL, Key.END);
      await rightClick(x, y);
      await waitFor(menuShown, 'the menu for Paste');
      await pick('Paste');
      await waitFor(async () => (await editorText()) === '# d\n# d\n', async () => `pasted copy, editor has ${JSON.stringify(await editorText())}`);

      // A click elsewhere closes an open menu.
      await rightClick(x, y);
      await waitFor(menuShown, 'the menu opens once more');
      await web.findElement(css('[data-testid="status-bar"]')).click();
      await waitFor(async () => !(await menuShown()), 'a click elsewhere closes the menu');
      assertEqual(await editorText(), '# d\n# d\n', 'text after the paste only');
    },
  ],
  [
    'at 1.2 zoom the context menu still opens under the pointer',
    async () => {
      // Set in a window with nothing unsaved, which then closes as a user closes it.
      await sessionWith([project]);
      await web.executeScript(`localStorage.setItem('quillory-zoom', '1.2'); localStorage.setItem('quillory-zoom-user-set', '1');`);
      await closeWindow();
      await sessionWith([project]);
      try {
        assertEqual(await web.executeScript(`return localStorage.getItem('quillory-zoom')`), '1.2', 'zoom kept over the restart');
        await openFile('a.md');
        await waitFor(async () => (await editorText()) === original['a.md'], 'a.md in the editor');
        const box = await web.findElement(css('[data-testid="editor-pane-1"]')).getRect();
        const [x, y] = [Math.round(box.x + 150), Math.round(box.y + 20)];
        await rightClick(x, y);
        const placed = await waitFor(
          () =>
            web.executeScript(`const m = document.querySelector('[data-testid="editor-context-menu"]');
              if (!m) return null;
              const r = m.getBoundingClientRect();
              return { left: parseFloat(m.style.left), top: parseFloat(m.style.top), seenX: r.left, seenY: r.top };`),
          'the menu opens',
        );
        assert(Math.abs(placed.left - x / 1.2) < 0.01 && Math.abs(placed.top - y / 1.2) < 0.01, `menu set at the pointer / 1.2: ${JSON.stringify(placed)} for ${x},${y}`);
        assert(Math.abs(placed.seenX - x) <= 1 && Math.abs(placed.seenY - y) <= 1, `menu seen at the pointer: ${JSON.stringify(placed)} for ${x},${y}`);
      } finally {
        await web.executeScript(`localStorage.setItem('quillory-zoom', '1');`);
      }
    },
  ],
  [
    'a press on a tab drags the tab to the other pane, not the window; one on an empty part of the top strip or of a drag region drags the window',
    async () => {
      await sessionWith([project]);
      await openFile('a.md');
      await openFile('c.md');
      // b.md into the second pane through the tree's menu; a.md and c.md stay in the first.
      await web.executeScript(
        `const row = document.querySelector('[data-path="' + arguments[0] + '"]');
         const r = row.getBoundingClientRect();
         row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.x + 10, clientY: r.y + 5 }));`,
        join(project, 'b.md'),
      );
      await web.findElement(By.xpath('//*[contains(@class, "context-menu")]//*[normalize-space()="Open in Other Pane"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="pane-2"] [data-testid="tab-b.md"]')), 5000, 'b.md in pane 2');
      await web.findElement(css('[data-testid="pane-1"] [data-testid="tab-a.md"]')).click();
      const tabsOf = (pane) =>
        web.executeScript(`return [...document.querySelectorAll('[data-testid="' + arguments[0] + '"] [role="tab"] .tab-name')].map((t) => t.textContent)`, pane);
      assertEqual([await tabsOf('pane-1'), await tabsOf('pane-2')], [['a.md', 'c.md'], ['b.md']], 'tabs before');

      // The title reaches the display a moment after the window has it.
      const win = await waitFor(
        async () => windowsTitled((await invokeInPage(web, 'plugin:window|title', {})).ok)[0],
        'the window on the display under its title',
        5000,
      );
      // Display point of a page point: the window's place plus the view's place in it,
      // measured once by where the page sees the pointer.
      await web.executeScript(`window.addEventListener('mousemove', (e) => (window.__pointer = [e.clientX, e.clientY]), true);`);
      const p0 = windowPosition(win);
      await pointerMove([p0[0] + 400, p0[1] + 300]);
      await pointerMove([p0[0] + 401, p0[1] + 301]);
      const seen = await waitFor(() => web.executeScript('return window.__pointer'), 'the page to see the pointer', 3000);
      const inset = [401 - seen[0], 301 - seen[1]];
      const onDisplay = ([x, y]) => {
        const at = windowPosition(win);
        return [at[0] + inset[0] + x, at[1] + inset[1] + y];
      };
      const rectOf = (selector) =>
        web.executeScript(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`, selector);

      // The empty end of the first pane's tab bar lies in the top 38 px: the window follows.
      const bar = await rectOf('[data-testid="pane-1"] [data-testid="tab-bar"]');
      assert(bar[1] + bar[3] / 2 < 38, `tab bar in the top strip: ${bar}`);
      const before = windowPosition(win);
      const from = onDisplay([bar[0] + bar[2] - 30, bar[1] + bar[3] / 2]);
      await pointerDrag(from, [from[0] + 60, from[1] + 40]);
      await waitFor(() => windowPosition(win)[0] !== before[0], 'the window moves with the pointer', 3000);
      assertEqual(windowPosition(win), [before[0] + 60, before[1] + 40], 'window after a drag on the empty tab bar');

      // The sidebar's header is a drag region below the top strip: the window comes back.
      const header = await rectOf('[data-testid="sidebar-project-name"]');
      assert(header[1] + header[3] / 2 >= 38, `project name below the top strip: ${header}`);
      const back = onDisplay([header[0] + 5, header[1] + header[3] / 2]);
      await pointerDrag(back, [back[0] - 60, back[1] - 40]);
      await waitFor(() => windowPosition(win)[0] === before[0], 'the window moves back', 3000);
      assertEqual(windowPosition(win), before, 'window after a drag on the project name');

      // A tab pressed and moved onto the other pane's tab bar goes there; the window stays.
      const tab = await rectOf('[data-testid="pane-1"] [data-testid="tab-a.md"]');
      const target = await rectOf('[data-testid="pane-2"] [data-testid="tab-bar"]');
      await pointerDrag(onDisplay([tab[0] + tab[2] / 2, tab[1] + tab[3] / 2]), onDisplay([target[0] + target[2] - 40, target[1] + target[3] / 2]));
      assertEqual(windowPosition(win), before, 'window after a drag on a tab');
      await waitFor(async () => (await tabsOf('pane-2')).includes('a.md'), async () => `a.md in pane 2, panes hold ${JSON.stringify([await tabsOf('pane-1'), await tabsOf('pane-2')])}`, 5000);
      assertEqual([await tabsOf('pane-1'), await tabsOf('pane-2')], [['c.md'], ['b.md', 'a.md']], 'tabs after');
      await screenshot('appshell-tab-moved.png');
      // The real pointer leaves the window, so later steps see no hover of it.
      await pointerMove([1590, 990]);
    },
  ],
  [
    'closing the window with unsaved tabs asks; Cancel keeps the window and both texts',
    async () => {
      await sessionWith([project]);
      await openFile('a.md');
      await openFile('b.md');
      await typeInto('a.md', 'first draft');
      await typeInto('b.md', 'second draft');
      assertEqual(await invokeInPage(web, 'plugin:window|title', {}), { ok: '● b.md — Saga — Quillory' }, 'dirty title');
      await requestClose();
      const dialog = await web.wait(until.elementLocated(css('[data-testid="unsaved-changes-dialog"]')), 5000, 'no question');
      const text = await dialog.getText();
      assert(text.includes('Unsaved Changes'), `title, got ${JSON.stringify(text)}`);
      assert(text.includes('You have unsaved changes in: a.md, b.md'), `names, got ${JSON.stringify(text)}`);
      assert(text.includes('Save before closing?'), `question, got ${JSON.stringify(text)}`);
      await screenshot('appshell-close-question.png');
      await web.findElement(css('[data-testid="unsaved-cancel"]')).click();
      await waitFor(async () => (await web.findElements(css('[data-testid="unsaved-changes-dialog"]'))).length === 0, 'question gone');
      assert(driver.programPids().length > 0, 'the program still runs');
      assertEqual((await web.findElements(css('.dirty-dot'))).length, 2, 'both tabs still dirty');
      assertEqual(await editorText(), '# b\nsecond draft', 'text kept');
      assertEqual([read('a.md'), read('b.md')], [original['a.md'], original['b.md']], 'nothing written');
    },
  ],
  [
    "Don't Save closes the window without writing",
    async () => {
      await requestClose();
      await answer('unsaved-dont-save');
      await programEnds();
      assertEqual([read('a.md'), read('b.md')], [original['a.md'], original['b.md']], 'files untouched');
    },
  ],
  [
    'Save writes the file, then closes the window',
    async () => {
      await sessionWith([project]);
      await openFile('c.md');
      await typeInto('c.md', 'kept words');
      await requestClose();
      await answer('unsaved-save');
      await programEnds();
      assertEqual(read('c.md'), '# c\nkept words', 'saved text');
      assertEqual([read('a.md'), read('b.md')], [original['a.md'], original['b.md']], 'other files untouched');
    },
  ],
  [
    'a window without unsaved work closes at once',
    async () => {
      await sessionWith([project]);
      await openFile('a.md');
      await requestClose();
      await programEnds();
    },
  ],
]);

await web.quit().catch(() => {});
driver.stop();
// The program may still be writing its shader cache while it exits.
try {
  profile.remove();
} catch {
  await new Promise((r) => setTimeout(r, 500));
  profile.remove();
}
process.exit(ok ? 0 : 1);
