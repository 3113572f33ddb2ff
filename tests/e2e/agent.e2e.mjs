// The agent panel in the real window with a fake agent program that speaks the agent's
// line protocol: a session proposes a change to a chapter, the change is accepted and the
// file's bytes are checked; a change to a path outside the project is refused; Stop ends
// the process and plan mode restarts it resuming the same conversation.
// Run: xvfb-run node tests/e2e/agent.e2e.mjs <binary>.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Driver, Profile, assert, assertEqual, runTests, saveScreenshot, waitFor, webdriver } from './harness.mjs';

const { By, Key, until } = webdriver;
const binary = process.argv[2];
const fakeAgent = resolve(dirname(fileURLToPath(import.meta.url)), '../../core/tests/fixtures/agent/fake_agent.py');

const profile = new Profile();
const project = join(profile.root, 'novel');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Novel"\n');
const chapter = join(project, 'chapter-1.md');
writeFileSync(chapter, '# Chapter 1\n\nIt was a dark night.\n');
const record = join(profile.root, 'agent-start.json');
profile.env.FAKE_AGENT_RECORD = record;

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
const css = (s) => By.css(s);
const text = (id) => web.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
const count = (id) => web.executeScript(`return document.querySelectorAll('[data-testid="${id}"]').length`);

async function send(message) {
  await web.findElement(css('[data-testid="agent-input"]')).sendKeys(message);
  await web.findElement(css('[data-testid="agent-send"]')).click();
}
const change = (path, original, proposed) => '!change ' + JSON.stringify({ path, original, proposed });

const ok = await runTests([
  [
    'a proposed change to a chapter is shown, accepted and written',
    async () => {
      await web.wait(until.elementLocated(css('[data-testid="working-layout"]')), 15000, 'the project did not open');
      await web.executeScript(
        `localStorage.setItem('quillory:ai-agent:settings:v1', JSON.stringify({ cliPath: arguments[0] }))`,
        fakeAgent,
      );
      await web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('i').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      await web.wait(until.elementLocated(css('[data-testid="ai-agent-panel"]')), 20000, 'no agent panel from Ctrl+Shift+I');

      await send(change('chapter-1.md', '# Chapter 1\n\nIt was a dark night.\n', '# Chapter 1\n\nIt was a bright morning.\n'));
      await web.wait(until.elementLocated(css('[data-testid="change-set"]')), 30000, 'no change-set card');
      assertEqual(await text('agent-status'), '● live', 'the process stays live after its reply');
      assert((await text('agent-log')).includes('Here is my proposal.'), 'the reply text is shown');
      const started = JSON.parse(readFileSync(record, 'utf8'));
      assertEqual(started.cwd, project, 'the agent runs in the project folder');
      assert(started.argv.includes('--session-id') && !started.argv.includes('--resume'), `a new conversation: ${started.argv}`);
      assertEqual(started.argv.slice(started.argv.indexOf('--add-dir'), started.argv.indexOf('--add-dir') + 2), ['--add-dir', project], 'project attached');

      await web.findElement(css('[data-testid="accept-file"]')).click();
      await waitFor(async () => (await web.findElement(css('[data-testid="change-set"]')).getAttribute('data-status')) === 'accepted', 'the card accepted');
      assertEqual(readFileSync(chapter, 'utf8'), '# Chapter 1\n\nIt was a bright morning.\n', 'the chapter bytes');

      // Accepting again meets the file as it now is.
      await web.findElement(css('[data-testid="accept-file"]')).click();
      await waitFor(async () => (await text('change-conflict')) === 'File changed since proposal was generated.', 'the conflict text');
      assertEqual(readFileSync(chapter, 'utf8'), '# Chapter 1\n\nIt was a bright morning.\n', 'the chapter unchanged');
      await saveScreenshot(web, 'agent-accepted.png');
    },
  ],
  [
    'a change outside the project is refused and nothing is written',
    async () => {
      // While the process runs the composer offers Stop; the next message starts it again.
      await web.findElement(css('[data-testid="agent-stop"]')).click();
      await waitFor(async () => (await text('agent-status')) === 'idle', 'idle after Stop');
      const outside = join(profile.root, 'outside.md');
      writeFileSync(outside, 'keep\n');
      await send(change('../outside.md', 'keep\n', 'overwritten\n'));
      await waitFor(async () => (await count('change-set')) === 2, 'a second card');
      await web.executeScript(`document.querySelectorAll('[data-testid="accept-file"]')[1].click()`);
      await waitFor(
        () => web.executeScript(`return document.querySelectorAll('[data-testid="change-set"]')[1].querySelector('[data-testid="change-conflict"]')?.textContent`),
        'the refusal',
      );
      assertEqual(
        await web.executeScript(`return document.querySelectorAll('[data-testid="change-set"]')[1].querySelector('[data-testid="change-conflict"]').textContent`),
        'Path is outside the project.',
        'refusal text',
      );
      assertEqual(readFileSync(outside, 'utf8'), 'keep\n', 'the outside file');
      assert(JSON.parse(readFileSync(record, 'utf8')).argv.includes('--resume'), 'the restart resumes the conversation');
    },
  ],
  [
    'Stop ends the process and plan mode resumes the conversation',
    async () => {
      await waitFor(async () => (await text('agent-status')) === '● live', 'live again after the second message');
      await web.findElement(css('[data-testid="agent-stop"]')).click();
      await waitFor(async () => (await text('agent-status')) === 'idle', 'idle after Stop');
      await web.findElement(css('[data-testid="agent-mode-toggle"]')).click();
      await waitFor(async () => (await text('agent-mode')) === 'plan', 'plan mode');
      await send('what next?');
      await waitFor(async () => (await text('agent-log')).includes('echo: what next?'), 'the reply in plan mode', 30000);
      const started = JSON.parse(readFileSync(record, 'utf8'));
      assert(started.argv.includes('--resume'), `resumed: ${started.argv}`);
      assertEqual(started.argv[started.argv.indexOf('--permission-mode') + 1], 'plan', 'plan permission mode');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
