// Builds the editor's automation harness (ui/src/lib/editor/harness) and injects it into a
// running program's page, where it opens files through the program's own commands.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../ui');

/** The harness script, built once per run into a temporary folder. */
export function buildEditorHarness() {
  const out = mkdtempSync(join(tmpdir(), 'quillory-editor-harness-'));
  execFileSync(join(ui, 'node_modules/.bin/vite'), ['build', '--config', 'src/lib/editor/harness/vite.config.ts', '--logLevel', 'error'], {
    cwd: ui,
    env: { ...process.env, QUILLORY_HARNESS_OUT: out },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return readFileSync(join(out, 'harness.js'), 'utf8');
}

/** Runs the harness script in the page; its API is then `window.QuilloryEditorHarness`. */
export async function injectEditorHarness(web, script) {
  await web.executeScript(`${script}\n;window.QuilloryEditorHarness = QuilloryEditorHarness; return true;`);
}

/** Calls one harness function with JSON arguments and awaits its promise. */
export function harnessCall(web, fn, ...args) {
  return web.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const [fn, args] = arguments;
     Promise.resolve()
       .then(() => window.QuilloryEditorHarness[fn](...args))
       .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.message ? e.message : e) }));`,
    fn,
    args,
  );
}
