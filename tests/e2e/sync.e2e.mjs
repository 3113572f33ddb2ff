// The Sync page of the settings in the real window against a real WebDAV server (rclone
// serve webdav on loopback): the address, user and password typed in are saved with the
// password in the keyring, the page shows the mask when it opens again, the connection
// test answers with the stored password behind that mask, and Sync Now shows "Syncing..."
// while it runs, then the last sync, with the files gone both ways.
// Run: xvfb-run node tests/e2e/sync.e2e.mjs <binary>.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createConnection, createServer } from 'node:net';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, clickMenuItem, privateKeyring, runTests, saveScreenshot, waitFor, webdriver } from './harness.mjs';

const { By, Key, until } = webdriver;
const binary = process.argv[2];

const profile = new Profile();
const project = join(profile.root, 'Notebook');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Notebook"\n');
writeFileSync(join(project, 'here.md'), '# Written here\n');
const served = join(profile.root, 'served');
const remote = (name) => join(served, 'quillory', 'Notebook', name);
mkdirSync(join(served, 'quillory', 'Notebook'), { recursive: true });
writeFileSync(remote('there.md'), '# Written there\n');

// ---- rclone serving `served` over WebDAV on a free loopback port

const port = await new Promise((ok) => {
  const s = createServer();
  s.listen(0, '127.0.0.1', () => {
    const { port: p } = s.address();
    s.close(() => ok(p));
  });
});
const rclone = spawn('rclone', ['serve', 'webdav', served, '--addr', `127.0.0.1:${port}`, '--user', 'writer', '--pass', 'open sesame', '--log-level', 'ERROR'], {
  env: profile.env,
  stdio: 'ignore',
});
const accepts = () =>
  new Promise((ok) => {
    const c = createConnection({ host: '127.0.0.1', port }, () => (c.end(), ok(true)));
    c.on('error', () => ok(false));
  });
await waitFor(accepts, 'rclone to listen');
const davUrl = `http://127.0.0.1:${port}/`;

const keyring = await privateKeyring(profile);
const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
const css = (s) => By.css(s);
const text = (id) => web.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
const value = (id) => web.executeScript(`return document.getElementById('${id}')?.value ?? null`);
await waitFor(() => web.executeScript(`return !!document.querySelector('[data-testid="file-tree"] [data-path]')`), 'the project tree', 30000);

async function openSyncPage() {
  // Just after start the page may not listen to the menu yet: an item it missed is chosen again.
  const shown = () => web.executeScript(`return !!document.querySelector('[data-testid="settings-section-sync"]')`);
  for (let i = 0; i < 10 && !(await shown()); i++) {
    assertEqual(await clickMenuItem(web, 'open-settings'), { ok: null }, 'Settings');
    await waitFor(shown, 'the settings', 2000).catch(() => {});
  }
  await web.findElement(css('[data-testid="settings-section-sync"]')).click();
  await web.wait(until.elementLocated(css('#sync-webdav-url')), 10000, 'the sync form');
}

async function closeSettings() {
  await web.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => !(await web.executeScript(`return !!document.getElementById('sync-webdav-url')`)), 'the settings to close');
}

// The project's sync settings as the core wrote them: config.json under a "sync" folder of
// the data root.
function syncConfigFile() {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, entry.name);
      if (entry.isDirectory()) walk(p);
      else if (entry.name === 'config.json' && p.includes('/sync/')) found.push(readFileSync(p, 'utf8'));
    }
  };
  walk(profile.root);
  return found.join('\n');
}

const ok = await runTests([
  [
    'the settings typed in are saved, the password in the keyring and shown masked',
    async () => {
      await openSyncPage();
      await web.findElement(css('#sync-webdav-url')).sendKeys(davUrl, Key.TAB);
      await web.findElement(css('#sync-username')).sendKeys('writer', Key.TAB);
      await web.findElement(css('#sync-password')).sendKeys('open sesame', Key.TAB);
      await web.findElement(css('#sync-enabled')).click();
      await waitFor(() => syncConfigFile().includes(davUrl), 'the sync settings written');
      await waitFor(() => /"enabled"\s*:\s*true/.test(syncConfigFile()), 'sync enabled in the file');
      assert(!syncConfigFile().includes('open sesame'), `no password in the file: ${syncConfigFile()}`);
      const kept = execFileSync('secret-tool', ['lookup', 'section', 'sync', 'field', 'password'], { env: profile.env, encoding: 'utf8' });
      assertEqual(kept, 'open sesame', 'the password in the keyring');
      await closeSettings();

      await openSyncPage();
      await waitFor(async () => (await value('sync-webdav-url')) === davUrl, 'the address read back');
      assertEqual([await value('sync-username'), await value('sync-password')], ['writer', '****'], 'user and masked password');
    },
  ],
  [
    'the connection test uses the stored password behind the mask',
    async () => {
      await web.findElement(css('[data-testid="sync-test"]')).click();
      await waitFor(async () => (await text('sync-test-result')) === 'Connection successful.', async () => `test result: ${await text('sync-test-result')}`);
      // A wrong user name with the same mask fails: the answer comes from the server.
      const user = await web.findElement(css('#sync-username'));
      const retype = (name) => user.sendKeys(Key.END, ...Array(10).fill(Key.BACK_SPACE), name, Key.TAB);
      await retype('reader');
      await web.findElement(css('[data-testid="sync-test"]')).click();
      await waitFor(
        async () => /Connection failed/.test((await text('sync-test-result')) ?? ''),
        async () => `the failed test: ${await text('sync-test-result')} with user ${await value('sync-username')}`,
      );
      await retype('writer');
      await waitFor(() => /"username"\s*:\s*"writer"/.test(syncConfigFile()), 'the user name written back');
    },
  ],
  [
    'Sync Now shows Syncing... while it runs, then the last sync, with the files both ways',
    async () => {
      await web.executeScript(`
        window.__syncLabels = [];
        const button = document.querySelector('[data-testid="sync-now"]');
        new MutationObserver(() => window.__syncLabels.push([button.textContent.trim(), button.disabled]))
          .observe(button, { childList: true, subtree: true, characterData: true, attributes: true });`);
      await web.findElement(css('[data-testid="sync-now"]')).click();
      await waitFor(async () => /^Last sync: /.test((await text('sync-last')) ?? ''), async () => `last sync: ${await text('sync-last')}, errors: ${await text('sync-errors')}`);
      const labels = await web.executeScript('return window.__syncLabels');
      assert(labels.some(([label, disabled]) => label === 'Syncing...' && disabled), `labels seen: ${JSON.stringify(labels)}`);
      assertEqual(await text('sync-now'), 'Sync Now', 'the label after the run');
      assertEqual(await text('sync-errors'), null, 'no errors');
      await saveScreenshot(web, 'sync-page.png');
      assertEqual(readFileSync(remote('here.md'), 'utf8'), '# Written here\n', 'uploaded');
      assertEqual(readFileSync(join(project, 'there.md'), 'utf8'), '# Written there\n', 'downloaded');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
await keyring.stop();
rclone.kill('SIGTERM');
profile.remove();
process.exit(ok ? 0 : 1);
