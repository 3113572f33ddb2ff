import { describe, expect, it } from 'vitest';
import { ACTIVE_KEY, AgentSessions, SESSIONS_KEY, type AgentTurn } from './agentSessions.svelte';

function memoryStorage(init: Record<string, string> = {}): Storage {
  const m = new Map(Object.entries(init));
  return {
    get length() {
      return m.size;
    },
    clear: () => m.clear(),
    getItem: (k) => m.get(k) ?? null,
    key: (i) => [...m.keys()][i] ?? null,
    removeItem: (k) => void m.delete(k),
    setItem: (k, v) => void m.set(k, v),
  };
}

const user = (text: string): AgentTurn => ({ role: 'user', text, displayText: text, attachments: [] });

describe('AgentSessions', () => {
  it('loads defaults, falls back on bad JSON and on a stale active id', () => {
    expect(new AgentSessions(memoryStorage({ [SESSIONS_KEY]: '{oops' }), () => {}).sessions).toEqual([]);
    const storage = memoryStorage({ [SESSIONS_KEY]: JSON.stringify([{ id: 'a', sessionUuid: 'u-a', turns: [] }]), [ACTIVE_KEY]: 'gone' });
    const store = new AgentSessions(storage, () => {});
    expect(store.active).toMatchObject({ id: 'a', providerId: 'claude', mode: 'act', providerState: {} });
    expect(storage.getItem(ACTIVE_KEY)).toBe('a');
  });

  it('keeps 30 sessions and stops the process of one pushed out', () => {
    const stopped: string[] = [];
    const store = new AgentSessions(memoryStorage(), (u) => stopped.push(u));
    for (let i = 0; i < 30; i++) store.create();
    const oldest = store.sessions[29];
    store.create();
    expect(store.sessions.length).toBe(30);
    expect(store.sessions.some((s) => s.id === oldest.id)).toBe(false);
    expect(stopped).toEqual([oldest.sessionUuid]);
  });

  it('derives titles, adds costs and clears into a new conversation', () => {
    const stopped: string[] = [];
    const storage = memoryStorage();
    const store = new AgentSessions(storage, (u) => stopped.push(u));
    const id = store.create();
    store.updateTurns(id, [user('x'.repeat(40))], 0);
    expect(store.active?.title).toBe('x'.repeat(40));
    expect(store.active?.totalCost).toBe(0);
    const other = store.create();
    store.updateTurns(other, [user('  ' + 'y'.repeat(41) + '\nmore')]);
    expect(store.active?.title).toBe('y'.repeat(39) + '…');
    expect(store.active?.totalCost).toBeUndefined();
    const before = store.active!.sessionUuid;
    store.patchProviderState(other, { claudeStarted: true });
    store.setMode(other, 'plan');
    store.clearTurns(other);
    expect(stopped).toEqual([before]);
    expect(store.active).toMatchObject({ turns: [], title: 'New agent', providerState: {}, mode: 'plan' });
    expect(store.active?.sessionUuid).not.toBe(before);
    expect(JSON.parse(storage.getItem(SESSIONS_KEY)!)[0].sessionUuid).toBe(store.active?.sessionUuid);
  });

  it('deleting the active session activates the first remaining one', () => {
    const store = new AgentSessions(memoryStorage(), () => {});
    const a = store.create();
    const b = store.create();
    store.setActive('nope');
    expect(store.activeId).toBe(b);
    store.delete(b);
    expect(store.activeId).toBe(a);
    store.delete(a);
    expect(store.activeId).toBeNull();
  });
});
