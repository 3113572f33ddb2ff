// read_file until the page holds the text, in the real window: a 100 MiB UTF-8 file
// against the floor program (read, check UTF-8, write the JSON string) and a 20 MiB GBK
// file against iconv, run in turn round after round. The main-loop probe, preloaded into
// the program, records every stretch in which the GTK main loop ran nothing else; the
// longest one during a read is how long the window stood still for it. Prints medians
// and ratios.
// usage: xvfb-run -a node core/bench/read_file_page_bench.mjs <binary> <read_floor> <main_loop_probe.so> [rounds]
import { spawnSync } from 'node:child_process';
import { closeSync, existsSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile } from '../../tests/e2e/harness.mjs';

const [binary, floor, probe] = process.argv.slice(2, 5);
const rounds = Number(process.argv[5] ?? 5);
if (!binary || !floor || !probe) {
  console.error('usage: node core/bench/read_file_page_bench.mjs <binary> <read_floor> <main_loop_probe.so> [rounds]');
  process.exit(2);
}

const profile = new Profile();
const stalls = join(profile.root, 'main-loop-stalls.txt');
profile.env.LD_PRELOAD = probe;
profile.env.QUILLORY_PROBE_OUT = stalls;
// The longest stretch without a main-loop tick that overlaps [from, to] (wall-clock ms).
function longestStall(from, to) {
  if (!existsSync(stalls)) return 0;
  let longest = 0;
  for (const line of readFileSync(stalls, 'utf8').split('\n')) {
    const [end, length] = line.split(' ').map(Number);
    if (end >= from && end - length <= to) longest = Math.max(longest, length);
  }
  return longest;
}
// Markdown prose that mixes ASCII and Chinese, as a novel's chapters do.
const paragraph = (i) =>
  `## 第${i}节\n\n窗外下着小雨，咖啡已经凉了，但是故事里的人物越来越清晰。She wrote the next line slowly, ` +
  `and the train went on through the valley. 今天写了三千字，明天继续修改第二章的结构。\n\n`;
let chunk = '';
for (let i = 0; Buffer.byteLength(chunk) < 1 << 20; i++) chunk += paragraph(i);
const chunkBytes = Buffer.from(chunk);
const fill = (mib) => Buffer.concat(Array(Math.ceil((mib << 20) / chunkBytes.length)).fill(chunkBytes));
const utf8 = join(profile.root, 'novel-utf8.md');
const gbk = join(profile.root, 'novel-gbk.md');
writeFileSync(utf8, fill(100));
const converted = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'GBK'], { input: fill(20), maxBuffer: 1 << 30 });
if (converted.status !== 0) throw new Error('iconv could not make the GBK sample');
writeFileSync(gbk, converted.stdout);

function timeProgram(command, args) {
  const out = openSync('/dev/null', 'w');
  const start = process.hrtime.bigint();
  const r = spawnSync(command, args, { stdio: ['ignore', out, 'inherit'] });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  closeSync(out);
  if (r.status !== 0) throw new Error(`${command} failed`);
  return ms;
}

const readInPage = (web, path) =>
  web.executeAsyncScript(
    `const [path, done] = arguments;
     const channel = window.webkit.messageHandlers.quillory;
     const key = window.__QUILLORY_INVOKE_KEY__;
     const receiver = window.__QUILLORY_LARGE_REPLY__;
     const bytes = new Promise((resolve) => {
       Object.defineProperty(window, '__QUILLORY_LARGE_REPLY__', { value: (id, json) => resolve(json), configurable: true });
     });
     const started = Date.now();
     const t0 = performance.now();
     channel.postMessage(JSON.stringify({ cmd: 'read_file', args: { path }, key })).then(async (answer) => {
       const envelope = JSON.parse(answer);
       const answered = Date.now();
       const steps = [performance.now() - t0];
       // As the front end's invoke takes either form of answer.
       let text = envelope.ok;
       if (envelope && 'large' in envelope) {
         const reply = await bytes;
         steps.push(performance.now() - t0);
         text = typeof reply === 'string' ? reply : JSON.parse(new TextDecoder().decode(reply));
       }
       const ms = performance.now() - t0;
       Object.defineProperty(window, '__QUILLORY_LARGE_REPLY__', { value: receiver, configurable: true });
       done({ ms, length: typeof text === 'string' ? text.length : -1, started, answered, steps });
     }, (e) => done({ error: String(e) }));`,
    path,
  );

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const figure = (name, ours, refName, ref, goal) =>
  console.log(`figure | ${name} | ${ours.toFixed(1)} ms | ${refName} | ${ref.toFixed(1)} ms | ${(ours / ref).toFixed(2)} | ${goal}`);

const driver = await Driver.start(profile, binary);
const results = { utf8: [], floor: [], gbk: [], iconv: [], stall: [] };
try {
  const web = await driver.session();
  await web.manage().setTimeouts({ script: 120000 });
  // One read of each to warm the page cache and the page.
  for (const path of [utf8, gbk]) {
    const r = await readInPage(web, path);
    if (r.error || r.length <= 0) throw new Error(`read_file failed: ${JSON.stringify(r)}`);
  }
  for (let i = 0; i < rounds; i++) {
    for (const [key, path] of [['utf8', utf8], ['gbk', gbk]]) {
      const r = await readInPage(web, path);
      if (r.error || r.length <= 0) throw new Error(`read_file failed: ${JSON.stringify(r)}`);
      results[key].push(r.ms);
      // The probe's file is written as the stall ends; give it a moment.
      await new Promise((resolve) => setTimeout(resolve, 200));
      const stall = longestStall(r.started, r.answered);
      results.stall.push(stall);
      console.log(`${key}: ${r.ms.toFixed(0)} ms (answer at, text handed over at ${r.steps.map((t) => t.toFixed(0)).join(', ')} ms), longest main-loop stall ${stall.toFixed(0)} ms`);
    }
    results.floor.push(timeProgram(floor, [utf8]));
    results.iconv.push(timeProgram('iconv', ['-f', 'GBK', '-t', 'UTF-8', gbk]));
  }
} finally {
  await driver.stop();
  profile.remove();
}
figure('read_file 100 MiB UTF-8, until the page holds the text', median(results.utf8), 'read_floor', median(results.floor), '2.00');
figure('read_file 20 MiB GBK, until the page holds the text', median(results.gbk), 'iconv -f GBK -t UTF-8', median(results.iconv), '2.00');
figure('GTK main loop, longest stall during those reads', Math.max(...results.stall), 'one frame', 1000 / 60, '1.00');
