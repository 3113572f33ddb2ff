// The editor's writing aids in the real window: the outline panel lists the open file's
// headings, jumps to one clicked and moves a section dragged with the real pointer; zen
// mode shows the editor alone with a fading word count and gives the same tab back on
// Escape; the Chinese commands convert the selection or the document; pinyin, rich text
// and plain text reach the system clipboard with the flavours another program reads back,
// without the copied HTML ever entering the page; the developer benchmark and the scroll
// test report from the palette.
// Run: xvfb-run node tests/e2e/editor-aids.e2e.mjs <binary>.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Driver,
  Profile,
  assert,
  assertEqual,
  clickMenuItem,
  invokeInPage,
  pointerDrag,
  pointerMove,
  readClipboard,
  runTests,
  saveScreenshot,
  waitFor,
  webdriver,
  windowPosition,
  windowsTitled,
} from './harness.mjs';

const { By, Key, until } = webdriver;
const css = (s) => By.css(s);

const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\n');
const OUTLINED = '# Book\nopening\n## Alpha\nalpha text\n## Beta\nbeta text\n## Gamma\ngamma text\n';
writeFileSync(join(project, 'outlined.md'), OUTLINED);
writeFileSync(join(project, 'chinese.md'), '汉字与简体\n说中文\n');
const COPIED = '# Title\n**bold** and *it* <img src="x" onerror="window.__copiedHtmlRan = 1">\n- item\n';
writeFileSync(join(project, 'copy.md'), COPIED);
writeFileSync(join(project, 'long.md'), Array.from({ length: 6000 }, (_, i) => `line ${i + 1} of a long chapter`).join('\n'));

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);

const shown = (selector) => web.executeScript(`return !!document.querySelector(arguments[0])`, selector);
const docText = () => web.executeScript(`return window.__quillory_view.state.doc.toString()`);
const selection = () => web.executeScript(`const s = window.__quillory_view.state.selection.main; return [s.from, s.to]`);
const select = (from, to) => web.executeScript(`window.__quillory_view.dispatch({ selection: { anchor: arguments[0], head: arguments[1] } }); window.__quillory_view.focus();`, from, to);

const clipboard = (...targets) => readClipboard(profile, ...targets);

async function openFromTree(name) {
  const length = readFileSync(join(project, name), 'utf8').length;
  await web.findElement(css(`[data-testid="file-tree"] [data-path="${join(project, name)}"]`)).click();
  await waitFor(
    () =>
      web.executeScript(
        `const view = window.__quillory_view;
         const tab = document.querySelector('[data-testid="pane-1"] [data-testid="tab-' + arguments[0] + '"]');
         return !!tab && tab.getAttribute('aria-selected') === 'true' && !!view && view.contentDOM.isConnected && view.state.doc.length === arguments[1];`,
        name,
        length,
      ),
    `${name} in the editor`,
  );
}

async function runFromPalette(query) {
  let a = web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('p').keyUp(Key.SHIFT).keyUp(Key.CONTROL);
  await a.perform();
  const input = await web.wait(until.elementLocated(css('[data-testid="palette-input"]')), 5000, 'no palette');
  await input.sendKeys(query);
  await waitFor(async () => (await web.findElements(css('.palette-item'))).length === 1, `one palette row for "${query}"`);
  await input.sendKeys(Key.ENTER);
}

async function alertText(ms) {
  const alert = await waitFor(() => web.switchTo().alert().catch(() => null), 'the report alert', ms);
  const text = await alert.getText();
  await alert.accept();
  return text;
}

const ok = await runTests([
  [
    'the outline lists the headings, jumps to one clicked and moves a section dragged onto another',
    async () => {
      await openFromTree('outlined.md');
      await clickMenuItem(web, 'toggle-outline');
      await web.wait(until.elementLocated(css('[data-testid="outline-panel"]')), 5000, 'no outline panel');
      const items = () => web.executeScript(`return [...document.querySelectorAll('.outline-item')].map((b) => [b.textContent, b.style.paddingLeft])`);
      // The parser goes on after the load; the list follows it within a count.
      const all = JSON.stringify([['Book', '8px'], ['Alpha', '24px'], ['Beta', '24px'], ['Gamma', '24px']]);
      await waitFor(async () => JSON.stringify(await items()) === all, async () => `outline items ${JSON.stringify(await items())}`, 5000);

      await web.findElement(By.xpath('//button[contains(@class, "outline-item") and text()="Gamma"]')).click();
      const gamma = OUTLINED.indexOf('## Gamma');
      await waitFor(async () => (await selection())[0] === gamma, 'the caret at Gamma');
      assert(await web.executeScript(`return window.__quillory_view.hasFocus`), 'the editor has the focus');

      // The real pointer drags Beta onto Alpha: their sections swap.
      const win = await waitFor(async () => windowsTitled((await invokeInPage(web, 'plugin:window|title', {})).ok)[0], 'the window on the display', 5000);
      await web.executeScript(`window.addEventListener('mousemove', (e) => (window.__pointer = [e.clientX, e.clientY]), true);`);
      const p0 = windowPosition(win);
      await pointerMove([p0[0] + 400, p0[1] + 300]);
      await pointerMove([p0[0] + 401, p0[1] + 301]);
      const seen = await waitFor(() => web.executeScript('return window.__pointer'), 'the page to see the pointer', 3000);
      const onDisplay = ([x, y]) => [p0[0] + 401 - seen[0] + x, p0[1] + 301 - seen[1] + y];
      const centre = (text) =>
        web.executeScript(
          `const b = [...document.querySelectorAll('.outline-item')].find((b) => b.textContent === arguments[0]).getBoundingClientRect();
           return [b.left + 20, b.top + b.height / 2];`,
          text,
        );
      await pointerDrag(onDisplay(await centre('Beta')), onDisplay(await centre('Alpha')));
      const moved = '# Book\nopening\n## Beta\nbeta text\n## Alpha\nalpha text\n## Gamma\ngamma text\n';
      await waitFor(async () => (await docText()) === moved, async () => `Beta before Alpha, text ${JSON.stringify(await docText())}`, 5000);
      await waitFor(async () => JSON.stringify((await items()).map(([t]) => t)) === '["Book","Beta","Alpha","Gamma"]', 'the outline follows the move');
      await saveScreenshot(web, 'editor-aids-outline.png');
      await pointerMove([1590, 990]);
      await clickMenuItem(web, 'toggle-outline');
      await waitFor(async () => !(await shown('[data-testid="outline-panel"]')), 'the outline closed');
    },
  ],
  [
    'zen mode shows the editor alone with a fading word count and gives back the same tab, caret and history on Escape',
    async () => {
      await openFromTree('chinese.md');
      await select(3, 3);
      await clickMenuItem(web, 'toggle-zen');
      await web.wait(until.elementLocated(css('[data-testid="zen-mode"] .cm-content')), 5000, 'no editor in zen mode');
      assert(!(await shown('[data-testid="working-layout"]')), 'the layout gave way');
      assert(await shown('.cm-quillory-zen-dim'), 'the other lines are dimmed');
      const hud = () => web.executeScript(`return document.querySelector('.zen-hud')?.textContent ?? null`);
      assertEqual(await hud(), '8 words', 'word display');
      await web.findElement(css('[data-testid="zen-mode"] .cm-content')).sendKeys('们');
      await saveScreenshot(web, 'editor-aids-zen.png');
      await waitFor(async () => (await hud()) === null, 'the word display fades', 6000);
      await web.actions().move({ origin: web.findElement(css('[data-testid="zen-mode"]')), x: 10, y: 10 }).perform();
      await waitFor(async () => (await hud()) !== null, 'the word display comes back with the pointer', 3000);

      await web.findElement(css('[data-testid="zen-mode"] .cm-content')).sendKeys(Key.ESCAPE);
      await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 5000, 'the layout is back');
      assert(!(await shown('[data-testid="zen-mode"]')), 'the overlay is gone');
      assertEqual(await docText(), '汉字与们简体\n说中文\n', 'the zen edit is in the tab');
      assertEqual(await selection(), [4, 4], 'caret after the typed character');
      await web.findElement(css('[data-testid="pane-1"] .cm-content')).sendKeys(Key.CONTROL, 'z', Key.NULL);
      await waitFor(async () => (await docText()) === '汉字与简体\n说中文\n', 'undo reaches the edit made in zen mode');
    },
  ],
  [
    'the Chinese commands convert the selection or the whole document, and pinyin reaches the clipboard',
    async () => {
      await openFromTree('chinese.md');
      await select(0, 2);
      await clickMenuItem(web, 'chinese-s2t');
      await waitFor(async () => (await docText()) === '漢字与简体\n说中文\n', 'the selection converted', 20000);
      assertEqual(await selection(), [0, 2], 'the result stays selected');
      await select(4, 4);
      await clickMenuItem(web, 'chinese-s2t');
      await waitFor(async () => (await docText()) === '漢字與簡體\n說中文\n', 'the whole document converted');
      await clickMenuItem(web, 'chinese-t2s');
      await waitFor(async () => (await docText()) === '汉字与简体\n说中文\n', 'converted back');

      // An empty selection copies nothing; a selection its pinyin with tone marks.
      await select(7, 7);
      await runFromPalette('pinyin');
      await new Promise((r) => setTimeout(r, 500));
      assertEqual(clipboard('UTF8_STRING').UTF8_STRING ?? null, null, 'clipboard after pinyin of nothing');
      await select(7, 9);
      await runFromPalette('pinyin');
      await waitFor(() => clipboard('UTF8_STRING').UTF8_STRING === 'zhōng wén', () => `pinyin on the clipboard: ${JSON.stringify(clipboard('UTF8_STRING'))}`, 15000);
      assertEqual(await docText(), '汉字与简体\n说中文\n', 'the document is unchanged by pinyin');
    },
  ],
  [
    'copy as rich text offers HTML and the Markdown source to other programs, copy as plain text the plain form, and neither touches the page',
    async () => {
      await openFromTree('copy.md');
      const imagesBefore = await web.executeScript(`return document.images.length`);
      await select(0, 0);
      await clickMenuItem(web, 'copy-rich-text');
      const rich = await waitFor(
        () => {
          const c = clipboard('text/html', 'UTF8_STRING');
          return c.targets.includes('text/html') ? c : null;
        },
        'rich text on the clipboard',
        15000,
      );
      assertEqual(rich.UTF8_STRING, COPIED, 'the plain flavour is the Markdown source');
      for (const part of ['Title</h1>', 'bold</strong>', 'it</em>', 'item</li>']) assert(rich['text/html'].includes(part), `HTML holds ${part}: ${rich['text/html']}`);
      assert(!rich['text/html'].includes('onerror'), `the page's clipboard drops script handlers: ${rich['text/html']}`);
      await new Promise((r) => setTimeout(r, 500));
      assertEqual(await web.executeScript(`return window.__copiedHtmlRan ?? null`), null, 'no handler of the copied HTML ran');
      assertEqual(await web.executeScript(`return document.images.length`), imagesBefore, 'no image of the copied HTML in the page');

      await select(8, COPIED.indexOf('<img') - 1);
      await clickMenuItem(web, 'copy-plain-text');
      await waitFor(() => clipboard('UTF8_STRING').UTF8_STRING === 'bold and it', () => `plain text on the clipboard: ${JSON.stringify(clipboard('UTF8_STRING'))}`, 15000);
      assert(!clipboard().targets.includes('text/html'), 'plain text offers no HTML');
    },
  ],
  [
    'the benchmark and the scroll test report from the palette',
    async () => {
      await runFromPalette('Run Performance Benchmark');
      const report = await alertText(120000);
      console.log(report.replace(/^/gm, '    '));
      const lines = report.split('\n');
      assertEqual(lines.slice(0, 2), ['=== Quillory Benchmark: 150000 lines ===', ''], 'report head');
      assert(/^Doc generation: \d+\.\dms \(\d+\.\d MB\)$/.test(lines[2]), lines[2]);
      assert(lines.some((l) => /^Typing \(20 chars\): avg=\d+\.\dms, p95=\d+\.\dms, max=\d+\.\dms$/.test(l)), 'typing line');
      assert(/^Typing p95: \d+\.\dms (✓|✗ SLOW)$/.test(lines.at(-1)), lines.at(-1));
      assertEqual(await web.executeScript(`return document.querySelectorAll('.cm-editor').length`), 1, 'the benchmark view is gone');

      await openFromTree('long.md');
      await runFromPalette('Scroll+Edit');
      const result = await alertText(60000);
      assert(result.startsWith('=== Scroll + Edit Test: 6000 lines ===\nResults: 11 passed, 0 failed'), result);
      assert(result.endsWith('ALL TESTS PASSED'), result);
      const saved = readFileSync(join(project, 'long.md'), 'utf8');
      for (const m of ['A', 'B', 'C', 'D', 'E']) assert(saved.includes(`___TEST_${m}___`), `marker ${m} saved`);
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
