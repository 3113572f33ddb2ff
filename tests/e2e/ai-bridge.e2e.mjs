// The AI bridge in the real window against a loopback chat server: a stream that ends
// before the page subscribes still reaches it whole and in order once it listens, a slow
// stream is cancelled from the page, and the AI files written from the page are on disk.
// Run: xvfb-run node tests/e2e/ai-bridge.e2e.mjs <binary>.
import { createServer } from 'node:http';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, invokeInPage, runTests, waitFor } from './harness.mjs';

const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'book');
mkdirSync(project, { recursive: true });

const seen = [];
const server = createServer((req, res) => {
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', () => {
    seen.push({ method: req.method, url: req.url, auth: req.headers.authorization, body });
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    if (req.url === '/v1/chat/completions') {
      res.write('data: {"choices":[{"delta":{"content":"Hel"}}]}\n\n');
      res.end('data: {"choices":[{"delta":{"content":"lo"}}]}\n\ndata: [DONE]\n\n');
    } else {
      // Slow: one block, then silence until the client goes.
      res.write('data: first\n\n');
    }
  });
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}`;

const driver = await Driver.start(profile, binary);
const web = await driver.session();

// Records what the core delivers on a channel, then subscribes to it through the shell.
const subscribe = (channel) =>
  web.executeAsyncScript(
    `const [channel, done] = arguments;
     window.__aiEvents ??= {};
     window.__aiEvents[channel] = [];
     const inner = window.__QUILLORY_EMIT__;
     if (!window.__aiWrapped) {
       window.__aiWrapped = true;
       Object.defineProperty(window, '__QUILLORY_EMIT__', { configurable: true, value: (m) => {
         if (window.__aiEvents[m.event]) window.__aiEvents[m.event].push(m.payload);
         return inner(m);
       } });
     }
     window.webkit.messageHandlers.quillory
       .postMessage({ cmd: 'plugin:event|listen', args: { event: channel }, key: window.__QUILLORY_INVOKE_KEY__ })
       .then(() => done(true), (e) => done(String(e)));`,
    channel,
  );
// As JSON text made in the page, so the keys keep the order the core sent them in.
const eventsOf = async (channel) =>
  JSON.parse(await web.executeScript('return JSON.stringify((window.__aiEvents || {})[arguments[0]] || null)', channel));

const start = async (path) => {
  const body = JSON.stringify({ model: 'llama3.2', messages: [{ role: 'user', content: 'hi' }], temperature: 0.7, stream: true });
  const r = await invokeInPage(web, 'ai_fetch_stream_start', {
    req: { url: base + path, headers: [['Content-Type', 'application/json'], ['Authorization', 'Bearer K']], body, sse: true },
  });
  assert('ok' in r, `the stream starts: ${JSON.stringify(r)}`);
  return r.ok;
};

const ok = await runTests([
  [
    'a stream that ended before the page listened arrives whole once it does',
    async () => {
      const id = await start('/v1/chat/completions');
      await waitFor(() => seen.length === 1, 'the request at the server');
      await new Promise((r) => setTimeout(r, 500));
      assertEqual(await subscribe(`ai-stream://${id}`), true, 'subscribed');
      const events = await waitFor(async () => {
        const e = await eventsOf(`ai-stream://${id}`);
        return e && e.length === 3 ? e : null;
      }, 'three events');
      assertEqual(events, [
        { kind: 'chunk', data: '{"choices":[{"delta":{"content":"Hel"}}]}' },
        { kind: 'chunk', data: '{"choices":[{"delta":{"content":"lo"}}]}' },
        { kind: 'done' },
      ], 'the events in order');
      assertEqual([seen[0].method, seen[0].auth], ['POST', 'Bearer K'], 'method and key');
      assertEqual(Object.keys(JSON.parse(seen[0].body)), ['model', 'messages', 'temperature', 'stream'], 'body keys in order');
    },
  ],
  [
    'a slow stream is cancelled from the page',
    async () => {
      const id = await start('/slow');
      await subscribe(`ai-stream://${id}`);
      await waitFor(async () => (await eventsOf(`ai-stream://${id}`))?.length === 1, 'the first chunk');
      assertEqual(await invokeInPage(web, 'ai_fetch_stream_cancel', { streamId: id }), { ok: null }, 'cancel answers');
      const events = await waitFor(async () => {
        const e = await eventsOf(`ai-stream://${id}`);
        return e && e.length === 2 ? e : null;
      }, 'the cancel event');
      assertEqual(events[1], { kind: 'error', message: 'cancelled', status: null }, 'the last event');
    },
  ],
  [
    'a refused address is answered with its text',
    async () => {
      const r = await invokeInPage(web, 'ai_fetch_stream_start', {
        req: { url: 'http://192.168.1.20/v1/chat/completions', headers: [], body: '{}', sse: true },
      });
      assertEqual(r, { err: 'Invalid input: http:// only allowed for localhost, got host 192.168.1.20' }, 'the refusal');
    },
  ],
  [
    'sessions and memory written from the page are in the project',
    async () => {
      const w = await invokeInPage(web, 'write_ai_session', { projectDir: project, kind: 'talk', id: 'abc_1', bodyJson: '{"v":1}' });
      assertEqual(w, { ok: null }, 'written');
      assertEqual(readFileSync(join(project, '.quillory', 'ai', 'sessions', 'talk-abc_1.json'), 'utf8'), '{"v":1}', 'on disk');
      const list = await invokeInPage(web, 'list_ai_sessions', { projectDir: project, kind: 'talk' });
      assertEqual(list.ok.map((s) => s.id), ['abc_1'], 'listed');
      assertEqual(await invokeInPage(web, 'write_ai_memory', { projectDir: project, body: '# Memory\n' }), { ok: null }, 'memory');
      const assets = await invokeInPage(web, 'list_ai_prompt_assets', { projectDir: project });
      assertEqual(assets.ok.memory.content, '# Memory\n', 'memory listed');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
server.close();
profile.remove();
process.exit(ok ? 0 : 1);
