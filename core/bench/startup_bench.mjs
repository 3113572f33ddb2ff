// Start-up to first frame: launches the real program several times under the end-to-end
// driver and reports, per launch, the time from the process's start (from /proc) to the
// page's first paint, then the median. The limit to stay under is 3 s.
//
// usage: xvfb-run -a node core/bench/startup_bench.mjs <binary> [launches]
import { readFileSync, readdirSync } from 'node:fs';

import { Driver, Profile } from '../../tests/e2e/harness.mjs';

const binary = process.argv[2];
const launches = Number(process.argv[3] ?? 7);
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

const profile = new Profile();
const driver = await Driver.start(profile, binary);
const figures = [];
try {
  for (let i = 0; i < launches; i++) {
    const requested = Date.now();
    const web = await driver.session();
    const started = childStart(driver.proc.pid);
    // The paint entry is recorded a moment after the frame itself.
    const paint = await web.executeAsyncScript(`
      const done = arguments[0];
      const end = Date.now() + 5000;
      (function poll() {
        const p = performance.getEntriesByType('paint').find((x) => x.name === 'first-contentful-paint');
        if (p) return done(performance.timeOrigin + p.startTime);
        if (Date.now() > end) return done(null);
        setTimeout(poll, 20);
      })();`);
    await web.quit();
    if (paint == null || started == null) throw new Error(`no paint timing (${paint}) or no process start (${started})`);
    const fromProcess = paint - (bootWall() + started) * 1000;
    figures.push(fromProcess);
    console.log(`launch ${i + 1}: ${fromProcess.toFixed(0)} ms from process start (${(paint - requested).toFixed(0)} ms from the launch request)`);
  }
} finally {
  await driver.stop();
  profile.remove();
}
figures.sort((a, b) => a - b);
const median = figures[Math.floor(figures.length / 2)];
console.log(`start-up to first frame: median ${median.toFixed(0)} ms over ${figures.length} launches (limit 3000 ms, ratio ${(median / 3000).toFixed(2)})`);
