// The chat panel's turns against a scripted bridge: each started stream answers with the
// next list of events, and a cancel ends a held stream with the bridge's "cancelled".
import { beforeEach, describe, expect, it, vi } from 'vitest';

type Event = { kind: 'chunk'; data: string } | { kind: 'done' } | { kind: 'error'; message: string; status: number | null };
const bridge = vi.hoisted(() => ({
  scripts: [] as (Event[] | 'hold' | 'refuse')[],
  bodies: [] as { messages: { role: string; content: string }[]; temperature: number }[],
  handlers: new Map<string, (e: { payload: Event }) => void>(),
  pending: new Map<string, Event[] | 'hold'>(),
  next: 0,
  files: new Map<string, string>(),
  calls: [] as string[],
  memory: '',
}));

vi.mock('../ipc', async (original) => ({
  ...(await original<typeof import('../ipc')>()),
  // The AI file commands over a map of session bodies by id.
  invoke: async (cmd: string, args: Record<string, string>) => {
    bridge.calls.push(cmd);
    if (cmd === 'list_ai_prompt_assets')
      return { commands: [], skills: [], memory: bridge.memory ? { id: 'memory', kind: 'memory', path: '/p/.quillory/ai/memory.md', name: 'memory', content: bridge.memory } : null };
    if (cmd === 'list_ai_sessions') return [...bridge.files.keys()].map((id) => ({ id, kind: 'talk', path: `/p/${id}.json`, updatedAt: 0 }));
    if (cmd === 'read_ai_session') return bridge.files.get(args.id) ?? null;
    if (cmd === 'write_ai_session') return void bridge.files.set(args.id, args.bodyJson);
    if (cmd === 'delete_ai_session') return void bridge.files.delete(args.id);
    throw new Error(`unexpected ${cmd}`);
  },
  listen: async (event: string, handler: (e: { payload: Event }) => void) => {
    const id = event.replace('ai-stream://', '');
    bridge.handlers.set(id, handler);
    const script = bridge.pending.get(id);
    if (Array.isArray(script)) queueMicrotask(() => script.forEach((payload) => handler({ payload })));
    return () => bridge.handlers.delete(id);
  },
}));
vi.mock('../bindings', async (original) => {
  const real = await original<typeof import('../bindings')>();
  return {
    ...real,
    commands: {
      ...real.commands,
      getAiProfileKeys: async () => ({ status: 'ok', data: {} }),
      setAiProfileKey: async () => ({ status: 'ok', data: null }),
      aiFetchStreamStart: async (req: { body: string }) => {
        const script = bridge.scripts.shift() ?? [{ kind: 'done' }];
        if (script === 'refuse') return { status: 'error', error: 'Invalid input: http:// only allowed for localhost, got host x' };
        bridge.bodies.push(JSON.parse(req.body));
        const id = `s${++bridge.next}`;
        bridge.pending.set(id, script);
        return { status: 'ok', data: id };
      },
      aiFetchStreamCancel: async (id: string) => {
        queueMicrotask(() => bridge.handlers.get(id)?.({ payload: { kind: 'error', message: 'cancelled', status: null } }));
        return { status: 'ok', data: null };
      },
    },
  };
});

import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { paneViews } from '../editor';
import { projectStore } from '../projects';
import { editorViews, tabsStore } from '../workspace';
import { AiTalkPresetsStore } from './aiTalkPresets.svelte';
import { ChatPanel, NO_KEY_MESSAGE } from './chatPanel.svelte';
import { BUILTIN_PRESETS } from './presets';
import { aiTalkSessions, requestNewChat } from './store';

const chunk = (text: string): Event => ({ kind: 'chunk', data: JSON.stringify({ choices: [{ delta: { content: text } }] }) });
const flush = () => new Promise((r) => setTimeout(r, 0));

function panel(): ChatPanel {
  return new ChatPanel({ copy: async () => {}, scroll: () => {} });
}
const messages = () => aiTalkSessions.active?.messages.map((m) => [m.role, m.content]);

beforeEach(async () => {
  projectStore.dirPath = null;
  bridge.files.clear();
  bridge.calls = [];
  bridge.memory = '';
  bridge.scripts = [];
  bridge.bodies = [];
  aiTalkSessions.replaceAll([], null);
  aiTalkSessions.create();
  await panel().settings.update({ apiKey: 'K', baseUrl: 'http://127.0.0.1:9/v1', systemPrompt: 'Be brief.', includeCurrentFile: false });
});

describe('a chat turn', () => {
  it('streams the answer into the message and keeps an error under what came', async () => {
    const p = panel();
    bridge.scripts.push([chunk('Hel'), { kind: 'chunk', data: 'not json' }, { kind: 'error', message: 'Unauthorized', status: 401 }]);
    p.text = 'Hi';
    await p.send();
    expect(messages()).toEqual([
      ['user', 'Hi'],
      ['assistant', 'Hel\n\n⚠️ Unauthorized (HTTP 401)'],
    ]);
    expect(p.busy).toBe(false);
    expect(p.text).toBe('');
  });

  it('shows a refused start with no status', async () => {
    const p = panel();
    bridge.scripts.push('refuse');
    p.text = 'Hi';
    await p.send();
    expect(messages()?.[1]).toEqual(['assistant', '\n\n⚠️ Invalid input: http:// only allowed for localhost, got host x']);
  });

  it('runs /clear without a request, even without a key, and warns about a missing key keeping the input', async () => {
    const p = panel();
    aiTalkSessions.updateMessages(aiTalkSessions.activeId!, [{ role: 'user', content: 'old' }]);
    await p.settings.update({ apiKey: '' });
    p.text = '/clear';
    await p.send();
    expect(messages()).toEqual([]);
    p.text = 'Hello there';
    await p.send();
    expect(messages()).toEqual([['assistant', NO_KEY_MESSAGE]]);
    expect(p.text).toBe('Hello there');
    expect(bridge.bodies).toEqual([]);
  });

  it('sends a command with its instruction and skills as context that stays for later turns', async () => {
    const p = panel();
    p.text = '/summarize the chapter $plot-doctor';
    await p.send();
    const sent = bridge.bodies[0].messages;
    expect(sent.map((m) => m.role)).toEqual(['system', 'user', 'user']);
    expect(sent[1].content).toContain('## Context 1: Skill: plot-doctor\nKind: manual-note\nPath: builtin\n\n# Plot Doctor');
    expect(sent[1].content.endsWith('## User request\nUse the attached context for this turn.')).toBe(true);
    expect(sent[2].content).toBe(
      'Summarize the attached material. Preserve names, chronology, causality, and unresolved questions.\n\nUser request: the chapter',
    );
    expect(p.attachments.map((a) => [a.id, a.kind])).toEqual([['skill:builtin/plot-doctor', 'skill']]);
  });

  it("asks with the session's prompt preset where it sets a value, else with the settings; choosing one is saved", async () => {
    projectStore.dirPath = '/p';
    const presets = new AiTalkPresetsStore(null, () => 'user:mine');
    presets.create({ name: 'Mine', icon: '🦊', systemPrompt: 'Speak as a fox.', model: 'fox-1' });
    const p = new ChatPanel({ presets, copy: async () => {}, scroll: () => {} });
    const settings = p.settings.value;
    const asked = () => {
      const body = bridge.bodies.at(-1)! as unknown as { model: string; temperature: number; messages: { content: string }[] };
      return [body.messages[0].content.split('\n\n')[0], body.model, body.temperature];
    };
    const cases: [string | null, [string, string, number]][] = [
      ['builtin:editor', [BUILTIN_PRESETS.find((x) => x.id === 'builtin:editor')!.systemPrompt, settings.model, 0.3]],
      ['user:mine', ['Speak as a fox.', 'fox-1', settings.temperature]],
      [null, ['Be brief.', settings.model, settings.temperature]],
    ];
    for (const [presetId, expected] of cases) {
      await p.setPreset(presetId);
      expect(aiTalkSessions.active?.presetId).toBe(presetId ?? undefined);
      expect(JSON.parse(bridge.files.get(aiTalkSessions.activeId!)!).presetId).toBe(presetId ?? undefined);
      p.text = 'Hi';
      await p.send();
      expect(asked()).toEqual(expected);
    }
  });

  it('stops a running answer, which then shows the cancel, and retries up to the question', async () => {
    const p = panel();
    bridge.scripts.push('hold');
    p.text = 'Tell me';
    const turn = p.send();
    await vi.waitFor(() => expect(p.streamId).not.toBeNull());
    bridge.handlers.get(p.streamId!)!({ payload: chunk('Once') });
    await flush();
    expect(messages()?.[1]).toEqual(['assistant', 'Once']);
    await p.stop();
    await turn;
    expect(messages()?.[1]).toEqual(['assistant', 'Once\n\n⚠️ cancelled']);

    bridge.scripts.push([chunk('Again'), { kind: 'done' }]);
    await p.retry(1);
    expect(messages()).toEqual([
      ['user', 'Tell me'],
      ['assistant', 'Again'],
    ]);
    expect(bridge.bodies[1].messages.slice(1)).toEqual([{ role: 'user', content: 'Tell me' }]);
  });

  it('edits an early question, discarding what followed', async () => {
    const p = panel();
    const id = aiTalkSessions.activeId!;
    aiTalkSessions.updateMessages(id, [
      { role: 'user', content: 'one' },
      { role: 'assistant', content: 'a' },
      { role: 'user', content: 'two' },
      { role: 'assistant', content: 'b' },
    ]);
    p.startEdit(0);
    p.editDraft = '  first  ';
    bridge.scripts.push([chunk('new'), { kind: 'done' }]);
    await p.sendEdit();
    expect(messages()).toEqual([
      ['user', 'first'],
      ['assistant', 'new'],
    ]);
  });
});

describe('saving a chat', () => {
  it('answers the save-chat window event only while mounted', async () => {
    const p = panel();
    p.mount();
    window.dispatchEvent(new CustomEvent('quillory:ai-talk:save-chat'));
    await flush();
    expect(p.status).toBe('This chat is empty.');
    aiTalkSessions.updateMessages(aiTalkSessions.activeId!, [{ role: 'user', content: 'Hi' }]);
    window.dispatchEvent(new CustomEvent('quillory:ai-talk:save-chat'));
    await flush();
    expect(p.status).toBe('Open a project first.');
    p.destroy();
    p.status = null;
    window.dispatchEvent(new CustomEvent('quillory:ai-talk:save-chat'));
    await flush();
    expect(p.status).toBeNull();
  });
});

describe('compacting', () => {
  const two = () =>
    aiTalkSessions.updateMessages(aiTalkSessions.activeId!, [
      { role: 'user', content: 'U' },
      { role: 'assistant', content: 'A' },
    ]);

  it('replaces the conversation by the summary, asked at temperature 0.2', async () => {
    const p = panel();
    two();
    bridge.scripts.push([chunk('Sum'), chunk('mary'), { kind: 'done' }]);
    await p.compact();
    expect(messages()).toEqual([['system', 'Summary']]);
    expect(bridge.bodies[0].temperature).toBe(0.2);
    expect(bridge.bodies[0].messages[1]).toEqual({ role: 'user', content: 'USER: U\n\nASSISTANT: A' });
  });

  it('keeps the conversation when the provider refuses, and when stopped by a tab switch', async () => {
    const p = panel();
    two();
    bridge.scripts.push([{ kind: 'error', message: 'Unauthorized', status: 401 }]);
    await p.compact();
    expect(messages()?.at(-1)).toEqual(['assistant', 'Compact failed: Unauthorized']);
    expect(messages()).toHaveLength(3);

    const first = aiTalkSessions.activeId!;
    const other = aiTalkSessions.create();
    aiTalkSessions.updateMessages(other, [{ role: 'user', content: 'X' }]);
    aiTalkSessions.setActive(first);
    bridge.scripts.push('hold');
    const run = p.compact();
    await vi.waitFor(() => expect(p.streamId).not.toBeNull());
    await p.selectSession(other);
    await run;
    expect(aiTalkSessions.sessions.find((s) => s.id === first)?.messages.at(-1)).toEqual({ role: 'assistant', content: 'Compact failed: cancelled' });
    expect(aiTalkSessions.sessions.find((s) => s.id === first)?.messages).toHaveLength(4);
    expect(aiTalkSessions.sessions.find((s) => s.id === other)?.messages).toEqual([{ role: 'user', content: 'X' }]);
  });

  it('asks for a longer chat and for a key before anything is sent', async () => {
    const p = panel();
    await p.compact();
    expect(p.status).toBe('Need a longer conversation to compact.');
    two();
    await p.settings.update({ apiKey: '' });
    await p.compact();
    expect(p.status).toBe('Set an API key before compacting.');
    expect(bridge.bodies).toEqual([]);
  });
});

describe("the project's copies of the sessions", () => {
  const session = (id: string, content: string) => ({ id, title: content, createdAt: 1, updatedAt: 1, messages: [{ role: 'user', content }] });

  it('writes the store into a project that has no session files, with the memory attached', async () => {
    projectStore.dirPath = '/p';
    bridge.memory = 'Ann is 12.';
    aiTalkSessions.updateMessages(aiTalkSessions.activeId!, [{ role: 'user', content: 'local' }]);
    const p = panel();
    await p.loadProjectAiAssets();
    expect(JSON.parse(bridge.files.get(aiTalkSessions.activeId!)!)).toEqual(aiTalkSessions.active);
    expect(p.attachments.map((a) => [a.id, a.kind, a.label])).toEqual([['memory', 'memory', 'Project memory']]);
    // Once per opening of the panel.
    await p.loadProjectAiAssets();
    expect(bridge.calls.filter((c) => c === 'list_ai_prompt_assets')).toHaveLength(1);
  });

  it("replaces the store by the project's sessions, and a broken file stops the load leaving the store", async () => {
    projectStore.dirPath = '/p';
    bridge.files.set('b', JSON.stringify(session('b', 'from project')));
    await panel().loadProjectAiAssets();
    expect(aiTalkSessions.sessions.map((s) => s.id)).toEqual(['b']);
    expect(aiTalkSessions.activeId).toBe('b');

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    bridge.files.set('c', '{broken');
    await panel().loadProjectAiAssets();
    expect(aiTalkSessions.sessions.map((s) => s.id)).toEqual(['b']);
    expect(warn).toHaveBeenCalledWith('[ai-talk] failed to load project AI assets', expect.anything());
    warn.mockRestore();
  });

  it.each([
    ['asked before the panel opens', true],
    ['asked while the panel is open', false],
  ])('a new chat %s outlives the load of the project sessions and is written into the project', async (_what, before) => {
    projectStore.dirPath = '/p';
    bridge.files.set('b', JSON.stringify(session('b', 'from project')));
    const p = panel();
    if (before) requestNewChat();
    p.mount();
    if (!before) requestNewChat();
    await vi.waitFor(() => expect(aiTalkSessions.sessions).toHaveLength(2));
    expect(aiTalkSessions.sessions.map((s) => s.title)).toEqual(['New chat', 'from project']);
    expect(aiTalkSessions.active?.title).toBe('New chat');
    await vi.waitFor(() => expect(bridge.files.has(aiTalkSessions.activeId!)).toBe(true));
    p.destroy();
    // Taken once: opening the panel again makes no other.
    const again = panel();
    again.mount();
    await flush();
    expect(aiTalkSessions.sessions).toHaveLength(2);
    again.destroy();
  });

  it('deletes the file of a deleted session and saves the rest after a finished turn', async () => {
    projectStore.dirPath = '/p';
    const p = panel();
    const gone = aiTalkSessions.activeId!;
    await p.newSession();
    expect(bridge.files.has(gone)).toBe(true);
    await p.deleteSession(gone);
    expect(bridge.files.has(gone)).toBe(false);
    bridge.scripts.push([chunk('ok'), { kind: 'done' }]);
    p.text = 'Hi';
    await p.send();
    expect(JSON.parse(bridge.files.get(aiTalkSessions.activeId!)!).messages).toEqual([
      { role: 'user', content: 'Hi' },
      { role: 'assistant', content: 'ok' },
    ]);
  });
});

describe('changes to the open document', () => {
  // A tab with a live editor view, as the editor pane registers it.
  function openDoc(path: string, doc: string, from = 0, to = 0): EditorView {
    tabsStore.openTab(path, doc);
    const view = new EditorView({ doc, selection: EditorSelection.single(from, to) });
    const id = tabsStore.activeTab!.id;
    paneViews.set(id, view);
    editorViews.register(id, {
      getText: () => view.state.doc.toString(),
      setText: (text) => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } }),
      focus: () => view.focus(),
      selection: () => ({ from: view.state.selection.main.from, to: view.state.selection.main.to }),
    });
    return view;
  }
  const block = (search: string, replace: string) => '```quillory-edit\n<<<<<<< SEARCH\n' + search + '\n=======\n' + replace + '\n>>>>>>> REPLACE\n```';
  const answer = (content: string) =>
    aiTalkSessions.updateMessages(aiTalkSessions.activeId!, [
      { role: 'user', content: 'fix' },
      { role: 'assistant', content },
    ]);
  const status = () => aiTalkSessions.active?.messages[1].suggestionStatus;

  beforeEach(() => tabsStore.closeAll());

  it('accepts every open suggestion in order against the text the previous ones left', async () => {
    const view = openDoc('/p/a.md', 'one cat, one cat; two dogs; the end');
    answer(`Fixes:\n${block('one cat', 'a cat')}\n${block('three', '3')}\n${block('; two dogs', '')}`);
    await panel().acceptAll(1);
    expect(view.state.doc.toString()).toBe('a cat, one cat; the end');
    expect(status()).toEqual({ 'edit-0': 'accepted', 'edit-1': 'conflict', 'edit-2': 'accepted' });
    expect(tabsStore.activeTab?.content).toBe('a cat, one cat; the end');
  });

  it('records a rejection and changes nothing; a decided card is not accepted again by Accept all', async () => {
    const view = openDoc('/p/a.md', 'x y');
    answer(`${block('x', 'X')}\n${block('y', 'Y')}`);
    const p = panel();
    await p.rejectSuggestion(1, 'edit-0');
    await p.acceptAll(1);
    expect(view.state.doc.toString()).toBe('x Y');
    expect(status()).toEqual({ 'edit-0': 'rejected', 'edit-1': 'accepted' });
  });

  it('refuses a rewrite whose range no longer holds its text, or whose tab is no longer active', async () => {
    const view = openDoc('/p/a.md', 'It was a dark night.', 9, 13);
    const p = panel();
    p.mode = 'rewrite';
    p.trackSelection();
    expect(p.target).toMatchObject({ from: 9, to: 13, original: 'dark' });
    p.result = 'black';
    view.dispatch({ changes: { from: 0, insert: 'So. ' } });
    p.acceptRewrite();
    expect(p.banner).toBe('Original text not found — document changed?');
    expect(view.state.doc.toString()).toBe('So. It was a dark night.');
    expect(p.result).toBe('black');

    view.dispatch({ changes: { from: 0, to: 4 } });
    openDoc('/p/b.md', 'It was a dark night.');
    p.acceptRewrite();
    expect(view.state.doc.toString()).toBe('It was a dark night.');
    expect(paneViews.get(tabsStore.activeTab!.id)!.state.doc.toString()).toBe('It was a dark night.');

    tabsStore.activateTab(tabsStore.findByPath('/p/a.md')!.id);
    p.acceptRewrite();
    expect(view.state.doc.toString()).toBe('It was a black night.');
    expect([p.target, p.result, p.instruction]).toEqual([null, '', '']);
  });

  it('asks for a selection when there is none to rewrite', () => {
    openDoc('/p/a.md', 'text', 2, 2);
    const p = panel();
    p.useCurrentSelection();
    expect(p.banner).toBe('Select text in the editor first, then try again.');
    expect(p.target).toBeNull();
  });
});
