// Start-up to first frame: launches the real program several times under the end-to-end
// driver and reports, per launch, the time from the process's start (from /proc) to the
// page's first contentful paint, then the median. Given the bare-window program
// (core/bench/bare_window.c), each launch is followed by one of it, timed the same way,
// and the figure is the ratio of the medians. Then the idle memory (PSS of the program and
// every process it started) with a small project open, against the bare window's.
//
// usage: xvfb-run -a node core/bench/startup_bench.mjs <binary> [launches] [bare_window]
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile } from '../../tests/e2e/harness.mjs';

const binary = process.argv[2];
const launches = Number(process.argv[3] ?? 7);
const bare = process.argv[4];
if (!binary) {
  console.error('usage: node core/bench/startup_bench.mjs <binary> [launches]');
  process.exit(2);
}

const ticks = 100; // USER_HZ on Linux
// Wall-clock seconds of the moment the system booted, as precise as /proc/uptime.
const bootWall = () => Date.now() / 1000 - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);

function childStart(parent) {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[1]) === parent) return Number(fields[19]) / ticks; // seconds after boot
  }
  return null;
}

function processStart(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) / ticks;
}

// One launch of the bare window: process start to its first contentful paint.
function bareLaunch() {
  return new Promise((resolve, reject) => {
    const child = spawn(bare, [], { env: profile.env, stdio: ['ignore', 'pipe', 'ignore'] });
    let started = null;
    let out = '';
    const timer = setTimeout(() => child.kill(), 20000);
    child.stdout.on('data', (d) => {
      if (started === null) started = processStart(child.pid);
      out += d;
    });
    child.on('spawn', () => {
      try {
        started = processStart(child.pid);
      } catch {}
    });
    child.on('exit', () => {
      clearTimeout(timer);
      const m = /paint ([\d.]+) origin ([\d.]+)/.exec(out);
      if (!m || started === null) return reject(new Error(`bare window: no paint (${out})`));
      const start = (bootWall() + started) * 1000;
      resolve({ total: Number(m[1]) - start, toPage: Number(m[2]) - start });
    });
  });
}

// PSS in MiB of a process and all its descendants.
function treePss(root) {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(pid));
    } catch {}
  }
  let kb = 0;
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {}
    todo.push(...(children.get(pid) ?? []));
  }
  return kb / 1024;
}
const settle = () => new Promise((r) => setTimeout(r, 3000));

const profile = new Profile();
const driver = await Driver.start(profile, binary);
const figures = [];
const bareFigures = [];
// Per launch: process start to the page's navigation start (exec, GTK, the web process),
// navigation start to the document's scripts run (DOMContentLoaded end), and navigation
// start to the first contentful paint.
const phases = [];
const barePhases = [];
let memory = null;
try {
  for (let i = 0; i < launches; i++) {
    const requested = Date.now();
    const web = await driver.session();
    const started = childStart(driver.proc.pid);
    // The paint entry is recorded a moment after the frame itself.
    const timing = await web.executeAsyncScript(`
      const done = arguments[0];
      const end = Date.now() + 5000;
      (function poll() {
        const p = performance.getEntriesByType('paint').find((x) => x.name === 'first-contentful-paint');
        const nav = performance.getEntriesByType('navigation')[0];
        const marks = Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name.replace(/^quillory\./, ''), m.startTime]));
        if (p) return done({ paint: performance.timeOrigin + p.startTime, origin: performance.timeOrigin, loaded: nav ? nav.domContentLoadedEventEnd : null, marks });
        if (Date.now() > end) return done(null);
        setTimeout(poll, 20);
      })();`);
    await web.quit();
    const paint = timing?.paint;
    if (paint == null || started == null) throw new Error(`no paint timing (${paint}) or no process start (${started})`);
    const fromProcess = paint - (bootWall() + started) * 1000;
    figures.push(fromProcess);
    const start = (bootWall() + started) * 1000;
    phases.push({ toPage: timing.origin - start, loaded: timing.loaded, toPaint: paint - timing.origin, ...timing.marks });
    console.log(`launch ${i + 1}: ${fromProcess.toFixed(0)} ms from process start (${(paint - requested).toFixed(0)} ms from the launch request)`);
    if (bare) {
      const b = await bareLaunch();
      bareFigures.push(b.total);
      barePhases.push({ toPage: b.toPage, toPaint: b.total - b.toPage });
      console.log(`bare window ${i + 1}: ${b.total.toFixed(0)} ms from process start`);
    }
  }
  if (bare) {
    // A small project: a few chapters.
    const project = join(profile.root, 'small-project');
    mkdirSync(join(project, '.quillory'), { recursive: true });
    writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Small"\n');
    for (let i = 1; i <= 5; i++) writeFileSync(join(project, `chapter-${i}.md`), `# Chapter ${i}\n\n${'Some words of a story. '.repeat(200)}\n`);
    const web = await driver.session([project]);
    await settle();
    const ours = treePss(driver.programPids()[0]);
    await web.quit();
    const child = spawn(bare, ['--stay'], { env: profile.env, stdio: ['ignore', 'pipe', 'ignore'] });
    await new Promise((r) => child.stdout.once('data', r));
    await settle();
    const ref = treePss(child.pid);
    child.kill();
    console.log(`PSS idle: ${ours.toFixed(0)} MiB with a small project open, bare window ${ref.toFixed(0)} MiB`);
    memory = { ours, ref };
  }
} finally {
  await driver.stop();
  profile.remove();
}
const medianOf = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const median = medianOf(figures);
console.log(`start-up to first frame: median ${median.toFixed(0)} ms over ${figures.length} launches (limit 3000 ms, ratio ${(median / 3000).toFixed(2)})`);
{
  const m = (xs, k) => medianOf(xs.map((x) => x[k]).filter((v) => v != null)).toFixed(0);
  console.log(`phases (medians): process start to navigation start ${m(phases, 'toPage')} ms, navigation start to scripts run ${m(phases, 'loaded')} ms, navigation start to first paint ${m(phases, 'toPaint')} ms`);
  // The page's own start-up marks, from navigation start.
  const names = [...new Set(phases.flatMap((x) => Object.keys(x)))].filter((k) => !['toPage', 'loaded', 'toPaint'].includes(k));
  const marks = names.map((k) => [k, Number(m(phases, k))]).sort((a, b) => a[1] - b[1]);
  console.log(`page marks (medians from navigation start): ${marks.map(([k, v]) => `${k} ${v}`).join(', ')}`);
  if (bare) console.log(`bare window phases (medians): process start to navigation start ${m(barePhases, 'toPage')} ms, navigation start to first paint ${m(barePhases, 'toPaint')} ms`);
}
if (bare) {
  const ref = medianOf(bareFigures);
  console.log(`figure | process start to first paint | ${median.toFixed(1)} ms | bare GTK + WebKitGTK window | ${ref.toFixed(1)} ms | ${(median / ref).toFixed(2)} | 1.15`);
}
if (memory) {
  console.log(`figure | PSS idle, small project open | ${memory.ours.toFixed(0)} MiB | bare window | ${memory.ref.toFixed(0)} MiB | ${(memory.ours / memory.ref).toFixed(2)} | 1.30`);
}
