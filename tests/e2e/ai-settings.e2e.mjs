// The AI chat settings in the real window with a real credential store (gnome-keyring on
// a private session bus): a profile added with an API key lands in the keyring and in no
// file the program writes, and after a restart the key is read back into the masked field.
// Run: xvfb-run node tests/e2e/ai-settings.e2e.mjs <binary>.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, clickMenuItem, runTests, waitFor, webdriver } from './harness.mjs';

const binary = process.argv[2];
const profile = new Profile();
const { By } = webdriver;
const css = (s) => By.css(s);

const KEY = 'sk-e2e-Zq81vTTmXw3';
const PROFILE_LABEL = 'E2E loopback profile';
const dataRoot = join(profile.home, '.quillory');
const keyringDir = join(profile.root, 'data', 'keyrings');

for (const tool of ['/usr/bin/dbus-daemon', '/usr/bin/gnome-keyring-daemon', '/usr/bin/secret-tool'])
  if (!existsSync(tool)) {
    console.log(`${tool} is missing (scripts/deps.sh installs it)`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }

// A session bus of our own, without service activation, so nothing else starts on it.
const runDir = join(profile.root, 'run');
mkdirSync(runDir, { recursive: true, mode: 0o700 });
const busConfig = join(profile.root, 'bus.conf');
writeFileSync(
  busConfig,
  `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${runDir}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
);
const [busAddress, busPid] = execFileSync('/usr/bin/dbus-daemon', [`--config-file=${busConfig}`, '--fork', '--print-address=1', '--print-pid=1'], {
  encoding: 'utf8',
})
  .trim()
  .split('\n');
Object.assign(profile.env, { DBUS_SESSION_BUS_ADDRESS: busAddress, XDG_RUNTIME_DIR: runDir });
const keyring = spawnSync('/usr/bin/gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
  input: 'pw',
  env: profile.env,
  encoding: 'utf8',
});
assertEqual(keyring.status, 0, `gnome-keyring-daemon: ${keyring.stderr}`);

const keyringLookup = (id) => {
  const r = spawnSync(
    '/usr/bin/secret-tool',
    ['lookup', 'data_root', dataRoot, 'section', 'ai_profiles', 'record_id', id, 'occurrence', '0', 'field', 'apiKey'],
    { env: profile.env, encoding: 'utf8' },
  );
  return r.status === 0 ? r.stdout : null;
};

// Every file under the profile's folders, except the keyring's own encrypted store.
function filesUnder(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (path === keyringDir) continue;
    let st;
    try {
      st = statSync(path);
    } catch {
      continue;
    }
    if (st.isDirectory()) filesUnder(path, out);
    else if (st.isFile()) out.push(path);
  }
  return out;
}
// Web storage may keep its text as UTF-16, so both encodings are looked for.
const filesHolding = (text) =>
  filesUnder(profile.root).filter((f) => {
    const bytes = readFileSync(f);
    return bytes.includes(Buffer.from(text, 'utf8')) || bytes.includes(Buffer.from(text, 'utf16le'));
  });

const driver = await Driver.start(profile, binary);
let web = await driver.session();

const shown = async (id) => (await web.findElements(css(`[data-testid="${id}"]`))).length > 0;
async function openAiTalkSettings() {
  // The window may take the menu's command only once its front end has finished starting.
  await waitFor(async () => {
    if (await shown('settings-dialog')) return true;
    assertEqual(await clickMenuItem(web, 'open-settings'), { ok: null }, 'Settings clicked');
    await new Promise((r) => setTimeout(r, 500));
    return shown('settings-dialog');
  }, 'the settings dialog', 30000);
  await web.findElement(css('[data-testid="settings-section-plugin:ai-talk"]')).click();
  await web.wait(webdriver.until.elementLocated(css('[data-testid="ai-api-key"]')), 20000, 'the form did not load');
}
const field = (id) => web.findElement(css(`[data-testid="${id}"]`));
const fieldValue = (id) => web.executeScript(`return document.querySelector('[data-testid="${id}"]').value`);

let profileId;

const ok = await runTests([
  [
    'a profile added with a key keeps the key in the keyring and out of every file',
    async () => {
      await openAiTalkSettings();
      await field('ai-base-url').clear();
      await field('ai-base-url').sendKeys('http://127.0.0.1:9/v1');
      await field('ai-profile-save-as').click();
      await waitFor(() => shown('ai-profile-name'), 'the new profile is active and named');
      profileId = await fieldValue('ai-profile-select');
      assert(/^custom-/.test(profileId), `a custom profile id: ${profileId}`);
      const name = await field('ai-profile-name');
      await name.clear();
      await name.sendKeys(PROFILE_LABEL);
      await field('ai-api-key').sendKeys(KEY);
      await waitFor(() => keyringLookup(profileId) === KEY, 'the key in the keyring');
      assertEqual(keyringLookup('openai'), null, 'the built-in profile got no key');

      await field('ai-api-key').sendKeys(webdriver.Key.ESCAPE);
      await waitFor(async () => !(await shown('settings-dialog')), 'the dialog closed');
      await web.quit();
      await waitFor(() => driver.programPids().length === 0, 'the program ended', 20000);

      // The profile reached the program's files, the key did not.
      assert(filesHolding(PROFILE_LABEL).length > 0, 'the profile is stored somewhere under the profile folders');
      assertEqual(filesHolding(KEY), [], 'files holding the key');
      assertEqual(filesHolding(KEY.slice(3)), [], 'files holding part of the key');
    },
  ],
  [
    'after a restart the key is read back into the masked field',
    async () => {
      web = await driver.session();
      await openAiTalkSettings();
      assertEqual(await fieldValue('ai-profile-select'), profileId, 'the active profile');
      assertEqual(await fieldValue('ai-profile-name'), PROFILE_LABEL, 'its name');
      const key = await field('ai-api-key');
      assertEqual(await key.getAttribute('type'), 'password', 'the key field masks');
      await waitFor(async () => (await fieldValue('ai-api-key')) === KEY, 'the key read back');
      assertEqual(await fieldValue('ai-base-url'), 'http://127.0.0.1:9/v1', 'the base URL');

      // Deleting the profile removes its key from the keyring.
      await field('ai-profile-delete').click();
      await waitFor(() => keyringLookup(profileId) === null, 'the key gone with its profile');
      assertEqual(await fieldValue('ai-profile-select'), 'openai', 'the first profile is active again');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
try {
  process.kill(Number(busPid), 'SIGTERM');
} catch {}
profile.remove();
process.exit(ok ? 0 : 1);
