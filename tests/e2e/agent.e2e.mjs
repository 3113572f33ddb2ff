// The agent panel in the real window with a fake agent program that speaks the agent's
// line protocol: a session proposes a change to a chapter, the change is accepted and the
// file's bytes are checked; a change to a path outside the project is refused; Stop ends
// the process and plan mode restarts it resuming the same conversation.
// Run: xvfb-run node tests/e2e/agent.e2e.mjs <binary>.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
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
  // While the process runs the composer offers Stop in place of Send.
  if ((await count('agent-stop')) > 0) {
    await web.findElement(css('[data-testid="agent-stop"]')).click();
    await waitFor(async () => (await count('agent-send')) === 1, 'Send after Stop');
  }
  await web.findElement(css('[data-testid="agent-input"]')).sendKeys(message);
  await web.findElement(css('[data-testid="agent-send"]')).click();
}
const sessionsDir = join(project, '.quillory', 'ai', 'sessions');
const sessionFile = (id) => join(sessionsDir, `agent-${id}.json`);
const activeId = () => web.executeScript(`return localStorage.getItem('quillory:ai-agent:active-session:v1')`);
const input = () => web.findElement(css('[data-testid="agent-input"]'));
// The panel strip's button at the window's right edge.
const togglePanel = async () => (await web.findElement(css('[title="Toggle AI Agent"]'))).click();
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
  [
    'mentions, skills and slash commands in the composer',
    async () => {
      await input().sendKeys('/re');
      await waitFor(async () => (await text('ai-command-menu'))?.includes('/rewrite'), 'the command menu');
      assertEqual(await web.executeScript(`return document.querySelectorAll('[data-testid="ai-command-menu"] .item').length`), 1, 'one command for /re');
      await input().sendKeys(Key.ENTER);
      assertEqual(await input().getAttribute('value'), '/rewrite ', 'the picked command');
      await input().clear();
      await web.executeScript(`const box = document.querySelector('[data-testid="agent-input"]'); box.value = ''; box.dispatchEvent(new Event('input'))`);

      await input().sendKeys('@chap');
      await waitFor(async () => (await text('ai-mention-menu'))?.includes('chapter-1.md'), 'the mention menu offers the chapter');
      // The fixed tokens come first; the chapter is the first candidate after them.
      const items = await web.executeScript(`return [...document.querySelectorAll('[data-testid="ai-mention-menu"] .item b')].map((b) => b.textContent)`);
      const index = items.indexOf('chapter-1.md');
      for (let i = 0; i < index; i++) await input().sendKeys(Key.ARROW_DOWN);
      await input().sendKeys(Key.ENTER);
      await waitFor(async () => (await count(`ai-context-chip-file:${chapter}`)) === 1, 'the chapter attached');
      assertEqual(await input().getAttribute('value'), '', 'the @ word is gone');

      await send('$plot-doctor how is the pacing?');
      await waitFor(async () => (await text('agent-log')).includes('## User request\nhow is the pacing?'), 'the reply echoes the request', 30000);
      const log = await text('agent-log');
      assert(log.includes('Kind: project-file') && log.includes('It was a bright morning.'), 'the chapter went to the agent');
      assert(log.includes('Skill: plot-doctor'), 'the skill went to the agent');
      await web.findElement(css('.context-bar .clear')).click();
      await waitFor(async () => (await count('ai-context-bar')) === 0, 'context cleared');

      await send('/plan');
      await waitFor(async () => (await text('agent-mode')) === 'plan', 'still plan mode');
      await send('/act');
      await waitFor(async () => (await text('agent-mode')) === 'act', 'act mode from /act');
      assert(!(await text('agent-log')).includes('/act'), 'local commands add no turn');
    },
  ],
  [
    'fork, rename, save the transcript and delete',
    async () => {
      const source = await activeId();
      await waitFor(() => existsSync(sessionFile(source)), 'the session is in the project');
      const before = await count('agent-turn-user');
      await web.findElement(css('[data-testid="agent-fork"]')).click();
      await waitFor(async () => (await activeId()) !== source, 'a fork');
      const fork = await activeId();
      assertEqual(await count('agent-turn-user'), before, 'the fork shows the transcript');
      await waitFor(() => existsSync(sessionFile(fork)), 'the fork is in the project');

      const [x, y] = await web.executeScript(
        `const r = document.querySelector('[data-testid="ai-agent-session-tab-${fork}"] .title').getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]`,
      );
      await web.actions().move({ x, y, origin: 'viewport' }).doubleClick().perform();
      const edit = await web.wait(until.elementLocated(css(`[data-testid="ai-agent-session-tab-${fork}"] .title-edit`)), 5000);
      await web.executeScript('arguments[0].select()', edit);
      await edit.sendKeys('Pacing notes', Key.ENTER);
      const tabTitle = () => web.executeScript(`return document.querySelector('[data-testid="ai-agent-session-tab-${fork}"] .title')?.textContent ?? document.querySelector('[data-testid="ai-agent-session-tab-${fork}"] .title-edit')?.value`);
      await waitFor(async () => (await tabTitle()) === 'Pacing notes', 'the new title');
      await waitFor(() => JSON.parse(readFileSync(sessionFile(fork), 'utf8')).title === 'Pacing notes', 'the title in the file');

      await web.findElement(css('[data-testid="agent-save"]')).click();
      await waitFor(async () => (await text('agent-save-status'))?.startsWith('Saved · .quillory/chats/Pacing notes-'), 'saved');
      const chats = join(project, '.quillory', 'chats');
      const [saved] = readdirSync(chats);
      assert(/^Pacing notes-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.md$/.test(saved), `transcript name ${saved}`);
      const body = readFileSync(join(chats, saved), 'utf8');
      assert(body.startsWith('# Pacing notes\n\n_Exported from AI Agent · ') && body.includes('## You\n\nhow is the pacing?'), body.slice(0, 300));

      await web.findElement(css(`[data-testid="ai-agent-session-close-${fork}"]`)).click();
      await waitFor(() => !existsSync(sessionFile(fork)), 'the fork file removed');
      assertEqual(await activeId(), source, 'back to the source session');
    },
  ],
  [
    'a session kept in the project is resumed after the panel is reopened',
    async () => {
      const id = await activeId();
      const stored = JSON.parse(readFileSync(sessionFile(id), 'utf8'));
      assert(stored.providerState.claudeStarted === true && stored.turns.length >= 6, 'the file holds the conversation');
      // A session written by another window of this project only reaches the panel through the files.
      const other = { ...stored, id: 'from-files-1', sessionUuid: 'from-files-uuid-1', title: 'From the files', turns: [] };
      writeFileSync(sessionFile('from-files-1'), JSON.stringify(other));

      await togglePanel();
      await waitFor(async () => (await count('ai-agent-panel')) === 0, 'the panel closed');
      await togglePanel();
      await waitFor(async () => (await count('ai-agent-session-tab-from-files-1')) === 1, 'the sessions loaded from the project', 20000);
      assertEqual(await activeId(), id, 'the active session kept');
      assert((await text('agent-log')).includes('how is the pacing?'), 'the transcript shown again');

      await send('are you back?');
      await waitFor(async () => (await text('agent-log')).includes('echo: are you back?'), 'the reply after reopening', 30000);
      const started = JSON.parse(readFileSync(record, 'utf8'));
      assertEqual(started.argv.slice(started.argv.indexOf('--resume'), started.argv.indexOf('--resume') + 2), ['--resume', stored.sessionUuid], 'resumed conversation');
    },
  ],
  [
    'the gear opens the compact settings form in a drawer',
    async () => {
      await web.findElement(css('[data-testid="agent-settings-button"]')).click();
      await web.wait(until.elementLocated(css('[data-testid="agent-drawer"] [data-testid="agent-settings"]')), 5000, 'the drawer with the form');
      assertEqual(await web.findElement(css('[data-testid="agent-drawer"] [data-testid="agent-system-prompt"]')).getAttribute('rows'), '2', 'the compact form');
      assertEqual(await web.findElement(css('[data-testid="agent-drawer"] [data-testid="agent-cli-path"]')).getAttribute('value'), fakeAgent, 'the program path set');
      await web.findElement(css('[data-testid="agent-settings-button"]')).click();
      await waitFor(async () => (await count('agent-drawer')) === 0, 'the drawer closed');
    },
  ],
  [
    '"New Agent Session" with the panel closed opens it with the new session next to the project\'s sessions',
    async () => {
      const files = () => readdirSync(sessionsDir).filter((f) => f.startsWith('agent-'));
      const before = files().length;
      assert(before >= 2, 'the project holds sessions');
      await togglePanel();
      await waitFor(async () => (await count('ai-agent-panel')) === 0, 'the panel closed');
      await web.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).keyDown(Key.SHIFT).sendKeys('n').keyUp(Key.SHIFT).keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
      await web.wait(until.elementLocated(css('[data-testid="ai-agent-panel"]')), 20000, 'the panel opened by the command');
      const tabs = () => web.executeScript(`return [...document.querySelectorAll('[data-testid="ai-agent-session-tabs"] .tab')].map((t) => [t.classList.contains('active'), t.querySelector('.title')?.textContent])`);
      await waitFor(async () => (await tabs()).length === before + 1, 'the new session beside the loaded ones', 20000);
      assertEqual((await tabs()).filter(([a]) => a), [[true, 'New agent']], 'the new session is the active one');
      await waitFor(async () => files().length === before + 1, 'the new session written into the project');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
profile.remove();
process.exit(ok ? 0 : 1);
