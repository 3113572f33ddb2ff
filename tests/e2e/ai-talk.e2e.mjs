// The AI chat panel in the real window against a loopback chat server that streams its
// answers: a question is sent and the answer is watched arriving chunk by chunk, stopped,
// retried and saved into the project (the saved file's bytes are checked); the composer's
// menus attach a file and pick a command; an edit suggestion is accepted into the open
// chapter; the selection is offered as a chip; a rewrite whose passage moved is refused.
// Run: xvfb-run node tests/e2e/ai-talk.e2e.mjs <binary>.
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Driver, Profile, assert, assertEqual, runTests, saveScreenshot, waitFor, webdriver } from './harness.mjs';

const { By, Key, until } = webdriver;
const binary = process.argv[2];
const profile = new Profile();
const project = join(profile.root, 'novel');
mkdirSync(join(project, '.quillory'), { recursive: true });
writeFileSync(join(project, '.quillory', 'project.toml'), '[project]\nname = "Novel"\n');
const chapter = join(project, 'chapter-1.md');
writeFileSync(chapter, '# Chapter 1\n\nIt was a drak night.\n');

// Each request takes the next script: a list of steps, each a chunk text, a "hold" (wait
// until the test releases it) or "end" (send [DONE] and close).
const requests = [];
const scripts = [];
let release = () => {};
const chunk = (text) => `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\n`;
const server = createServer((req, res) => {
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', async () => {
    const closed = new Promise((ok) => res.on('close', ok));
    requests.push({ url: req.url, auth: req.headers.authorization, type: req.headers['content-type'], body: JSON.parse(body), closed });
    const steps = scripts.shift() ?? ['end'];
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    // The role-only first chunk of real providers carries no text and must be skipped.
    res.write(`data: ${JSON.stringify({ choices: [{ delta: { role: 'assistant' } }] })}\n\n`);
    for (const step of steps) {
      if (step === 'hold') await new Promise((ok) => (release = ok));
      else if (step === 'end') res.end('data: [DONE]\n\n');
      else res.write(chunk(step));
    }
  });
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}/v1/`;

const driver = await Driver.start(profile, binary);
const web = await driver.session([project]);
const css = (s) => By.css(s);
const byId = (id) => css(`[data-testid="${id}"]`);
const texts = (id) => web.executeScript(`return [...document.querySelectorAll('[data-testid="${id}"]')].map((e) => e.textContent)`);
const text = (id) => web.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
const click = async (id, index = 0) => (await web.findElements(byId(id)))[index].click();
const answers = () => texts('ai-talk-message-assistant');
const editorText = () => web.executeScript(`return window.__quillory_view?.state.doc.toString() ?? null`);

async function ask(message) {
  const input = await web.findElement(byId('ai-talk-input'));
  await input.sendKeys(message);
  await click('ai-talk-send');
}

const ok = await runTests([
  [
    'an answer streams in, is stopped, retried and saved into the project',
    async () => {
      await web.wait(until.elementLocated(byId('working-layout')), 15000, 'the project did not open');
      await web.executeScript(
        `localStorage.setItem('quillory:ai-talk:settings:v1', JSON.stringify({
           activeProfileId: 'ollama',
           profiles: [{ id: 'ollama', label: 'Ollama (local)', baseUrl: arguments[0], apiKey: 'K', model: 'llama3.2', temperature: 0.7 }],
           systemPrompt: 'Be brief.', includeCurrentFile: false, includeSelection: true }))`,
        base,
      );
      await web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('l').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      await web.wait(until.elementLocated(byId('ai-talk-panel')), 20000, 'no chat panel from Ctrl+Shift+L');

      scripts.push(['Once', 'hold', ' upon', 'hold']);
      await ask('Tell me a story');
      await waitFor(async () => (await answers())[0]?.includes('Once'), 'the first chunk shown');
      assert(!(await answers())[0].includes('upon'), 'the second chunk has not come yet');
      assert((await web.findElements(byId('ai-talk-stop'))).length === 1, 'Stop replaces Send while the answer streams');
      release();
      await waitFor(async () => (await answers())[0]?.includes('Once upon'), 'the second chunk shown');

      const first = requests[0];
      assertEqual([first.url, first.auth, first.type], ['/v1/chat/completions', 'Bearer K', 'application/json'], 'the request line and headers');
      assertEqual(Object.keys(first.body), ['model', 'messages', 'temperature', 'stream'], 'the body keys in order');
      assertEqual(first.body.messages.map((m) => m.role), ['system', 'user'], 'the roles sent');
      assert(first.body.messages[0].content.startsWith('Be brief.\n\nWhen you propose concrete changes'), 'the system prompt and the edit format');
      assertEqual(first.body.messages[1].content, 'Tell me a story', 'the question');

      await click('ai-talk-stop');
      await first.closed;
      await waitFor(async () => (await answers())[0]?.includes('⚠️ cancelled'), 'the cancel shown under the answer');
      assertEqual((await texts('ai-talk-content'))[1], 'Once upon\n\n⚠️ cancelled', 'the answer so far is kept, the cancel under it');

      scripts.push(['Once upon', ' a time.', 'end']);
      await click('ai-talk-retry');
      await waitFor(async () => (await texts('ai-talk-content')).at(-1) === 'Once upon a time.', 'the retried answer');
      assertEqual(requests.length, 2, 'one more request');
      assertEqual(requests[1].body.messages.slice(1), [{ role: 'user', content: 'Tell me a story' }], 'the retry re-sends the conversation up to the question');
      assertEqual(await texts('ai-talk-content'), ['Tell me a story', 'Once upon a time.'], 'the stopped answer was replaced');
      await waitFor(async () => (await web.findElements(byId('ai-talk-send'))).length === 1, 'Send back');

      await click('ai-talk-save');
      const status = await waitFor(async () => {
        const s = await text('ai-talk-status');
        return s?.startsWith('Saved') ? s : null;
      }, 'the saved status');
      const files = readdirSync(join(project, '.quillory', 'chats'));
      assertEqual(files.length, 1, 'one saved chat');
      assertEqual(status, `Saved · .quillory/chats/${files[0]}`, 'the status names the file');
      assert(/^Tell me a story-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.md$/.test(files[0]), `the file name: ${files[0]}`);
      const saved = readFileSync(join(project, '.quillory', 'chats', files[0]), 'utf8');
      const lines = saved.split('\n');
      assert(/^_Exported from AI Talk · \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z_$/.test(lines[2]), `the export line: ${lines[2]}`);
      assertEqual(
        [...lines.slice(0, 2), ...lines.slice(3)].join('\n'),
        '# Tell me a story\n\n\n## You\n\nTell me a story\n\n## Assistant\n\nOnce upon a time.\n',
        'the saved chat',
      );

      const sessions = readdirSync(join(project, '.quillory', 'ai', 'sessions'));
      assert(sessions.length >= 1, 'the sessions are written into the project');
      const stored = sessions.map((f) => JSON.parse(readFileSync(join(project, '.quillory', 'ai', 'sessions', f), 'utf8')));
      assert(
        stored.some((s) => s.title === 'Tell me a story' && s.messages.at(-1).content === 'Once upon a time.'),
        'the finished turn is in its session file',
      );
      await saveScreenshot(web, 'ai-talk-saved.png');
    },
  ],
  [
    'the composer menus attach a chapter and pick a command; an edit suggestion is accepted, one whose text is gone is a conflict',
    async () => {
      await web.findElement(css(`[data-testid="file-tree"] [data-path="${chapter}"]`)).click();
      await waitFor(async () => (await editorText())?.includes('drak'), 'the chapter open in the editor');
      // The @ menu attaches the chapter; the / menu fills in a command.
      const input = await web.findElement(byId('ai-talk-input'));
      await input.sendKeys('@chap');
      await waitFor(async () => (await texts('ai-mention-menu'))[0]?.includes('chapter-1.md'), 'the chapter offered');
      await input.sendKeys(Key.ENTER);
      await web.wait(until.elementLocated(byId(`ai-context-chip-file:${chapter}`)), 5000, 'the chapter attached');
      assertEqual(await input.getAttribute('value'), '', 'the typed mention is gone');
      await input.sendKeys('/');
      await waitFor(async () => (await web.findElements(css('[data-testid="ai-command-menu"] button'))).length === 11, 'all commands');
      await input.sendKeys('re');
      await waitFor(async () => (await web.findElements(css('[data-testid="ai-command-menu"] button'))).length === 1, 'one command');
      await input.sendKeys(Key.TAB);
      assertEqual(await input.getAttribute('value'), '/rewrite ', 'the command picked');
      await web.executeScript(`const b = document.querySelector('[data-testid="ai-context-bar"] .clear'); b.click();`);
      await input.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);

      scripts.push([
        'One typo.\n\n```quillory-edit\nnote: typo\n<<<<<<< SEARCH\na drak night\n=======\na dark night\n>>>>>>> REPLACE\n```',
        'end',
      ]);
      await ask('Check my spelling');
      await waitFor(async () => (await web.findElements(byId('ai-talk-accept'))).length === 1, 'a suggestion card');
      assertEqual((await texts('ai-talk-content')).at(-1), 'One typo.', 'the block is lifted out of the answer');
      await click('ai-talk-accept');
      await waitFor(async () => (await editorText())?.includes('It was a dark night.'), 'the change in the editor');
      await waitFor(async () => (await web.findElement(byId('ai-talk-suggestion')).getAttribute('data-status')) === 'accepted', 'the card accepted');
      assert((await text('ai-talk-suggestion')).includes('✓ Applied'), 'the card says so');

      // The same change proposed again no longer finds its text.
      scripts.push(['Again.\n\n```quillory-edit\n<<<<<<< SEARCH\na drak night\n=======\na dark night\n>>>>>>> REPLACE\n```', 'end']);
      await ask('And now?');
      await waitFor(async () => (await web.findElements(byId('ai-talk-accept'))).length === 1, 'a second card');
      await click('ai-talk-accept');
      await waitFor(async () => (await texts('ai-talk-suggestion')).at(-1)?.includes('Original text not found — document changed?'), 'the conflict text');
      assertEqual(await editorText(), '# Chapter 1\n\nIt was a dark night.\n', 'the chapter unchanged by the conflict');
    },
  ],
  [
    'a rewrite whose passage changed is refused and the chapter is left as it is; taken again it is accepted in place',
    async () => {
      // Select "dark" in the editor.
      await web.executeScript(`
        const view = window.__quillory_view;
        const at = view.state.doc.toString().indexOf('dark');
        view.dispatch({ selection: { anchor: at, head: at + 4 } });
        view.focus();`);
      // The chat offers the selection as a chip; attaching it puts it with the context.
      await waitFor(async () => (await text('ai-selection-suggestion'))?.includes('Selection (4 chars)'), 'the selection chip');
      await web.findElement(css('[data-testid="ai-selection-suggestion"] .label')).click();
      await waitFor(async () => (await web.findElements(css('[data-testid^="ai-context-chip-selection:"]'))).length === 1, 'the selection attached');
      await click('ai-talk-mode-rewrite');
      await web.wait(until.elementLocated(byId('ai-rewrite-instruction')), 5000, 'the selection taken as target');
      await web.findElement(byId('ai-rewrite-instruction')).sendKeys('stronger');
      scripts.push(['pitch-black', 'end']);
      await click('ai-rewrite-run');
      await web.wait(until.elementLocated(byId('ai-rewrite-review')), 10000, 'the review');
      assertEqual(requests.at(-1).body.messages[1].content, 'Instruction: stronger\n\nText to rewrite:\ndark', 'the rewrite request');
      // The writer types in front of the passage: the taken range no longer holds it.
      await web.executeScript(`
        const view = window.__quillory_view;
        view.dispatch({ changes: { from: 0, insert: 'Draft. ' } });`);
      await click('ai-rewrite-accept');
      await waitFor(async () => (await text('ai-rewrite-banner')) === 'Original text not found — document changed?', 'the refusal');
      assertEqual(await editorText(), 'Draft. # Chapter 1\n\nIt was a dark night.\n', 'the chapter as the writer left it');

      // Taken again where the passage now is, the same result is accepted in place.
      await web.executeScript(`
        const view = window.__quillory_view;
        const at = view.state.doc.toString().indexOf('dark');
        view.dispatch({ selection: { anchor: at, head: at + 4 } });`);
      await click('ai-rewrite-take');
      scripts.push(['pitch-black', 'end']);
      await click('ai-rewrite-run');
      await web.wait(until.elementLocated(byId('ai-rewrite-review')), 10000, 'the second review');
      await click('ai-rewrite-accept');
      await waitFor(async () => (await editorText()) === 'Draft. # Chapter 1\n\nIt was a pitch-black night.\n', 'the rewrite in place');
      assertEqual((await web.findElements(byId('ai-rewrite-review'))).length, 0, 'the review closes');
    },
  ],
  [
    'the settings drawer edits the chat settings; a prompt preset chosen for the chat is saved with it and asked with',
    async () => {
      await click('ai-talk-mode-chat');
      await click('ai-talk-settings-button');
      await web.wait(until.elementLocated(css('[data-testid="ai-talk-drawer"] [data-testid="ai-talk-settings"]')), 5000, 'the drawer with the form');
      const prompt = await web.findElement(css('[data-testid="ai-talk-drawer"] [data-testid="ai-system-prompt"]'));
      assertEqual(await prompt.getAttribute('rows'), '2', 'the compact form');
      await prompt.clear();
      await prompt.sendKeys('Be terse.');
      await waitFor(
        async () => (await web.executeScript(`return JSON.parse(localStorage.getItem('quillory:ai-talk:settings:v1')).systemPrompt`)) === 'Be terse.',
        'the system prompt stored',
      );
      await click('ai-talk-settings-button');
      await waitFor(async () => (await web.findElements(byId('ai-talk-drawer'))).length === 0, 'the drawer closed');

      const sessionFile = async () => {
        const id = await web.executeScript(`return localStorage.getItem('quillory:ai-talk:active-session:v1')`);
        const dir = join(project, '.quillory', 'ai', 'sessions');
        const name = readdirSync(dir).find((f) => f === `talk-${id}.json`);
        return name ? JSON.parse(readFileSync(join(dir, name), 'utf8')) : null;
      };
      const asked = () => [requests.at(-1).body.messages[0].content.split('\n\n')[0], requests.at(-1).body.temperature];
      const choose = async (value) => {
        await web.findElement(css(`[data-testid="ai-talk-preset"] option[value="${value}"]`)).click();
        await waitFor(async () => (await sessionFile())?.presetId === (value || undefined), `the chat's preset saved as ${value || 'none'}`);
      };
      assertEqual(
        await web.executeScript(`return [...document.querySelectorAll('[data-testid="ai-talk-preset"] option')].slice(0, 4).map((o) => o.textContent)`),
        ['No preset', 'Default', '小说助手', 'Editor'],
        'the picker lists the presets',
      );

      await choose('builtin:editor');
      scripts.push(['Fine.', 'end']);
      const before = requests.length;
      await ask('Edit me');
      await waitFor(async () => requests.length === before + 1, 'the request with the preset');
      assert(asked()[0].startsWith('You are a rigorous line editor.'), `the preset's system prompt: ${asked()[0]}`);
      assertEqual(asked()[1], 0.3, "the preset's temperature");
      await waitFor(async () => (await web.findElements(byId('ai-talk-send'))).length === 1, 'Send back');

      await choose('');
      scripts.push(['Fine.', 'end']);
      await ask('Again');
      await waitFor(async () => requests.length === before + 2, 'the request without a preset');
      assertEqual(asked(), ['Be terse.', 0.7], "the drawer's system prompt and the profile's temperature");
      await waitFor(async () => (await web.findElements(byId('ai-talk-send'))).length === 1, 'Send back again');
    },
  ],
  [
    '"New Chat Session" with the panel closed opens it with the new chat next to the project\'s chats',
    async () => {
      const dir = join(project, '.quillory', 'ai', 'sessions');
      const before = readdirSync(dir).filter((f) => f.startsWith('talk')).length;
      assert(before >= 1, 'the project holds chats');
      await web.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('l').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
      await waitFor(async () => (await web.findElements(byId('ai-talk-panel'))).length === 0, 'the panel closed');
      await web.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys('n').keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
      await web.wait(until.elementLocated(byId('ai-talk-panel')), 20000, 'the panel opened by the command');
      const tabs = () => web.executeScript(`return [...document.querySelectorAll('[data-testid="ai-talk-session-tabs"] .tab')].map((t) => [t.classList.contains('active'), t.querySelector('.title')?.textContent])`);
      await waitFor(async () => (await tabs()).length === before + 1, 'the new chat beside the loaded ones');
      assertEqual((await tabs()).filter(([a]) => a), [[true, 'New chat']], 'the new chat is the active one');
      await waitFor(async () => readdirSync(dir).filter((f) => f.startsWith('talk')).length === before + 1, 'the new chat written into the project');
    },
  ],
]);

await web.quit().catch(() => {});
await driver.stop();
server.close();
profile.remove();
process.exit(ok ? 0 : 1);
