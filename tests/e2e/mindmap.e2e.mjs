// The mind-map overlay in the real window: Ctrl+Shift+M on the display draws the open
// document with markmap, Ctrl+1 folds it below level 1, and Escape closes it.
// Run: xvfb-run node tests/e2e/mindmap.e2e.mjs <binary>.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assertEqual, pressOnDisplay, runTests, saveScreenshot, waitFor } from './harness.mjs';

const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Book"\n');
writeFileSync(join(project, 'plot.md'), '# Plot\n## Act one\n### Meeting\n### Quarrel\n## Act two\n- chase\n- ending\n');

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);

// Markmap draws the nodes in its own order; compared as sets.
const labels = () => web.executeScript(`return [...document.querySelectorAll('[data-testid="mindmap-main"] g.markmap-node foreignObject')].map((f) => f.textContent.trim()).sort()`);

const ok = await runTests([
  [
    'Ctrl+Shift+M shows the document as a mind map, Ctrl+1 folds it, Escape closes it',
    async () => {
      await web.findElement({ css: `[data-testid="file-tree"] [data-path="${join(project, 'plot.md')}"]` }).click();
      await waitFor(() => web.executeScript(`return !!window.__quillory_view && window.__quillory_view.state.doc.length > 0`), 'plot.md in the editor');
      await pressOnDisplay(driver, 'ctrl+shift+m');
      const all = JSON.stringify(['Plot', 'Act one', 'Meeting', 'Quarrel', 'Act two', 'chase', 'ending'].sort());
      await waitFor(async () => JSON.stringify(await labels()) === all, async () => `every node drawn, saw ${JSON.stringify(await labels())}`, 10000);
      await saveScreenshot(web, 'mindmap.png');
      await pressOnDisplay(driver, 'ctrl+1');
      await waitFor(async () => JSON.stringify(await labels()) === JSON.stringify(['Plot', 'Act one', 'Act two'].sort()), async () => `folded below level 1, saw ${JSON.stringify(await labels())}`, 5000);
      assertEqual(await web.executeScript(`return document.querySelector('[data-testid="mindmap-level-1"]').classList.contains('active')`), true, 'the 1 button highlighted');
      await pressOnDisplay(driver, 'Escape');
      await waitFor(async () => !(await web.executeScript(`return !!document.querySelector('[data-testid="mindmap-overlay"]')`)), 'the overlay closed', 5000);
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
