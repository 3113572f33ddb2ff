// The desktop shell seen from its window: the page, the IPC channel and its key, the
// content security policy, persistent local storage and the asset protocol's scope.
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, webdriver } from './harness.mjs';

const { By } = webdriver;

const binary = process.argv[2];
const out = process.env.QUILLORY_E2E_OUT;

const profile = new Profile();
const driver = await Driver.start(profile, binary);
let web = await driver.session();

// Posts a raw message on the IPC channel; "$KEY" stands for the page's own key. The
// answer, the JSON text of an envelope, comes back parsed.
function post(message, waitMs = 1000) {
  return web.executeAsyncScript(
    `const [message, waitMs, done] = arguments;
     const m = Object.assign({}, message);
     if (m.key === '$KEY') m.key = window.__QUILLORY_INVOKE_KEY__;
     let settled = false;
     window.webkit.messageHandlers.quillory.postMessage(m).then(
       (v) => { settled = true; done({ answered: true, value: JSON.parse(v) }); },
       (e) => { settled = true; done({ answered: true, error: String(e) }); });
     setTimeout(() => { if (!settled) done({ answered: false }); }, waitMs);`,
    message,
    waitMs,
  );
}

function loadImage(url) {
  return web.executeAsyncScript(
    `const [url, done] = arguments;
     const img = new Image();
     img.onload = () => done('loaded');
     img.onerror = () => done('failed');
     img.src = url;`,
    url,
  );
}

// A stand-in default handler for the four schemes: it records what it is given, one
// address a line, in the file it answers.
function installRecordingHandler() {
  const opened = join(profile.root, 'opened.txt');
  if (existsSync(join(profile.env.XDG_CONFIG_HOME, 'mimeapps.list'))) return opened;
  const handler = join(profile.root, 'handler.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  mkdirSync(join(profile.env.XDG_DATA_HOME, 'applications'), { recursive: true });
  writeFileSync(
    join(profile.env.XDG_DATA_HOME, 'applications', 'e2e-handler.desktop'),
    `[Desktop Entry]\nType=Application\nName=E2E handler\nExec=${handler} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n',
  );
  mkdirSync(profile.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(profile.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\n' +
      ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}=e2e-handler.desktop\n`).join(''),
  );
  return opened;
}

const readLines = (path) => (existsSync(path) ? readFileSync(path, 'utf8').trim().split('\n') : []);

const svg = (colour) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="${colour}"/></svg>`;

const ok = await runTests([
  [
    'the main window shows the front end',
    async () => {
      assertEqual(await web.getTitle(), 'Quillory', 'page title');
      const url = await web.getCurrentUrl();
      assert(url.startsWith('quillory://localhost/'), `served from the app origin, got ${url}`);
      const text = await web.executeScript('return document.querySelector("#app").innerText');
      assert(text.includes('Quillory'), `the app mounted, got ${JSON.stringify(text)}`);
      // The first-paint script ran (it is allowed by its hash only).
      const paint = await web.executeScript(
        'return [document.documentElement.style.background, document.documentElement.style.colorScheme]',
      );
      assert(paint[0] !== '' && paint[1] === 'light', `first paint set the background, got ${JSON.stringify(paint)}`);
      // Two animation frames: what the screenshot shows has been painted.
      await web.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
      const png = await web.takeScreenshot();
      mkdirSync(out, { recursive: true });
      writeFileSync(join(out, 'main-window.png'), Buffer.from(png, 'base64'));
    },
  ],
  [
    'the content security policy holds: no injected inline script, no fetch to the own origin',
    async () => {
      const injected = await web.executeAsyncScript(`const done = arguments[0];
        const s = document.createElement('script');
        s.textContent = 'window.__injectedRan = true';
        document.head.appendChild(s);
        setTimeout(() => done(window.__injectedRan === true), 200);`);
      assertEqual(injected, false, 'injected inline script ran');
      const fetched = await web.executeAsyncScript(`const done = arguments[0];
        fetch(location.origin + '/index.html').then(() => done('fetched'), () => done('refused'));`);
      assertEqual(fetched, 'refused', 'fetch to the page origin');
    },
  ],
  [
    'an IPC request with the key gets its answer',
    async () => {
      const r = await post({ cmd: 'plugin:app|version', args: {}, key: '$KEY' });
      assertEqual(r, { answered: true, value: { ok: '0.2.10' } }, 'plugin:app|version');
    },
  ],
  [
    'a forged or missing key gets no answer at all',
    async () => {
      for (const key of ['forged', undefined, '']) {
        const r = await post({ cmd: 'plugin:app|version', args: {}, key }, 1500);
        assertEqual(r, { answered: false }, `answer for key ${JSON.stringify(key)}`);
      }
      // The channel still works for the page afterwards.
      const r = await post({ cmd: 'plugin:app|name', args: {}, key: '$KEY' });
      assertEqual(r.value, { ok: 'Quillory' }, 'plugin:app|name');
    },
  ],
  [
    'unknown and refused commands reject with their exact texts',
    async () => {
      const cases = [
        ['no_such_command', 'Command no_such_command not found'],
        ['plugin:window|minimize', 'Command plugin:window|minimize not allowed by ACL'],
        ['plugin:shell|execute', 'Command plugin:shell|execute not allowed by ACL'],
        ['plugin:shell|open', 'Not allowed to open path file:///etc/passwd'],
      ];
      for (const [cmd, text] of cases) {
        const r = await post({ cmd, args: { path: 'file:///etc/passwd' }, key: '$KEY' });
        assertEqual(r, { answered: true, value: { err: text } }, cmd);
      }
    },
  ],
  [
    'frames never see the invoke key',
    async () => {
      const seen = await web.executeAsyncScript(`const done = arguments[0];
        const f = document.createElement('iframe');
        f.onload = () => done([typeof window.__QUILLORY_INVOKE_KEY__, typeof f.contentWindow.__QUILLORY_INVOKE_KEY__]);
        document.body.appendChild(f);`);
      assertEqual(seen, ['string', 'undefined'], 'key in top page and in frame');
    },
  ],
  [
    'the asset protocol serves its scope and nothing outside it',
    async () => {
      const plugins = join(profile.home, '.quillory', 'plugins');
      mkdirSync(join(plugins, 'demo', 'deep'), { recursive: true });
      writeFileSync(join(plugins, 'demo', 'deep', 'in scope.svg'), svg('#0a0'));
      writeFileSync(join(profile.home, '.quillory', 'secret.svg'), svg('#a00'));
      mkdirSync(join(profile.home, '.quillory', 'plugins-evil'), { recursive: true });
      writeFileSync(join(profile.home, '.quillory', 'plugins-evil', 'x.svg'), svg('#a00'));
      symlinkSync(join(profile.home, '.quillory', 'secret.svg'), join(plugins, 'demo', 'link.svg'));
      const base = `asset://localhost${encodeURI(plugins)}`;
      const cases = [
        [`${base}/demo/deep/in%20scope.svg`, 'loaded'],
        [`${base}/demo/deep/in%20scope.svg?v=1#x`, 'loaded'],
        [`${base}/../secret.svg`, 'failed'],
        [`${base}/demo/..%2F..%2Fsecret.svg`, 'failed'],
        [`${base}/demo/link.svg`, 'failed'],
        [`${base}/demo/deep/in%20scope.svg%00.png`, 'failed'],
        [`${base}-evil/x.svg`, 'failed'],
        ['asset://localhost/etc/hostname', 'failed'],
      ];
      for (const [url, expected] of cases) assertEqual(await loadImage(url), expected, url);
    },
  ],
  [
    'web, mail and phone links for a new window go to the system handler, other links nowhere',
    async () => {
      const opened = installRecordingHandler();
      const links = [
        'https://example.com/post?id=1',
        'mailto:writer@example.com',
        'file:///etc/passwd',
        'quillory://localhost/index.html',
        'tel:12345',
      ];
      // Clicked the way a user clicks: a page without a gesture may not open windows at all.
      await web.executeScript(`arguments[0].forEach((href, i) => {
          const a = document.createElement('a');
          a.href = href;
          a.target = '_blank';
          a.id = 'e2e-link-' + i;
          a.textContent = 'link ' + i;
          a.style = 'position:fixed;left:10px;top:' + (10 + 30 * i) + 'px;z-index:99999;background:#fff';
          document.body.appendChild(a);
        });`, links);
      for (let i = 0; i < links.length; i++) await web.findElement(By.id(`e2e-link-${i}`)).click();
      await web.executeScript("document.querySelectorAll('[id^=e2e-link-]').forEach((a) => a.remove())");
      const r = await post({ cmd: 'plugin:shell|open', args: { path: 'http://localhost:9/x' }, key: '$KEY' });
      assertEqual(r.value, { ok: null }, 'plugin:shell|open');
      const expected = ['https://example.com/post?id=1', 'mailto:writer@example.com', 'tel:12345', 'http://localhost:9/x'];
      let seen = [];
      for (let i = 0; i < 50 && seen.length < expected.length; i++) {
        await new Promise((res) => setTimeout(res, 100));
        seen = existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n') : [];
      }
      assertEqual([...seen].sort(), [...expected].sort(), 'addresses handed to the system');
      assert((await web.getCurrentUrl()).startsWith('quillory://localhost/'), 'the page stayed');
      assertEqual((await post({ cmd: 'plugin:window|get_all_windows', args: {}, key: '$KEY' })).value, { ok: ['main'] }, 'no new window');
    },
  ],
  [
    'the page never leaves the app origin: web, mail and phone addresses go to the system handler, others nowhere',
    async () => {
      const opened = installRecordingHandler();
      const before = readLines(opened).length;
      const hits = [];
      const server = createServer((req, res) => {
        hits.push(req.url);
        res.end('<title>foreign</title><p>foreign page</p>');
      });
      await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
      const base = `http://127.0.0.1:${server.address().port}`;
      try {
        const go = (url) => web.executeScript('location.href = arguments[0]', url);
        // A plugin page inside the asset scope may fill a frame, never the window itself.
        const pluginDir = join(profile.home, '.quillory', 'plugins', 'top-page');
        mkdirSync(pluginDir, { recursive: true });
        writeFileSync(join(pluginDir, 'index.html'), '<title>plugin</title><p>plugin page</p>');
        const pluginPage = `asset://localhost${encodeURI(pluginDir)}/index.html`;
        // Refused targets first; a web address after them shows when all were decided.
        for (const url of ['file:///etc/hostname', 'data:text/html,<p>data</p>', 'asset://localhost/etc/hostname', pluginPage, 'about:blank'])
          await go(url);
        await go(`${base}/script`);
        // A plain link, clicked, as in a preview.
        await web.executeScript(`const a = document.createElement('a');
          a.href = arguments[0]; a.id = 'e2e-plain-link'; a.textContent = 'plain link';
          a.style = 'position:fixed;left:10px;top:10px;z-index:99999;background:#fff';
          document.body.appendChild(a);`, `${base}/link`);
        await web.findElement(By.id('e2e-plain-link')).click();
        await go('mailto:writer@example.com');
        const expected = [`${base}/script`, `${base}/link`, 'mailto:writer@example.com'];
        let seen = [];
        for (let i = 0; i < 50 && seen.length < expected.length; i++) {
          await new Promise((res) => setTimeout(res, 100));
          seen = readLines(opened).slice(before);
        }
        // Each address starts a handler of its own, so they may be written in any order.
        assertEqual([...seen].sort(), [...expected].sort(), 'addresses handed to the system');
        await web.executeScript("document.getElementById('e2e-plain-link')?.remove()");
        assertEqual(hits, [], 'requests that reached the foreign server');
        const url = await web.getCurrentUrl();
        assert(url.startsWith('quillory://localhost/'), `the window stayed on the app origin, got ${url}`);
        assert(await web.executeScript('return typeof window.__QUILLORY_INVOKE_KEY__ === "string"'), 'the app page is still there');
      } finally {
        server.close();
      }
    },
  ],
  [
    'events reach every window or the one addressed; windows open, list and close by label',
    async () => {
      // Watch what the core delivers to this page.
      await web.executeScript(`window.__got = [];
        const deliver = window.__QUILLORY_EMIT__;
        Object.defineProperty(window, '__QUILLORY_EMIT__', {
          configurable: true,
          value: (m) => { window.__got.push(m); if (deliver) deliver(m); },
        });`);
      const got = () => web.executeAsyncScript('const done = arguments[0]; setTimeout(() => done(window.__got), 150);');
      const call = async (cmd, args) => {
        const r = await post({ cmd, args, key: '$KEY' });
        assert(r.answered, `${cmd} answered`);
        return r.value;
      };

      assertEqual(await call('plugin:event|emit', { event: 'e2e-ping', payload: { n: 1, text: 'ü\u2028</script>' } }), { ok: null }, 'emit');
      assertEqual(await got(), [{ event: 'e2e-ping', payload: { n: 1, text: 'ü\u2028</script>' } }], 'event to all windows');
      // Posted as the page's bindings post it, as JSON text, a payload keeps its key order.
      const orders = await web.executeAsyncScript(`const done = arguments[0];
        const text = JSON.stringify({ cmd: 'plugin:event|emit', key: window.__QUILLORY_INVOKE_KEY__,
          args: { event: 'e2e-order', payload: { zeta: 1, alpha: { y: 1, b: 2 }, mid: 3 } } });
        (async () => {
          for (let i = 0; i < 5; i++) await window.webkit.messageHandlers.quillory.postMessage(text);
          setTimeout(() => {
            const mine = window.__got.filter((m) => m.event === 'e2e-order').map((m) => JSON.stringify(m.payload));
            window.__got = window.__got.filter((m) => m.event !== 'e2e-order');
            done(mine);
          }, 150);
        })();`);
      assertEqual(orders, Array(5).fill('{"zeta":1,"alpha":{"y":1,"b":2},"mid":3}'), 'payloads in the order written');

      const opened = await call('plugin:webview|create_webview_window', { options: { label: 'quillory-e2e-1', title: 'Second' } });
      assertEqual(opened, { ok: null }, 'second window');
      assertEqual(await call('plugin:window|get_all_windows', {}), { ok: ['main', 'quillory-e2e-1'] }, 'window labels');
      const twice = await call('plugin:webview|create_webview_window', { options: { label: 'quillory-e2e-1' } });
      assertEqual(twice, { err: 'a window with the label `quillory-e2e-1` already exists' }, 'duplicate label');
      const foreign = await call('plugin:webview|create_webview_window', { options: { label: 'settings' } });
      assertEqual(foreign, { err: 'window label `settings` must begin with "quillory-"' }, 'foreign label');

      await call('plugin:event|emit_to', { target: 'quillory-e2e-1', event: 'e2e-only-second', payload: 2 });
      await call('plugin:event|emit_to', { target: 'main', event: 'e2e-only-main', payload: 3 });
      assertEqual((await got()).map((m) => m.event), ['e2e-ping', 'e2e-only-main'], 'events addressed to one window');

      assertEqual(await call('plugin:window|destroy', { label: 'quillory-e2e-1' }), { ok: null }, 'destroy');
      await web.sleep(150);
      assertEqual(await call('plugin:window|get_all_windows', {}), { ok: ['main'] }, 'after destroy');
    },
  ],
  [
    'the title is set and read back through the window commands',
    async () => {
      const call = (cmd, args) => post({ cmd, args, key: '$KEY' });
      assertEqual((await call('plugin:window|set_title', { value: 'Chapter 1 - Quillory' })).value, { ok: null }, 'set_title');
      assertEqual((await call('plugin:window|title', {})).value, { ok: 'Chapter 1 - Quillory' }, 'title');
    },
  ],
  [
    'local storage survives a restart',
    async () => {
      const value = `kept-${Date.now()}`;
      await web.executeScript('localStorage.setItem("quillory-e2e", arguments[0])', value);
      await web.quit();
      web = await driver.session();
      assertEqual(await web.executeScript('return localStorage.getItem("quillory-e2e")'), value, 'stored value');
    },
  ],
  [
    'first paint follows the stored theme',
    async () => {
      await web.executeScript('localStorage.setItem("quillory-theme", "dracula")');
      await web.navigate().refresh();
      const paint = await web.executeScript(
        'return [getComputedStyle(document.documentElement).backgroundColor, document.documentElement.style.colorScheme]',
      );
      assertEqual(paint, ['rgb(40, 42, 54)', 'dark'], 'dracula at first paint');
    },
  ],
  [
    'a close request goes to the page that listens for it, and the page decides',
    async () => {
      // The record survives the window: the page may well let it go.
      await web.executeScript(`const deliver = window.__QUILLORY_EMIT__;
        Object.defineProperty(window, '__QUILLORY_EMIT__', {
          configurable: true,
          value: (m) => {
            if (m.event === 'quillory://close-requested') localStorage.setItem('e2e-close', JSON.stringify(m));
            if (deliver) deliver(m);
          },
        });`);
      await post({ cmd: 'plugin:event|listen', args: { event: 'quillory://close-requested' }, key: '$KEY' });
      // The page may let the window go before the script that asked has finished.
      await post({ cmd: 'plugin:window|close', args: {}, key: '$KEY' }, 300).catch(() => null);
      await new Promise((r) => setTimeout(r, 500));
      await web.quit().catch(() => {});
      web = await driver.session();
      const record = await web.executeScript('return localStorage.getItem("e2e-close")');
      assertEqual(JSON.parse(record), { event: 'quillory://close-requested', payload: { label: 'main' } }, 'close request');
    },
  ],
  [
    'process exit ends the program',
    async () => {
      const alive = () => driver.programPids().length > 0;
      assert(alive(), 'the program runs');
      await post({ cmd: 'plugin:process|exit', args: { code: 0 }, key: '$KEY' }, 300).catch(() => null);
      for (let i = 0; i < 50 && alive(); i++) await new Promise((r) => setTimeout(r, 100));
      assert(!alive(), 'the program has ended');
      await web.quit().catch(() => {});
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
