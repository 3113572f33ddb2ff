// Second launches and file routing with the real program: the first launch opens its
// folder and file, later launches of the same binary hand their command lines over and
// end with 0, a folder gets a window of its own that then wins files of its project,
// and a go-to target puts the caret on its line.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, caretLine as caretLineOf, runTests, invokeInPage, waitFor } from './harness.mjs';

const binary = process.argv[2];
const profile = new Profile();
// The running instance's socket lives in a private folder of this run.
profile.env.XDG_RUNTIME_DIR = join(profile.root, 'run');
mkdirSync(profile.env.XDG_RUNTIME_DIR, { mode: 0o700 });

const saga = join(profile.root, 'saga');
const blog = join(profile.root, 'blog');
const elsewhere = join(profile.root, 'elsewhere');
for (const dir of [saga, blog, elsewhere]) mkdirSync(dir, { recursive: true });
writeFileSync(join(saga, 'ch1.md'), '# One\n');
writeFileSync(join(saga, 'ch2.md'), '# Two\n');
writeFileSync(join(saga, 'long.md'), Array.from({ length: 40 }, (_, i) => `line ${i + 1}`).join('\n') + '\n');
writeFileSync(join(blog, 'post.md'), '# Post\n');

const driver = await Driver.start(profile, binary);
const web = await driver.session([saga, join(saga, 'ch1.md')]);

const invoke = (cmd, args) => invokeInPage(web, cmd, args);

const hasTab = (name) => web.executeScript(`return !!document.querySelector('[data-testid="tab-${name}"]')`);
const windowLabels = async () => (await invoke('plugin:window|get_all_windows', {})).ok;

// A later launch of the same program, from its own folder, without a display.
function secondLaunch(args, cwd = elsewhere) {
  return new Promise((ok) => {
    const env = { ...profile.env };
    delete env.DISPLAY;
    const child = spawn(binary, args, { cwd, env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.on('exit', (code) => ok({ code, err }));
  });
}

const ok = await runTests([
  [
    'the first launch opens its folder as the project and its file in a tab',
    async () => {
      await waitFor(() => hasTab('ch1.md'), 'the tab of ch1.md');
      assertEqual(await windowLabels(), ['main'], 'the project window took its own file');
    },
  ],
  [
    'a second launch with a file lands in the running window and ends with 0',
    async () => {
      const r = await secondLaunch([join('..', 'saga', 'ch2.md')]);
      assertEqual(r.code, 0, `second launch status (${r.err})`);
      await waitFor(() => hasTab('ch2.md'), 'the tab of ch2.md');
      assertEqual(await windowLabels(), ['main'], 'no window for a file of the open project');
    },
  ],
  [
    'a handed-over folder gets its own window, which then wins the files of its project',
    async () => {
      const r = await secondLaunch([blog]);
      assertEqual(r.code, 0, `second launch status (${r.err})`);
      const labels = await waitFor(async () => {
        const l = await windowLabels();
        return l.length === 2 ? l : null;
      }, 'the project window');
      const other = labels.find((l) => l !== 'main');
      assert(/^quillory-\d+-\d{1,3}$/.test(other), `seeded label ${other}`);
      // Once its page has opened the project, its bid wins over the asking window.
      const winner = await waitFor(async () => {
        const answer = await invoke('route_single_file_open_cmd', {
          sourceLabel: 'main',
          path: join(blog, 'post.md'),
          line: null,
          col: null,
          forceNew: false,
        });
        return answer.ok?.winner_label === other ? answer.ok.winner_label : null;
      }, 'the blog window to win post.md');
      assertEqual(winner, other, 'winner');
      assert(!(await hasTab('post.md')), 'the asking window opened nothing');
      // A file of this window's own project is still its own.
      const own = await invoke('route_single_file_open_cmd', {
        sourceLabel: 'main',
        path: join(saga, 'ch1.md'),
        line: null,
        col: null,
        forceNew: false,
      });
      assertEqual(own.ok, { winner_label: 'main' }, 'the project window keeps its files');
    },
  ],
  [
    '--goto FILE:LINE:COL opens the file with the caret on that line',
    async () => {
      // What the page is handed for "cli-open", in the order it arrives.
      await web.executeScript(`window.__cliOpen = [];
        const deliver = window.__QUILLORY_EMIT__;
        Object.defineProperty(window, '__QUILLORY_EMIT__', {
          configurable: true,
          value: (m) => { if (m.event === 'cli-open') window.__cliOpen.push(JSON.stringify(m.payload)); deliver(m); },
        });`);
      const r = await secondLaunch(['--goto', `${join(saga, 'long.md')}:25:3`]);
      assertEqual(r.code, 0, `second launch status (${r.err})`);
      const [sent] = await waitFor(() => web.executeScript('return window.__cliOpen.length ? window.__cliOpen : null'), 'the cli-open event');
      const payload = JSON.parse(sent);
      assertEqual(Object.keys(payload), ['files', 'folders', 'force_new_window', 'target_label'], 'keys of cli-open');
      assertEqual(Object.keys(payload.files[0]), ['path', 'line', 'col'], 'keys of its file');
      assertEqual([payload.files[0].line, payload.files[0].col], [25, 3], 'go-to target');
      await waitFor(() => hasTab('long.md'), 'the tab of long.md');
      const caretLine = () => caretLineOf(web);
      // The caret starts on the first line and moves once the editor has loaded: wait for
      // the move rather than taking the first line seen.
      await waitFor(async () => (await caretLine()) === 'line 25', async () => `the caret on line 25, at ${await caretLine()}`);
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
