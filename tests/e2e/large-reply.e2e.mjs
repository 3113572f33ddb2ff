// Large answers in the real window: a file's text above a megabyte leaves the core through
// the page extension instead of a script value built on the window's thread, and reaches
// the page unchanged, for UTF-8 and decoded UTF-16 alike; small answers keep the plain
// envelope. The installed program finds the extension beside it as the built one does.
// Run: xvfb-run node tests/e2e/large-reply.e2e.mjs <binary>.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { Driver, Profile, assert, assertEqual, invokeInPage, runTests } from './harness.mjs';

const binary = process.argv[2];
const profile = new Profile();
const dir = join(profile.root, 'texts');
mkdirSync(dir, { recursive: true });

// Every byte JSON escapes, line endings of both kinds, and text beyond the BMP.
const piece = 'Chapter "one" \\ back\tslash\r\n第一章 风起云涌 😀\u0000\u001f\u007f\u2028 end\n';
const big = piece.repeat(Math.ceil((3 << 20) / piece.length));
writeFileSync(join(dir, 'big.md'), big);
writeFileSync(join(dir, 'big-utf16.md'), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(big, 'utf16le')]));
writeFileSync(join(dir, 'small.md'), piece);

const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

const driver = await Driver.start(profile, binary);
let web = await driver.session();
await web.manage().setTimeouts({ script: 60000 });

// Reads through the page's channel as the front end does, and answers what the envelope
// looked like with the length and digest of the text it stood for.
const readInPage = (path) =>
  web.executeAsyncScript(
    `const [path, done] = arguments;
     const receiver = window.__QUILLORY_LARGE_REPLY__;
     const bytes = new Promise((resolve) => {
       Object.defineProperty(window, '__QUILLORY_LARGE_REPLY__', { value: (id, json) => resolve(json), configurable: true });
     });
     const digest = async (text) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text))))
       .map((b) => b.toString(16).padStart(2, '0')).join('');
     window.webkit.messageHandlers.quillory
       .postMessage(JSON.stringify({ cmd: 'read_file', args: { path }, key: window.__QUILLORY_INVOKE_KEY__ }))
       .then(async (answer) => {
         const envelope = JSON.parse(answer);
         const reply = 'large' in envelope ? await bytes : null;
         const text = reply === null ? envelope.ok : typeof reply === 'string' ? reply : JSON.parse(new TextDecoder().decode(reply));
         Object.defineProperty(window, '__QUILLORY_LARGE_REPLY__', { value: receiver, configurable: true });
         done({ keys: Object.keys(envelope).sort(), failed: envelope.failed, length: text.length, digest: await digest(text) });
       }, (e) => done({ error: String(e) }));`,
    path,
  );

const ok = await runTests([
  [
    'a 3 MB UTF-8 text arrives whole apart from its envelope',
    async () => {
      const got = await readInPage(join(dir, 'big.md'));
      assertEqual(got.keys, ['failed', 'large'], 'the envelope names the large answer');
      assertEqual(got.failed, false, 'a success');
      assertEqual([got.length, got.digest], [big.length, sha256(big)], 'the text');
    },
  ],
  [
    'a UTF-16 file decoded to the same text arrives the same way',
    async () => {
      const got = await readInPage(join(dir, 'big-utf16.md'));
      assertEqual(got.keys, ['failed', 'large'], 'the envelope names the large answer');
      assertEqual([got.length, got.digest], [big.length, sha256(big)], 'the text');
    },
  ],
  [
    'the installed program finds its page extension beside it',
    async () => {
      const prefix = join(profile.root, 'prefix');
      const installed = spawnSync('cmake', ['--install', dirname(binary), '--prefix', prefix], { encoding: 'utf8' });
      assertEqual(installed.status, 0, `cmake --install: ${installed.stdout}${installed.stderr}`);
      await web.quit();
      driver.binary = join(prefix, 'bin', 'quillory');
      web = await driver.session();
      await web.manage().setTimeouts({ script: 60000 });
      const got = await readInPage(join(dir, 'big.md'));
      assertEqual(got.keys, ['failed', 'large'], 'the envelope names the large answer');
      assertEqual([got.length, got.digest], [big.length, sha256(big)], 'the text');
    },
  ],
  [
    'small answers keep the plain envelope',
    async () => {
      const got = await readInPage(join(dir, 'small.md'));
      assertEqual(got.keys, ['ok'], 'plain envelope');
      assertEqual(got.digest, sha256(piece), 'the text');
      const missing = await invokeInPage(web, 'read_file', { path: join(dir, 'none.md') });
      assert(typeof missing.err === 'string' && missing.err.startsWith('File not found: '), JSON.stringify(missing));
    },
  ],
]);

await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
