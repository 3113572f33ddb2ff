// The load and save protocol between a panel's session store and the project's AI files.
import { describe, expect, it, vi } from 'vitest';
import type { AiPromptAssets } from '../bindings';
import { loadProjectAiAssets, saveAllSessions, type SessionFiles } from './projectSessions';

type S = { id: string; title: string };

function fakeStore(sessions: S[], activeId: string | null) {
  return {
    sessions,
    activeId,
    replaceAll(list: S[], active: string | null) {
      this.sessions = list;
      this.activeId = active && list.some((s) => s.id === active) ? active : (list[0]?.id ?? null);
    },
  };
}

function fakeFiles(stored: Record<string, string>, assets: Partial<AiPromptAssets> = {}) {
  const writes: [string, unknown][] = [];
  const api: SessionFiles = {
    listPromptAssets: async () => ({ commands: [], skills: [], memory: null, ...assets }),
    listSessionFiles: async (_p, kind) => Object.keys(stored).map((id) => ({ id, kind, path: `/p/${id}`, updatedAt: null })),
    readSessionFile: async (_p, _k, id) => stored[id] ?? null,
    writeSessionFile: async (_p, _k, id, s) => void writes.push([id, s]),
  };
  return { api, writes };
}

const target = () => ({ skills: [] as string[], attached: [] as string[], setSkills(s: { id: string }[]) { this.skills = s.map((x) => x.id); }, attach(a: { id: string; label: string }) { this.attached.push(`${a.id}:${a.label}`); } });

describe('loadProjectAiAssets', () => {
  it('replaces the store by the project sessions in listed order, keeping the active one', async () => {
    const store = fakeStore([{ id: 'local', title: 'L' }], 'b');
    const { api, writes } = fakeFiles({ b: '{"id":"b","title":"B"}', gone: null as unknown as string, a: '{"id":"a","title":"A"}' });
    const t = target();
    await loadProjectAiAssets('/p', 'agent', store, t, api);
    expect(store.sessions.map((s) => s.id)).toEqual(['b', 'a']);
    expect(store.activeId).toBe('b');
    expect(writes).toEqual([]);
    expect(t.skills).toEqual(['builtin/line-editor', 'builtin/plot-doctor']);
  });

  it('a project without sessions receives the store sessions', async () => {
    const store = fakeStore([{ id: 'x', title: 'X' }, { id: 'y', title: 'Y' }], 'x');
    const { api, writes } = fakeFiles({});
    await loadProjectAiAssets('/p', 'agent', store, target(), api);
    expect(writes.map(([id]) => id)).toEqual(['x', 'y']);
  });

  it.each([
    ['', []],
    ['remember the river', ['memory:Project memory']],
  ])('memory %j gives attachments %j, with project skills after the built-in ones', async (content, attached) => {
    const skill = { id: 'skills/voice.md', kind: 'skill', path: '/p/.quillory/ai/skills/voice.md', name: 'voice', content: 'v' };
    const memory = { id: 'memory.md', kind: 'memory', path: '/p/.quillory/ai/memory.md', name: 'memory', content };
    const { api } = fakeFiles({}, { skills: [skill], memory });
    const t = target();
    await loadProjectAiAssets('/p', 'agent', fakeStore([], null), t, api);
    expect(t.attached).toEqual(attached);
    expect(t.skills).toEqual(['builtin/line-editor', 'builtin/plot-doctor', 'skills/voice.md']);
  });

  it('a broken session file stops the load with a warning and keeps the local sessions', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const store = fakeStore([{ id: 'local', title: 'L' }], 'local');
    const { api } = fakeFiles({ a: '{"id":"a"}', b: '{broken' });
    await loadProjectAiAssets('/p', 'agent', store, target(), api);
    expect(store.sessions.map((s) => s.id)).toEqual(['local']);
    expect(warn.mock.calls[0][0]).toBe('[ai-agent] failed to load project AI assets');
    warn.mockRestore();
  });
});

describe('saveAllSessions', () => {
  it('writes every session and swallows failures; nothing without a project', async () => {
    const store = fakeStore([{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }], 'a');
    const written: string[] = [];
    const api = { writeSessionFile: async (_p: string, _k: string, id: string) => (id === 'a' ? Promise.reject('IO error: full') : void written.push(id)) };
    await saveAllSessions('/p', 'agent', store, api);
    expect(written).toEqual(['b']);
    await saveAllSessions(null, 'agent', store, api);
    expect(written).toEqual(['b']);
  });
});
