// The Markdown editor pane in the real window, on a project folder given on the command
// line and files opened from its tree: typing shows the live preview and reveals marks at
// the cursor, Ctrl+S writes the file, code blocks are highlighted (readably on a dark theme
// too), the find bar wears the theme, 1 MB and 4 MB files open in their modes, a read-only
// file splits into chunks, and after a crash the recovery draft of unsaved text is offered
// again; a slash at the start of a line offers blocks to insert, and a font size chosen in
// the settings dialog reaches the open editor without a reload.
// Run: xvfb-run node tests/e2e/editor.e2e.mjs <binary>.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, invokeInPage, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, Key, until } = webdriver;

const binary = process.argv[2];

const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\n');
writeFileSync(join(project, 'chapter.md'), '');
writeFileSync(join(project, 'draft.md'), 'saved text\n');
writeFileSync(join(project, 'code.md'), 'Code:\n\n```python\ndef f(x):\n    return x\n```\n');
writeFileSync(join(project, 'blocks.md'), 'Intro\n\n');
writeFileSync(join(project, 'look.md'), 'Some words to look at.\n');
writeFileSync(
  join(project, 'code-js.md'),
  'Script:\n\n```javascript\n// a note\nconst answer = { name: "deep", count: 42, ok: true };\nfunction greet(who) {\n  return `hi ${who}` + /x+/.source;\n}\n```\n',
);

function markdownOfSize(bytes) {
  const block = '## A heading\n\nSome **bold** words, a [link](example.org) and `code`.\n\n';
  return block.repeat(Math.ceil(bytes / block.length)).slice(0, bytes);
}
writeFileSync(join(project, 'one-mb.md'), markdownOfSize(1024 * 1024 + 4096));
writeFileSync(join(project, 'four-mb.md'), markdownOfSize(4 * 1024 * 1024));

const driver = await Driver.start(profile, binary);

// A session of the program started with the project folder on its command line, once the
// window shows the project's tree.
async function sessionWithProject() {
  const session = await driver.session([project]);
  await waitFor(
    () => session.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`),
    'the project tree',
    30000,
  );
  return session;
}

let web = await sessionWithProject();

const css = (s) => By.css(s);
const read = (name) => readFileSync(join(project, name), 'utf8');
const invoke = (cmd, args) => invokeInPage(web, cmd, args);

const screenshot = (name) => saveScreenshot(web, name);

const lineTexts = () => web.executeScript(`return [...document.querySelectorAll('.cm-content .cm-line')].map((l) => l.textContent)`);
const count = (selector) => web.executeScript(`return document.querySelectorAll(arguments[0]).length`, selector);
const isDirty = (name) => web.executeScript(`return !!document.querySelector('[data-testid="tab-' + arguments[0] + '"] .dirty-dot')`, name);

// Opens a file of the project from its tree, as the user does, and waits until the pane's
// editor shows all of it.
async function openFromTree(name) {
  const length = readFileSync(join(project, name), 'utf8').length;
  await web.findElement(css(`[data-testid="file-tree"] [data-path="${join(project, name)}"]`)).click();
  await waitFor(
    () =>
      web.executeScript(
        `const [name, length] = arguments;
         const tab = document.querySelector('[data-testid="pane-1"] [data-testid="tab-' + name + '"]');
         const view = window.__quillory_view;
         return !!tab && tab.getAttribute('aria-selected') === 'true' && !!view && view.contentDOM.isConnected && view.state.doc.length === length;`,
        name,
        length,
      ),
    `${name} shown in the editor`,
    30000,
  );
}

// WCAG contrast of two computed "rgb(...)" colours.
function contrast(a, b) {
  const lum = (rgb) => {
    const [r, g, bl] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The window on a built-in theme (null: the default), as the theme setting stores it; the
// window starts again to take it.
async function useTheme(id) {
  await web.executeScript(`arguments[0] === null ? localStorage.removeItem('quillory-theme') : localStorage.setItem('quillory-theme', arguments[0])`, id);
  await web.quit().catch(() => {});
  web = await sessionWithProject();
}

const tests = [
  [
    'typed Markdown renders as a preview, and the cursor line shows its marks dimmed',
    async () => {
      await openFromTree('chapter.md');
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.click();
      await content.sendKeys('## Hello', Key.ENTER, Key.ENTER, 'Some **bold** text', Key.ENTER, Key.ENTER, 'end');
      const preview = ['Hello', '', 'Some bold text', '', 'end'];
      await waitFor(async () => JSON.stringify(await lineTexts()) === JSON.stringify(preview), async () => `preview lines: ${JSON.stringify(await lineTexts())}`);
      assertEqual(await web.executeScript(`return document.querySelector('.cm-quillory-bold')?.textContent`), 'bold', 'bold text');
      assertEqual(await count('.cm-quillory-marker-visible'), 0, 'no marks shown off the cursor line');
      await waitFor(() => isDirty('chapter.md'), 'the tab marked unsaved');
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
    },
  ],
  [
    'Ctrl+S writes the text and leaves the tab clean',
    async () => {
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.sendKeys(Key.CONTROL, 's', Key.NULL);
      await waitFor(() => read('chapter.md') === '## Hello\n\nSome **bold** text\n\nend', () => `file written: ${JSON.stringify(read('chapter.md'))}`);
      await waitFor(async () => !(await web.executeScript(`return !!document.querySelector('[data-testid="pane-1"] .dirty-dot')`)), 'tab clean');
    },
  ],
  [
    'a fenced block is highlighted in the language its info string names',
    async () => {
      await openFromTree('code.md');
      // The grammar arrives with its own chunk; then the block's tokens carry highlight classes.
      await waitFor(
        () => web.executeScript(`return [...document.querySelectorAll('.cm-quillory-codeblock-line span')].some((s) => s.textContent === 'def' && s.className)`),
        async () => `Python keyword highlighted: ${await web.executeScript(`return [...document.querySelectorAll('.cm-line')].map((l) => l.innerHTML).join('\\n')`)}`,
      );
    },
  ],
  [
    'on a dark theme fenced code takes the colours made for a dark ground',
    async () => {
      await useTheme('dark');
      await openFromTree('code-js.md');
      await waitFor(
        () => web.executeScript(`return [...document.querySelectorAll('.cm-quillory-codeblock-line span')].some((s) => s.textContent === 'function' && s.className)`),
        'the JavaScript keyword highlighted',
      );
      // Every coloured token against the block's own ground.
      const seen = await web.executeScript(`
        const out = [];
        for (const line of document.querySelectorAll('.cm-quillory-codeblock-line')) {
          const ground = getComputedStyle(line).backgroundColor;
          for (const span of line.querySelectorAll('span')) {
            if (!span.textContent.trim() || span.closest('.cm-quillory-marker-visible, .cm-quillory-hidden')) continue;
            out.push([span.textContent, getComputedStyle(span).color, ground]);
          }
        }
        return out;`);
      assert(seen.length >= 10, `coloured tokens: ${JSON.stringify(seen)}`);
      const faint = seen.map(([text, fg, bg]) => [text, Math.round(contrast(fg, bg) * 10) / 10]).filter(([, ratio]) => ratio < 2.5);
      await screenshot('editor-dark-code.png');
      assertEqual(faint, [], 'tokens below 2.5:1 against the code block');
      await useTheme(null);
    },
  ],
  [
    'the find bar wears the theme: 13 px text, 6 px gaps, themed fields and buttons, close at the top right',
    async () => {
      await useTheme('dark');
      await openFromTree('code-js.md');
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.click();
      await content.sendKeys(Key.CONTROL, 'f', Key.NULL);
      const field = await web.wait(until.elementLocated(css('.cm-search input[name=search]')), 5000, 'the find bar');
      await field.sendKeys('answer');
      const bar = await web.executeScript(`
        const root = getComputedStyle(document.documentElement);
        const probe = document.createElement('div');
        document.body.append(probe);
        const resolve = (name) => { probe.style.color = root.getPropertyValue(name); return getComputedStyle(probe).color; };
        const vars = { bg: resolve('--quillory-bg'), bg2: resolve('--quillory-bg-secondary'), text: resolve('--quillory-text'), border: resolve('--quillory-border'), accent: resolve('--quillory-accent') };
        probe.remove();
        const panel = document.querySelector('.cm-panels');
        const search = document.querySelector('.cm-search');
        const p = getComputedStyle(panel);
        const controls = [...search.querySelectorAll('input:not([type=checkbox]), button:not([name=close]), label')].map((el) => {
          const c = getComputedStyle(el), r = el.getBoundingClientRect();
          return { what: el.name || el.textContent.trim(), size: c.fontSize, family: c.fontFamily, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
                   bg: c.backgroundColor, border: c.borderTopWidth + ' ' + c.borderTopColor, radius: c.borderTopLeftRadius, field: el.tagName !== 'LABEL',
                   focused: el === document.activeElement };
        });
        const close = search.querySelector('button[name=close]').getBoundingClientRect();
        const box = search.getBoundingClientRect();
        return { vars, panel: { bg: p.backgroundColor, color: p.color, size: p.fontSize, family: p.fontFamily }, controls,
                 close: { right: box.right - close.right, top: close.top - box.top } };`);
      await screenshot('editor-dark-find-bar.png');
      assertEqual([bar.panel.bg, bar.panel.color, bar.panel.size], [bar.vars.bg2, bar.vars.text, '13px'], 'panel ground, text and size');
      const odd = bar.controls.filter((c) => c.size !== '13px' || c.family !== bar.panel.family);
      assertEqual(odd.map((c) => [c.what, c.size]), [], 'controls not in the panel font at 13 px');
      const unthemed = bar.controls.filter((c) => c.field && (c.bg !== bar.vars.bg || c.border !== `1px ${c.focused ? bar.vars.accent : bar.vars.border}` || c.radius !== '4px'));
      assertEqual(unthemed.map((c) => [c.what, c.bg, c.border, c.radius]), [], 'fields and buttons not themed');
      // The focused field shows the accent instead of the border colour.
      assertEqual(bar.controls.filter((c) => c.focused).map((c) => [c.what, c.border]), [['search', `1px ${bar.vars.accent}`]], 'the focused field');
      // Each control and its nearest right-hand neighbour in the same row stand 6 px apart.
      const gaps = [];
      for (const a of bar.controls) {
        const row = bar.controls.filter((b) => b !== a && b.top < a.bottom && a.top < b.bottom && b.left >= a.right - 1);
        const b = row.sort((x, y) => x.left - y.left)[0];
        if (b) gaps.push([a.what, b.what, Math.round(b.left - a.right)]);
      }
      assert(gaps.length >= 3, `controls in rows: ${JSON.stringify(bar.controls)}`);
      assertEqual(gaps.filter(([, , gap]) => gap !== 6), [], 'gaps other than 6 px');
      assert(bar.close.top <= 4 && bar.close.right <= 8, `close button at the top right: ${JSON.stringify(bar.close)}`);
      await content.sendKeys(Key.ESCAPE);
      await useTheme(null);
    },
  ],
  [
    'a 1 MB file opens in large-file mode and a 4 MB file read-only with its banner',
    async () => {
      await openFromTree('one-mb.md');
      await waitFor(async () => (await count('.cm-lineNumbers')) === 1, 'line numbers');
      assertEqual(await count('[class*="cm-quillory-bold"], .cm-quillory-hidden'), 0, 'no preview decorations');
      assertEqual(await count('[data-testid="readonly-banner"]'), 0, 'no read-only banner');
      assertEqual(await web.executeScript(`return window.__quillory_view.contentDOM.contentEditable`), 'true', 'editable');
      await screenshot('editor-large-file.png');

      await openFromTree('four-mb.md');
      const banner = await waitFor(async () => (await web.findElements(css('[data-testid="readonly-banner"]')))[0], 'read-only banner');
      await screenshot('editor-read-only.png');
      const bannerText = await web.executeScript(`return document.querySelector('[data-testid="readonly-banner"]').textContent`);
      assert(bannerText.includes('Read-only — file is 4.0MB. Use "Split into Chunks" to edit in smaller files.'), `banner text: ${bannerText}`);
      assert(await banner.isDisplayed(), 'banner shown');
      assertEqual(await web.executeScript(`return window.__quillory_view.contentDOM.contentEditable`), 'false', 'not editable');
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
  [
    'after a crash, reopening the file offers its recovery draft and Recover puts it back',
    async () => {
      const path = join(project, 'draft.md');
      const note = join(project, '.quillory', 'drafts', 'draft.md.~recovery.draft.md');
      await openFromTree('draft.md');
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.click();
      await content.sendKeys(Key.CONTROL, Key.HOME, Key.NULL);
      await content.sendKeys('unsaved ');
      await waitFor(() => isDirty('draft.md'), 'the tab marked unsaved');
      const typed = await web.executeScript(`return window.__quillory_view.state.doc.toString()`);
      assertEqual(typed, 'unsaved saved text\n', `typed text (lines ${JSON.stringify(await lineTexts())}, tabs ${await web.executeScript("return [...document.querySelectorAll('[role=tab]')].map((t) => t.textContent + ':' + t.getAttribute('aria-selected')).join(' | ')")})`);

      // What the pane's 90-second writer does for a dirty tab: the view's whole text as the
      // draft note of the path with ".~recovery" appended.
      const wrote = await invoke('write_draft_note', { projectDir: project, filePath: path + '.~recovery', content: typed });
      assertEqual(wrote, { ok: null }, 'draft written');
      assertEqual(readFileSync(note, 'utf8'), typed, 'draft note on disk');

      // The crash: nothing gets a chance to save or clean up.
      const pids = driver.programPids();
      assert(pids.length > 0, 'the program runs');
      for (const pid of pids) process.kill(pid, 'SIGKILL');
      await waitFor(() => driver.programPids().length === 0, 'the program gone');
      await web.quit().catch(() => {});
      assertEqual(read('draft.md'), 'saved text\n', 'file untouched by the crash');

      web = await sessionWithProject();
      await openFromTree('draft.md');
      // A fresh window may still be fading its layout in.
      const banner = await waitFor(async () => {
        const found = (await web.findElements(css('[data-testid="recovery-banner"]')))[0];
        return found && (await found.isDisplayed()) ? found : null;
      }, 'recovery banner shown');
      // The driver's visible-text rule leaves out the clipped message span; read its text.
      const bannerText = await web.executeScript(`return arguments[0].textContent`, banner);
      assert(bannerText.includes('Recovery draft found for "draft.md"'), `banner text: ${bannerText}`);
      await screenshot('editor-recovery.png');
      await web.findElement(css('[data-testid="recovery-accept"]')).click();
      await waitFor(
        async () => (await web.executeScript(`return window.__quillory_view.state.doc.toString()`)) === typed,
        async () => `draft text shown: ${JSON.stringify(await web.executeScript(`return window.__quillory_view.state.doc.toString()`))}`,
      );
      await waitFor(() => isDirty('draft.md'), 'recovered text is unsaved');
      assertEqual(await count('[data-testid="recovery-banner"]'), 0, 'banner closed');
      await waitFor(() => !existsSync(note), 'the draft note removed');
      assertEqual(read('draft.md'), 'saved text\n', 'file untouched until saved');
    },
  ],
  [
    'a slash at the start of a line opens the block menu; "tab" and Enter insert a table with the caret in its first cell',
    async () => {
      await openFromTree('blocks.md');
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.click();
      await content.sendKeys(Key.CONTROL, Key.END, Key.NULL);
      await content.sendKeys('/');
      const menuShown = () =>
        web.executeScript(`const m = document.querySelector('.cm-slash-menu'); return !!m && getComputedStyle(m).visibility === 'visible';`);
      await waitFor(menuShown, 'the slash menu shown');
      const labels = () => web.executeScript(`return [...document.querySelectorAll('.cm-slash-menu-label')].map((e) => e.textContent)`);
      assertEqual((await labels()).length, 13, 'all blocks offered');
      // The menu stands just below the slash, inside the window.
      // Read once its short slide-in has ended.
      const place = await web.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const menu = document.querySelector('.cm-slash-menu');
        Promise.all(menu.getAnimations().map((a) => a.finished)).then(() => {
          const v = window.__quillory_view;
          const slash = v.coordsAtPos(v.state.selection.main.head - 1);
          const box = menu.getBoundingClientRect();
          done({ slashBottom: slash.bottom, slashLeft: slash.left, top: box.top, left: box.left, bottom: box.bottom, height: innerHeight });
        });`);
      assert(Math.abs(place.top - (place.slashBottom + 6)) <= 1, `menu below the slash: ${JSON.stringify(place)}`);
      assert(Math.abs(place.left - place.slashLeft) <= 1 && place.bottom <= place.height - 8, `menu placed: ${JSON.stringify(place)}`);

      await content.sendKeys('tab');
      await waitFor(async () => JSON.stringify(await labels()) === '["Table"]', async () => `filtered to Table: ${JSON.stringify(await labels())}`);
      await screenshot('editor-slash-menu.png');
      await content.sendKeys(Key.ENTER);
      const table = '| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n|  |  |  |';
      const state = () =>
        web.executeScript(`const v = window.__quillory_view; return { doc: v.state.doc.toString(), head: v.state.selection.main.head };`);
      await waitFor(async () => (await state()).doc === 'Intro\n\n' + table, async () => `table inserted: ${JSON.stringify(await state())}`);
      assertEqual((await state()).head, 'Intro\n\n'.length + table.indexOf('|  |  |  |') + 2, 'caret in the first body cell');
      assertEqual(await count('.cm-slash-menu'), 0, 'menu closed');
      await content.sendKeys('x');
      await waitFor(async () => (await state()).doc.endsWith('| x |  |  |'), async () => `typed into the cell: ${JSON.stringify(await state())}`);
    },
  ],
  [
    'a font size chosen in the settings dialog reaches the open editor at once, without a new view',
    async () => {
      await openFromTree('look.md');
      const editorFontSize = () => web.executeScript(`return getComputedStyle(window.__quillory_view.dom).fontSize`);
      assertEqual(await editorFontSize(), '16px', 'default size');
      await web.executeScript(`window.__quillory_view.dom.dataset.e2eMark = 'same view'`);
      const content = await web.findElement(css('[data-testid="pane-1"] .cm-content'));
      await content.sendKeys(Key.CONTROL, ',', Key.NULL);
      await web.wait(webdriver.until.elementLocated(css('[data-testid="settings-dialog"]')), 8000, 'the settings dialog did not open');
      const size = await waitFor(async () => (await web.findElements(css('[data-testid="settings-size"]')))[0], 'the size control');
      assertEqual(await size.getAttribute('value'), '16', 'the size shown');
      await web.findElement(css('[data-testid="settings-size"] option[value="20"]')).click();
      await waitFor(async () => (await editorFontSize()) === '20px', async () => `editor font size: ${await editorFontSize()}`);
      await screenshot('editor-settings-font-size.png');
      assertEqual(await web.executeScript(`return window.__quillory_view.dom.dataset.e2eMark`), 'same view', 'the view was not rebuilt');
      assertEqual(
        await web.executeScript(`return JSON.parse(localStorage.getItem('quillory-settings')).fontSize`),
        20,
        'the size stored for the next start',
      );
      await web.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(async () => (await count('[data-testid="settings-dialog"]')) === 0, 'the dialog closed');
    },
  ],
];

const ok = await runTests(tests);
await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
