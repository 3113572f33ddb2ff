// The end-to-end harness: a WebKitWebDriver on a free loopback port, sessions that
// start our binary with "--automation" in a home of their own, and a small runner that
// prints each result and a summary line.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const require = createRequire(resolve(here, '../../ui/package.json'));
// The WebDriver client, installed with the front end's packages.
export const webdriver = require('selenium-webdriver');
const { Builder } = webdriver;

function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

async function waitForDriver(url, deadlineMs) {
  const end = Date.now() + deadlineMs;
  while (Date.now() < end) {
    try {
      const r = await fetch(`${url}/status`);
      if (r.ok) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('WebKitWebDriver did not start');
}

// One user: a temporary home and data folders; the driver and every program it starts
// see only these.
export class Profile {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), 'quillory-e2e-'));
    this.home = join(this.root, 'home');
    this.env = {
      ...process.env,
      HOME: this.home,
      XDG_DATA_HOME: join(this.root, 'data'),
      XDG_CACHE_HOME: join(this.root, 'cache'),
      XDG_CONFIG_HOME: join(this.root, 'config'),
      NO_COLOR: '1',
    };
  }
  remove() {
    // A helper process of the last run may still be finishing its writes; a folder left
    // in the temporary area is no test failure.
    try {
      rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (e) {
      console.log(`note: could not remove ${this.root}: ${e.code ?? e}`);
    }
  }
}

export class Driver {
  static async start(profile, binary) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: profile.env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const d = new Driver(proc, `http://127.0.0.1:${port}`, binary);
    await waitForDriver(d.url, 10000);
    return d;
  }
  constructor(proc, url, binary) {
    this.proc = proc;
    this.url = url;
    this.binary = binary;
  }
  // Our program's processes started by the driver, zombies left out.
  programPids() {
    const pids = [];
    for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        if (Number(fields[1]) === this.proc.pid && fields[0] !== 'Z') pids.push(Number(pid));
      } catch {}
    }
    return pids;
  }
  // Starts the program with `args` after its own flag and waits for its front end to be
  // mounted. The program of a session just quit may still be ending; a launch beside it
  // would be a second instance.
  // `capabilities` adds to the session's own (for example acceptInsecureCerts, for a test's
  // loopback HTTPS server with a certificate of its own making).
  async session(args = [], capabilities = {}) {
    await waitFor(() => this.programPids().length === 0, 'the program of the last session to end', 20000);
    let timer;
    const web = await Promise.race([
      new Builder()
        .usingServer(this.url)
        .withCapabilities({
          browserName: 'Quillory',
          'webkitgtk:browserOptions': { binary: this.binary, args: ['--automation', ...args] },
          ...capabilities,
        })
        .build(),
      new Promise((_, fail) => {
        timer = setTimeout(() => fail(new Error('the program did not start a driver session within 60 s')), 60000);
      }),
    ]).finally(() => clearTimeout(timer));
    await web.manage().setTimeouts({ script: 10000 });
    await web.wait(
      async () => web.executeScript('return !!document.querySelector("#app") && document.querySelector("#app").childElementCount > 0'),
      10000,
      'the front end did not mount',
    );
    return web;
  }
  // Resolves once the driver has exited.
  stop() {
    if (this.proc.exitCode !== null) return Promise.resolve();
    const exited = new Promise((ok) => this.proc.once('exit', ok));
    this.proc.kill('SIGTERM');
    return exited;
  }
}

const testTimeoutMs = 120000;

export async function runTests(tests) {
  let passed = 0;
  let failed = 0;
  for (const [name, fn] of tests) {
    const started = Date.now();
    let timer;
    try {
      // A hung step fails its own test with a message instead of the whole file's timeout.
      await Promise.race([
        fn(),
        new Promise((_, fail) => {
          timer = setTimeout(() => fail(new Error(`no result within ${testTimeoutMs / 1000} s`)), testTimeoutMs);
        }),
      ]).finally(() => clearTimeout(timer));
      passed++;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}\n     ${String(e && e.stack ? e.stack : e).split('\n').join('\n     ')}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// Polls `probe` every 100 ms until it answers something truthy. Generous by default: a
// loaded machine can take seconds to save a file and report a change.
export async function waitFor(probe, what, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out: ${typeof what === 'function' ? await what() : what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Calls a command through the page's own channel, as the front end's bindings do;
// answers the reply envelope ({ok} or {err}), which the channel hands over as JSON text.
export function invokeInPage(web, cmd, args) {
  return web.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     window.webkit.messageHandlers.quillory
       .postMessage({ cmd, args, key: window.__QUILLORY_INVOKE_KEY__ })
       .then((v) => done(JSON.parse(v)), (e) => done({ err: String(e) }));`,
    cmd,
    args,
  );
}

// The text of the editor line holding the caret, or null.
export function caretLine(web) {
  return web.executeScript(`
    const sel = window.getSelection();
    const node = sel && sel.focusNode;
    const el = node && (node.nodeType === 1 ? node : node.parentElement);
    const line = el && el.closest('.cm-line');
    return line ? line.textContent : null;`);
}

// Saves what the window shows under the run's output folder, when there is one.
export async function saveScreenshot(web, name) {
  const out = process.env.QUILLORY_E2E_OUT;
  if (!out) return;
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, name), Buffer.from(await web.takeScreenshot(), 'base64'));
}

// The program's native message boxes are GTK windows beside the web view, out of the
// driver's reach: xdotool finds them on the test display and answers with keys.
function xdotool(...args) {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

// Ids of the visible windows on the display whose title is `title` exactly.
export function windowsTitled(title) {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return xdotool('search', '--onlyvisible', '--name', `^${escaped}$`).split('\n').filter(Boolean);
}

// Waits for a message box (titled "Quillory" unless it has a title of its own) that is
// none of the windows in `known`, and answers it: "Escape" cancels, "alt+o" is OK.
export async function answerMessageBox(keys, { title = 'Quillory', known = [] } = {}) {
  const box = await waitFor(() => windowsTitled(title).find((id) => !known.includes(id)), `a message box titled ${title}`);
  xdotool('windowfocus', '--sync', box);
  xdotool('key', '--clearmodifiers', keys);
  await waitFor(() => !windowsTitled(title).includes(box), 'the message box to close', 5000);
}

// What another program reads from the system clipboard of the test display: the targets on
// offer and the text of each named one (null when it is not offered). Debian's own Python
// has the GTK bindings.
export function readClipboard(profile, ...targets) {
  const out = execFileSync('/usr/bin/python3', [join(here, 'clipboard.py'), ...targets], { encoding: 'utf8', env: profile.env, timeout: 10000 });
  return JSON.parse(out);
}

// A Secret Service of the profile's own, for the credential store: a private session bus
// without service activation (so nothing else starts on it) and gnome-keyring on it,
// unlocked. The profile's programs see that bus; `stop` ends both.
export async function privateKeyring(profile) {
  const bus = spawn('/usr/bin/dbus-daemon', [`--config-file=${join(here, '../../core/tests/fixtures/dbus/session.conf')}`, '--print-address=1', '--nofork'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let printed = '';
  bus.stdout.on('data', (d) => (printed += d));
  const address = await waitFor(() => (printed.includes('\n') ? printed.split('\n')[0] : null), 'the private bus address', 10000);
  const runtime = join(profile.root, 'run');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  profile.env.DBUS_SESSION_BUS_ADDRESS = address;
  profile.env.XDG_RUNTIME_DIR = runtime;
  const keyring = spawn('/usr/bin/gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: profile.env,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  keyring.stdin.end('pw');
  const owned = () => {
    try {
      return execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], {
        env: profile.env,
        encoding: 'utf8',
      }).includes('boolean true');
    } catch {
      return false;
    }
  };
  await waitFor(owned, 'gnome-keyring on the private bus', 15000);
  const end = (child) => (child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((ok) => (child.once('exit', ok), child.kill('SIGTERM'))));
  return { stop: async () => (await end(keyring), await end(bus)) };
}

// Where a top-level window stands on the display, as [x, y].
export function windowPosition(id) {
  const m = /Position: (-?\d+),(-?\d+)/.exec(xdotool('getwindowgeometry', id));
  return m ? [Number(m[1]), Number(m[2])] : null;
}

// Moves the real pointer to a point of the display.
export async function pointerMove([x, y]) {
  xdotool('mousemove', String(Math.round(x)), String(Math.round(y)));
  await new Promise((r) => setTimeout(r, 150));
}

// Real pointer input on the display, for what the driver's own events never reach: the
// native window drag and the web view's drag and drop. Presses the left button at `from`,
// moves to `to` in steps, and releases there (display coordinates).
export async function pointerDrag([x0, y0], [x1, y1], steps = 12) {
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  await pointerMove([x0, y0]);
  xdotool('mousedown', '1');
  await pause(150);
  for (let i = 1; i <= steps; i++) {
    xdotool('mousemove', String(Math.round(x0 + ((x1 - x0) * i) / steps)), String(Math.round(y0 + ((y1 - y0) * i) / steps)));
    await pause(40);
  }
  await pause(150);
  xdotool('mouseup', '1');
  await pause(300);
}

// The native menu bar, through the commands only a program under automation answers
// ("plugin:automation|…"); a normal launch refuses them.
//
// Chooses an item of a window's menu bar as a click on it does: `id` is a command id
// ("open-settings"), an "open-recent:" id or a predefined kind ("quit", "close-window",
// "undo", "select-all", "about", "minimize", ...); `label` names the window, by default the
// driven one. Answers {ok: null} once the click is on its way, or {err} for an item that
// is missing or disabled. The click lands after the answer, so a Quit or Close Window may
// take the window away before the next step.
export function clickMenuItem(web, id, label) {
  return invokeInPage(web, 'plugin:automation|menu_activate', label ? { id, label } : { id });
}

// What a window's menu bar shows, read from its widgets: per submenu {text, enabled,
// entries}, each entry {id | kind, text, enabled, accelerator?, entries?} or {separator}.
export async function menuBar(web, label) {
  const r = await invokeInPage(web, 'plugin:automation|menu_describe', label ? { label } : {});
  if (!('ok' in r)) throw new Error(`menu_describe: ${JSON.stringify(r)}`);
  return r.ok;
}

// The JSON value of `script` (an expression) run in the page of another window.
export async function evaluateIn(web, label, script) {
  const r = await invokeInPage(web, 'plugin:automation|evaluate', { label, script });
  if (!('ok' in r)) throw new Error(`evaluate in ${label}: ${JSON.stringify(r)}`);
  return r.ok;
}

// Presses keys through the display server, as a keyboard does, into the program's only
// visible window: unlike the driver's keys, which WebKit hands straight to the page, these
// pass the window's own key handling (menu accelerators, the menu bar's F10) first.
// `keys` in xdotool's notation ("ctrl+b", "F10", "ctrl+shift+f").
export async function pressOnDisplay(driver, ...keys) {
  const run = (args) =>
    new Promise((ok, fail) => {
      const p = spawn('xdotool', args, { stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      let err = '';
      p.stdout.on('data', (d) => (out += d));
      p.stderr.on('data', (d) => (err += d));
      p.once('error', fail);
      p.once('exit', (code) => (code === 0 ? ok(out.trim()) : fail(new Error(`xdotool ${args.join(' ')}: ${err.trim() || code}`))));
    });
  const pid = driver.programPids()[0];
  const ids = (await run(['search', '--maxdepth', '1', '--onlyvisible', '--pid', String(pid), '--name', '.'])).split('\n').filter(Boolean);
  if (ids.length !== 1) throw new Error(`expected one visible window of the program, found ${ids.length}`);
  await run(['windowfocus', '--sync', ids[0]]);
  // Through the XTest extension, as real keys come; a sent event would be marked as such.
  for (const k of keys) await run(['key', '--clearmodifiers', k]);
}
