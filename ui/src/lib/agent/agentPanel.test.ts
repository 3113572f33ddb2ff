// The panel's send steps, local commands and session actions, against a stand-in for the
// core that records what reaches it.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const core = vi.hoisted(() => ({
  calls: [] as [string, Record<string, unknown>][],
  files: new Map<string, string>(),
  folders: new Set<string>(),
  sessions: new Map<string, string>(),
  unknownOnce: false,
}));

vi.mock('../ipc', () => ({
  listen: async () => () => {},
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    core.calls.push([cmd, args]);
    switch (cmd) {
      case 'claude_cli_send':
        if (core.unknownOnce) {
          core.unknownOnce = false;
          throw `Unknown claude session: ${args.sessionId}`;
        }
        return null;
      case 'read_file':
        if (core.files.has(args.path as string)) return core.files.get(args.path as string);
        throw `File not found: ${args.path}`;
      case 'list_directory': {
        const dir = args.path as string;
        if (!core.folders.has(dir)) throw `File not found: ${dir}`;
        return [...core.folders]
          .filter((f) => f.startsWith(`${dir}/`) && !f.slice(dir.length + 1).includes('/'))
          .map((f) => ({ name: f.slice(dir.length + 1), path: f, is_dir: true, size: 0, mtime: null, ctime: null }));
      }
      case 'create_directory':
        core.folders.add(`${args.parentDir}/${args.name}`);
        return `${args.parentDir}/${args.name}`;
      case 'list_ai_sessions':
        return [...core.sessions.keys()].map((id) => ({ id, kind: 'agent', path: `/p/.quillory/ai/sessions/agent-${id}.json`, updatedAt: 0 }));
      case 'read_ai_session':
        return core.sessions.get(args.id as string) ?? null;
      case 'write_ai_session':
        core.sessions.set(args.id as string, args.bodyJson as string);
        return null;
      case 'list_ai_prompt_assets':
        return { commands: [], skills: [], memory: null };
      case 'create_file_with_body':
        core.files.set(`${args.dir}/${args.filename}`, args.body as string);
        return `${args.dir}/${args.filename}`;
      default:
        return null;
    }
  },
}));

import { projectStore } from '../projects';
import { AgentPanelController } from './agentPanel.svelte';
import { aiAgentSessions as store, requestNewAgentSession } from './store';
import { commandInstruction, parseSlashCommand } from '../persistence';

const sent = () => core.calls.filter(([c]) => c === 'claude_cli_send').map(([, a]) => JSON.parse(a.line as string).message.content[0].text);
const named = (cmd: string) => core.calls.filter(([c]) => c === cmd).map(([, a]) => a);

beforeEach(() => {
  core.calls = [];
  core.files.clear();
  core.sessions.clear();
  core.folders = new Set(['/p']);
  store.replaceAll([], null);
  projectStore.dirPath = '/p';
  projectStore.files = [{ name: 'chapter-1.md', path: '/p/chapter-1.md', is_dir: false, size: 5, mtime: null, ctime: null, expanded: false, loading: false }];
  core.files.set('/p/chapter-1.md', 'Once.');
});

async function typed(panel: AgentPanelController, text: string) {
  panel.composer = text;
  await panel.send();
}

describe('sending', () => {
  const rewrite = commandInstruction(parseSlashCommand('/rewrite'))!;
  it.each([
    ['plain text', 'hello  there', 'hello there', 'hello there'],
    ['a prompt command with text', '/rewrite make it tighter', 'make it tighter', `${rewrite}\n\nUser request: make it tighter`],
    ['a prompt command alone', '/rewrite', '/rewrite', `${rewrite}\n\nUser request: /rewrite`],
    ['an unknown slash word', '/unknown x', '/unknown x', '/unknown x'],
    ['lines become one line', 'one\ntwo', 'one two', 'one two'],
  ])('%s', async (_what, text, display, outbound) => {
    const panel = new AgentPanelController();
    await typed(panel, text);
    expect(sent()).toEqual([outbound]);
    expect(store.active?.turns[0]).toMatchObject({ role: 'user', displayText: display, text: outbound });
    expect(panel.composer).toBe('');
  });

  it('a message of mentions only shows what was typed and sends the file it names', async () => {
    const panel = new AgentPanelController();
    await typed(panel, '@file:chapter');
    const [text] = sent();
    expect(text).toBe('## Context 1: File: chapter-1.md\nKind: project-file\nPath: /p/chapter-1.md\n\nOnce.\n\n## User request\n@file:chapter');
    expect(store.active?.turns[0]).toMatchObject({ displayText: '@file:chapter', attachments: [{ id: 'file:/p/chapter-1.md', kind: 'project-file', path: '/p/chapter-1.md' }] });
  });

  it('a skill stays attached to the following messages', async () => {
    const panel = new AgentPanelController();
    await typed(panel, '$plot-doctor check pacing');
    await typed(panel, 'and now?');
    const [first, second] = sent();
    expect(first).toContain('## Context 1: Skill: plot-doctor\nKind: manual-note\nPath: builtin');
    expect(first.endsWith('## User request\ncheck pacing')).toBe(true);
    expect(second).toContain('Skill: plot-doctor');
    expect(panel.attachments.map((a) => a.id)).toEqual(['skill:builtin/plot-doctor']);
  });

  it.each([['/plan'], ['/plan and more text'], ['/act']])('%j switches mode and sends nothing', async (text) => {
    const panel = new AgentPanelController();
    await typed(panel, text);
    expect(sent()).toEqual([]);
    expect(store.active?.mode).toBe(text.startsWith('/plan') ? 'plan' : 'act');
    expect(store.active?.turns).toEqual([]);
    expect(named('claude_cli_kill')).toHaveLength(1);
    expect(named('write_ai_session')).toHaveLength(1);
  });

  it('an unknown session is started again and the message sent once more', async () => {
    const panel = new AgentPanelController();
    await typed(panel, 'first');
    core.calls = [];
    core.unknownOnce = true;
    await typed(panel, 'second');
    expect(named('claude_cli_spawn')).toHaveLength(1);
    expect(sent()).toEqual(['second', 'second']);
    expect(panel.banner).toBeNull();
  });

  it('the user turn is saved into the project before the agent starts', async () => {
    const panel = new AgentPanelController();
    await typed(panel, 'hi');
    const order = core.calls.map(([c]) => c);
    expect(order.indexOf('write_ai_session')).toBeLessThan(order.indexOf('claude_cli_spawn'));
    expect(named('write_ai_session')[0]).toMatchObject({ projectDir: '/p', kind: 'agent', id: store.activeId });
  });
});

describe('local commands and session actions', () => {
  const turns = () =>
    store.updateTurns(store.ensureOne(), [
      { role: 'user', text: 'outbound', displayText: 'Tell me', attachments: [] },
      { role: 'assistant', text: '', cards: [{ kind: 'tool', name: 'Read' }] },
    ]);

  it('/compact needs two turns, then keeps working notes', async () => {
    const panel = new AgentPanelController();
    store.updateTurns(store.ensureOne(), [{ role: 'user', text: 'x', displayText: 'x', attachments: [] }]);
    await typed(panel, '/compact');
    expect(panel.saveStatus).toBe('Need a longer session to compact.');
    turns();
    await typed(panel, '/compact');
    expect(store.active?.turns).toEqual([
      { role: 'assistant', text: 'Session compacted. Preserve these working notes for future turns:\n\nUSER: Tell me\nCLAUDE: tool', cards: [] },
    ]);
    expect(sent()).toEqual([]);
  });

  it('/clear starts a new conversation and stops the old process', async () => {
    const panel = new AgentPanelController();
    turns();
    const before = store.active!.sessionUuid;
    await typed(panel, '/clear');
    expect(store.active?.turns).toEqual([]);
    expect(named('claude_cli_kill')).toEqual([{ sessionId: before }]);
  });

  it.each([
    ['no turns', false, true, 'Nothing to save.'],
    ['no project', true, false, 'Open a project first.'],
  ])('save with %s says so', async (_what, withTurns, withProject, status) => {
    const panel = new AgentPanelController();
    store.ensureOne();
    if (withTurns) turns();
    if (!withProject) projectStore.dirPath = null;
    await typed(panel, '/save');
    expect(panel.saveStatus).toBe(status);
  });

  it('save creates the chats folder when missing and writes the transcript', async () => {
    const panel = new AgentPanelController();
    turns();
    await panel.saveTranscript();
    expect(core.folders.has('/p/.quillory/chats')).toBe(true);
    const [path, body] = [...core.files].find(([p]) => p.startsWith('/p/.quillory/chats/'))!;
    expect(path).toMatch(/^\/p\/\.quillory\/chats\/Tell me-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.md$/);
    expect(body).toContain('# Tell me\n\n_Exported from AI Agent · ');
    expect(body).toContain('## You\n\nTell me\n\n## Claude\n\n> 🔧 **Read**\n\n```\n\n```\n');
    expect(panel.saveStatus).toBe(`Saved · .quillory/chats/${path.slice('/p/.quillory/chats/'.length)}`);
  });

  it('fork, rename and delete each save the sessions; deleting the last leaves a new one', async () => {
    const panel = new AgentPanelController();
    turns();
    const source = store.activeId!;
    await panel.fork();
    expect(store.sessions).toHaveLength(2);
    expect(store.active?.title).toBe('Tell me fork');
    await panel.rename(store.activeId!, 'Draft two');
    expect(store.active?.title).toBe('Draft two');
    const forked = store.activeId!;
    await panel.deleteSession(forked);
    await panel.deleteSession(source);
    expect(store.sessions).toHaveLength(1);
    expect(store.active?.turns).toEqual([]);
    expect(named('delete_ai_session').map((a) => a.id)).toEqual([forked, source]);
    expect(named('write_ai_session').length).toBeGreaterThanOrEqual(4);
  });

  it('picking a file candidate attaches its text read then and drops the typed @ word', async () => {
    const panel = new AgentPanelController();
    panel.composer = 'read @chap';
    const [candidate] = panel.candidates;
    await panel.pickMention(`@${candidate.id}`, candidate);
    expect(panel.composer).toBe('read ');
    expect(panel.attachments).toMatchObject([{ id: 'file:/p/chapter-1.md', content: 'Once.', estimatedChars: 5 }]);
  });
});

describe('a new session asked for by the window command', () => {
  const saved = (id: string, title: string) =>
    JSON.stringify({ id, providerId: 'claude', mode: 'act', title, createdAt: 1, updatedAt: 1, sessionUuid: `u-${id}`, turns: [], providerState: {} });

  it.each([
    ['asked before the panel opens', true],
    ['asked while the panel is open', false],
  ])('%s, it outlives the load of the project sessions and is written into the project', async (_what, before) => {
    core.sessions.set('old', saved('old', 'Earlier work'));
    const panel = new AgentPanelController();
    if (before) requestNewAgentSession();
    const mounting = panel.mount();
    if (!before) requestNewAgentSession();
    await mounting;
    await vi.waitFor(() => expect(store.sessions).toHaveLength(2));
    expect(store.sessions.map((s) => s.title)).toEqual(['New agent', 'Earlier work']);
    expect(store.active?.title).toBe('New agent');
    await vi.waitFor(() => expect(core.sessions.has(store.activeId!)).toBe(true));
    // Taken once: mounting again does not make another.
    await panel.unmount();
    const again = new AgentPanelController();
    await again.mount();
    expect(store.sessions).toHaveLength(2);
    await again.unmount();
  });
});
