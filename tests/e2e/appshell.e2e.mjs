// The application shell in the real window: the boot reaches the welcome screen with all
// its phases, the welcome frame offers its actions, and an action whose feature is not
// built yet says so. Run: xvfb-run node tests/e2e/appshell.e2e.mjs <binary>.
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Driver, Profile, assert, assertEqual, runTests } from './harness.mjs';

const require = createRequire(resolve(fileURLToPath(new URL('.', import.meta.url)), '../../ui/package.json'));
const { By, until } = require('selenium-webdriver');

const binary = process.argv[2];
const out = process.env.QUILLORY_E2E_OUT;

const profile = new Profile();
const driver = await Driver.start(profile, binary);
const web = await driver.session();

async function screenshot(name) {
  if (!out) return;
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, name), Buffer.from(await web.takeScreenshot(), 'base64'));
}

async function welcome() {
  return web.wait(until.elementLocated(By.css('[data-testid="welcome-screen"]')), 10000, 'no welcome screen');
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
    'an action whose feature is not built yet says so',
    async () => {
      await welcome();
      const open = await web.findElement(By.xpath('//button[normalize-space()="New Project"]'));
      await open.click();
      const notice = await web.wait(until.elementLocated(By.css('[data-testid="notice"]')), 5000, 'no notice');
      const text = await notice.getText();
      assert(text.includes('is not available yet.'), `notice, got ${JSON.stringify(text)}`);
      assert(await web.findElement(By.css('[data-testid="welcome-screen"]')).isDisplayed(), 'welcome screen stays');
    },
  ],
  [
    'an uncaught error after start-up leaves the window working',
    async () => {
      await web.executeScript("setTimeout(() => { throw new Error('late failure'); }, 0); Promise.reject('late rejection');");
      await web.sleep(200);
      // The notice of the previous case may still stand: dismiss it, then ask again.
      for (const close of await web.findElements(By.css('[data-testid="notice"] button'))) await close.click();
      const open = await web.findElement(By.xpath('//button[normalize-space()="New Project"]'));
      await open.click();
      const notice = await web.wait(until.elementLocated(By.css('[data-testid="notice"]')), 5000, 'no notice');
      const text = await notice.getText();
      assert(text.includes('New Project is not available yet.'), `notice after the errors, got ${JSON.stringify(text)}`);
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
