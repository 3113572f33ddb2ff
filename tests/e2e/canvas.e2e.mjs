// The canvas view in the real window: a card of a .canvas file dragged with the real pointer,
// the tab closed at once and the file read back; a group dragged by its body carries the card
// inside it and leaves the one outside; a file that is not a canvas opens read-only and is
// left as it was.
// Run: xvfb-run node tests/e2e/canvas.e2e.mjs <binary>.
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
  runTests,
  saveScreenshot,
  waitFor,
  webdriver,
  windowPosition,
  windowsTitled,
} from './harness.mjs';

const { By, until } = webdriver;
const css = (s) => By.css(s);

const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\n');
// The old form of a card ("content", no id, position or size) is read and written anew.
writeFileSync(join(project, 'plot.canvas'), JSON.stringify({ nodes: [{ type: 'text', content: 'Opening scene' }], edges: [], extra: 1 }));
writeFileSync(
  join(project, 'acts.canvas'),
  JSON.stringify({
    nodes: [
      { id: 'g', x: 0, y: 0, width: 300, height: 240, type: 'group', label: 'Act I' },
      { id: 'in', x: 40, y: 60, width: 140, height: 80, type: 'text', text: 'inside' },
      { id: 'out', x: 420, y: 60, width: 140, height: 80, type: 'text', text: 'outside' },
    ],
    edges: [],
  }),
);
const BROKEN = '{"nodes": [{"id": "a", ';
writeFileSync(join(project, 'broken.canvas'), BROKEN);

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);

const count = (selector) => web.executeScript(`return document.querySelectorAll(arguments[0]).length`, selector);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function openFromTree(name) {
  await web.findElement(css(`[data-testid="file-tree"] [data-path="${join(project, name)}"]`)).click();
  await waitFor(
    () => web.executeScript(`const tab = document.querySelector('[data-testid="pane-1"] [data-testid="tab-' + arguments[0] + '"]'); return !!tab && tab.getAttribute('aria-selected') === 'true';`, name),
    `${name} shown`,
  );
}

async function closeActiveTab() {
  await clickMenuItem(web, 'close-tab');
  // A change still waiting makes the tab dirty: the close guard asks, and saving keeps it.
  const asked = await waitFor(
    async () => ((await count('[data-testid="unsaved-changes-dialog"]')) > 0 ? 'asked' : (await count('[data-testid="canvas"]')) === 0 ? 'closed' : null),
    'the tab to close',
    5000,
  );
  if (asked === 'asked') await web.findElement(css('[data-testid="unsaved-save"]')).click();
  await waitFor(async () => (await count('[data-testid="canvas"]')) === 0, 'the canvas gone', 5000);
}

// Page coordinates to display coordinates, from where the page sees the real pointer.
let toDisplay = null;
async function onDisplay(point) {
  if (!toDisplay) {
    const win = await waitFor(async () => windowsTitled((await invokeInPage(web, 'plugin:window|title', {})).ok)[0], 'the window on the display', 5000);
    await web.executeScript(`window.addEventListener('mousemove', (e) => (window.__pointer = [e.clientX, e.clientY]), true);`);
    const p0 = windowPosition(win);
    await pointerMove([p0[0] + 400, p0[1] + 300]);
    await pointerMove([p0[0] + 401, p0[1] + 301]);
    const seen = await waitFor(() => web.executeScript('return window.__pointer'), 'the page to see the pointer', 3000);
    toDisplay = ([x, y]) => [p0[0] + 401 - seen[0] + x, p0[1] + 301 - seen[1] + y];
  }
  return toDisplay(point);
}

/** The centre of a node's element (or of a part of it) in page coordinates. */
const centreOf = (selector) =>
  web.executeScript(`const b = document.querySelector(arguments[0]).getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2];`, selector);
const zoom = () => web.executeScript(`return new DOMMatrixReadOnly(getComputedStyle(document.querySelector('.svelte-flow__viewport')).transform).a`);

function readDoc(name, ready) {
  return waitFor(() => {
    try {
      const doc = JSON.parse(readFileSync(join(project, name), 'utf8'));
      return ready(doc) ? doc : null;
    } catch {
      return null;
    }
  }, `the change in ${name}`, 5000);
}

const ok = await runTests([
  [
    'a card dragged with the real pointer is in the file after the tab is closed at once',
    async () => {
      await openFromTree('plot.canvas');
      await web.wait(until.elementLocated(css('[data-testid="canvas-text-node"]')), 10000, 'no card');
      assertEqual(await web.executeScript(`return document.querySelector('[data-testid="canvas-text-node"]').textContent.trim()`), 'Opening scene', 'the card text');
      await pause(600);
      assert(readFileSync(join(project, 'plot.canvas'), 'utf8').includes('"content"'), 'the file is untouched before a change');

      const from = await centreOf('[data-testid="canvas-text-node"]');
      const k = await zoom();
      await pointerDrag(await onDisplay(from), await onDisplay([from[0] + 120, from[1] + 60]), 16);
      await saveScreenshot(web, 'canvas-moved.png');
      await pointerMove([1590, 990]);
      await closeActiveTab();

      const doc = await readDoc('plot.canvas', (d) => d.nodes?.[0]?.x !== 0);
      assertEqual(JSON.stringify(Object.keys(doc)), '["nodes","edges"]', 'the keys written');
      const [card] = doc.nodes;
      assertEqual(JSON.stringify(Object.keys(card)), '["id","x","y","width","height","type","text"]', 'the card keys in order');
      assertEqual(card.text, 'Opening scene', 'the card text');
      // The pointer moved 120 by 60 on screen; the canvas may be zoomed to fit.
      assert(Math.abs(card.x - 120 / k) <= 4 && Math.abs(card.y - 60 / k) <= 4, `the card moved to ${card.x},${card.y} at zoom ${k}`);
      assertEqual([card.width, card.height].join('x'), '220x120', 'the default size');
      assertEqual(readFileSync(join(project, 'plot.canvas'), 'utf8'), JSON.stringify(doc, null, 2), 'indented by two, no final line break');
    },
  ],
  [
    'a group dragged by its body carries the card inside it and leaves the one outside',
    async () => {
      await openFromTree('acts.canvas');
      await web.wait(until.elementLocated(css('[data-testid="canvas-group-node"]')), 10000, 'no group');
      const k = await zoom();
      const body = await web.executeScript(
        `const b = document.querySelector('[data-testid="canvas-group-node"] .body').getBoundingClientRect(); return [b.left + 12, b.bottom - 12];`,
      );
      await pointerDrag(await onDisplay(body), await onDisplay([body[0] + 80, body[1] + 40]), 16);
      await pointerMove([1590, 990]);
      const doc = await readDoc('acts.canvas', (d) => d.nodes?.[0]?.x !== 0);
      const at = Object.fromEntries(doc.nodes.map((n) => [n.id, [n.x, n.y]]));
      const [dx, dy] = at.g;
      assert(Math.abs(dx - 80 / k) <= 4 && Math.abs(dy - 40 / k) <= 4, `the group moved by ${dx},${dy} at zoom ${k}`);
      assertEqual(JSON.stringify(at.in), JSON.stringify([40 + dx, 60 + dy]), 'the card inside moved with it');
      assertEqual(JSON.stringify(at.out), '[420,60]', 'the card outside stayed');
      assertEqual(doc.nodes[0].color, '#ef4444', 'a group without a colour is written red');
      await closeActiveTab();
    },
  ],
  [
    'a file that is not a canvas opens read-only with a notice and stays as it was',
    async () => {
      await openFromTree('broken.canvas');
      await web.wait(until.elementLocated(css('[data-testid="canvas-unreadable"]')), 10000, 'no notice');
      assertEqual(await count('[data-testid="canvas"] button'), 0, 'controls on a read-only canvas');
      await closeActiveTab();
      await pause(600);
      assertEqual(readFileSync(join(project, 'broken.canvas'), 'utf8'), BROKEN, 'the unreadable file');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
