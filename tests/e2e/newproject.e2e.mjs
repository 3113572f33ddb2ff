// New projects in the real window: the welcome screen's New Project opens the dialog in the
// user's documents folder, a novel is created from it, the window opens the new project and
// the tree shows its chapters; a second creation under the same name keeps the error in view.
// Run: xvfb-run node tests/e2e/newproject.e2e.mjs <binary>.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, waitFor, webdriver, saveScreenshot } from './harness.mjs';

const { By, Key, until } = webdriver;
const css = (s) => By.css(s);

const binary = process.argv[2];
const profile = new Profile();
// The desktop's own name for the documents folder.
const documents = join(profile.home, 'Schriften');
mkdirSync(documents, { recursive: true });
mkdirSync(profile.env.XDG_CONFIG_HOME, { recursive: true });
writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Schriften"\n');

const driver = await Driver.start(profile, binary);
const web = await driver.session([]);

/** Replaces a field's text as typing does. */
async function retype(field, text) {
  await field.sendKeys(Key.END, ...Array(20).fill(Key.BACK_SPACE), text);
}

async function dialogShown() {
  await web.wait(until.elementLocated(css('[data-testid="np-template-novel"]')), 5000, 'no template cards');
  const location = await web.findElement(css('[data-testid="np-location"]'));
  await waitFor(async () => (await location.getAttribute('value')) === documents, async () => `location ${await location.getAttribute('value')}`);
}

const tests = [
  [
    'a novel made from the dialog opens with its chapters in the tree',
    async () => {
      await web.wait(until.elementLocated(css('[data-testid="welcome-screen"]')), 10000, 'no welcome screen');
      await web.findElement(By.xpath('//button[normalize-space()="New Project"]')).click();
      await dialogShown();
      await web.findElement(css('[data-testid="np-category-fiction"]')).click();
      await web.findElement(css('[data-testid="np-template-novel"]')).click();
      const name = await web.findElement(css('[data-testid="np-name"]'));
      await retype(name, '  Saga  ');
      await saveScreenshot(web, 'newproject-dialog.png');
      await name.sendKeys(Key.CONTROL, Key.ENTER, Key.NULL);
      const project = join(documents, 'Saga');
      await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 10000, 'the new project did not open');
      for (const file of ['Chapter 1.md', 'Chapter 2.md', 'Chapter 3.md'])
        await web.wait(until.elementLocated(css(`[data-path="${join(project, file)}"]`)), 5000, `no row for ${file}`);
      assertEqual(readFileSync(join(project, 'Chapter 1.md'), 'utf8'), '# Saga\n\n', 'first chapter');
      assert(readFileSync(join(project, '.quillory', 'project.toml'), 'utf8').startsWith('[project]\nname = "Saga"\ntype = "novel"\n'), 'project.toml');
      await saveScreenshot(web, 'newproject-opened.png');
    },
  ],
  [
    'from the palette, the same name again keeps the dialog open with the error',
    async () => {
      await web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('p').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      const input = await web.wait(until.elementLocated(css('[data-testid="palette-input"]')), 5000, 'no palette');
      await input.sendKeys('New Project from Template', Key.ENTER);
      await dialogShown();
      await web.findElement(css('[data-testid="np-template-novel"]')).click();
      const name = await web.findElement(css('[data-testid="np-name"]'));
      await retype(name, 'Saga');
      await web.findElement(css('[data-testid="np-create"]')).click();
      const error = await web.wait(until.elementLocated(css('[data-testid="np-error"]')), 5000, 'no error line');
      assertEqual(await error.getText(), `Invalid input: Directory already exists: ${join(documents, 'Saga')}`, 'error text');
      assert(existsSync(join(documents, 'Saga', 'Chapter 1.md')), 'the first project untouched');
    },
  ],
];

const ok = await runTests(tests);
await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
