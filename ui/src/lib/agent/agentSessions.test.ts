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

describe('AgentSessions fork, rename, compact and replaceAll', () => {
  const assistant = (text: string): AgentTurn => ({ role: 'assistant', text, cards: [] });

  it('forks whole or up to a turn into a new conversation', () => {
    const storage = memoryStorage();
    const store = new AgentSessions(storage, () => {});
    const id = store.create();
    store.updateTurns(id, [user('one'), assistant('two'), user('three')], 0.5);
    store.patchProviderState(id, { claudeStarted: true });
    store.markInterrupted(id);
    const source = store.active!;

    const cases: [number | undefined, number][] = [
      [undefined, 3],
      [1, 2],
      [0, 1],
    ];
    for (const [last, count] of cases) {
      const copy = store.fork(id, last)!;
      const forked = store.active!;
      expect(store.activeId).toBe(copy);
      expect(forked).toMatchObject({ title: 'one fork', interrupted: false, providerState: { forkedFrom: id }, mode: source.mode });
      expect(forked.turns).toHaveLength(count);
      expect(forked.totalCost).toBeUndefined();
      expect(forked.sessionUuid).not.toBe(source.sessionUuid);
      expect(forked.id).not.toBe(id);
      expect(storage.getItem(ACTIVE_KEY)).toBe(copy);
    }
    expect(store.fork('missing')).toBeNull();
  });

  it('forking at the cap stops the process of the session pushed out', () => {
    const stopped: string[] = [];
    const store = new AgentSessions(memoryStorage(), (u) => stopped.push(u));
    for (let i = 0; i < 30; i++) store.create();
    const oldest = store.sessions[29];
    store.fork(store.sessions[0].id);
    expect(store.sessions).toHaveLength(30);
    expect(stopped).toEqual([oldest.sessionUuid]);
  });

  it.each([
    ['  Draft notes  ', 'Draft notes'],
    ['', 'Untitled'],
    ['   ', 'Untitled'],
    ['z'.repeat(45), 'z'.repeat(40)],
  ])('renames %j to %j', (typed, title) => {
    const store = new AgentSessions(memoryStorage(), () => {});
    const id = store.create();
    store.rename(id, typed);
    expect(store.active?.title).toBe(title);
  });

  it('an "Untitled" session takes its title from the next turns, a chosen one stays', () => {
    const store = new AgentSessions(memoryStorage(), () => {});
    const id = store.create();
    store.rename(id, ' ');
    store.updateTurns(id, [user('first words')]);
    expect(store.active?.title).toBe('first words');
    store.rename(id, 'Chosen');
    store.updateTurns(id, [user('other words')]);
    expect(store.active?.title).toBe('Chosen');
  });

  it('compacts the active session into one assistant turn', () => {
    const store = new AgentSessions(memoryStorage(), () => {});
    const id = store.create();
    store.updateTurns(id, [user('a'), assistant('b')]);
    store.compactActive('notes');
    expect(store.active?.turns).toEqual([{ role: 'assistant', text: 'notes', cards: [] }]);
  });

  it('replaceAll applies defaults and keeps the active session only when listed', () => {
    const storage = memoryStorage();
    const store = new AgentSessions(storage, () => {});
    const kept = store.create();
    const loaded = [
      { id: 'p1', sessionUuid: 'u1', title: 'One', createdAt: 1, updatedAt: 1, turns: [] },
      { id: kept, sessionUuid: 'u2', title: 'Two', createdAt: 1, updatedAt: 1, turns: [] },
    ] as unknown as Parameters<typeof store.replaceAll>[0];
    store.replaceAll(loaded, kept);
    expect(store.activeId).toBe(kept);
    expect(store.sessions[0]).toMatchObject({ providerId: 'claude', mode: 'act', providerState: {} });
    expect(JSON.parse(storage.getItem(SESSIONS_KEY)!).map((s: { id: string }) => s.id)).toEqual(['p1', kept]);
    store.replaceAll(loaded, 'gone');
    expect(store.activeId).toBe('p1');
    store.replaceAll([], 'p1');
    expect(store.activeId).toBeNull();
    expect(storage.getItem(ACTIVE_KEY)).toBeNull();
  });
});
