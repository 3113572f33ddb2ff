import { describe, expect, it } from 'vitest';
import { ACTIVE_KEY, AiTalkSessions, LEGACY_KEY, SESSIONS_KEY, deriveTitle, type AiTalkMessage } from './sessions.svelte';

function memoryStorage(init: Record<string, string> = {}) {
  const m = new Map(Object.entries(init));
  return { map: m, getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) };
}
const user = (content: string): AiTalkMessage => ({ role: 'user', content });

describe('chat titles', () => {
  it.each([
    [[user('  Chapter notes\nmore text')], 'Chapter notes'],
    [[user('x'.repeat(45))], `${'x'.repeat(39)}…`],
    [[user('x'.repeat(40))], 'x'.repeat(40)],
    [[{ role: 'assistant', content: 'hi' } as AiTalkMessage], 'New chat'],
    [[user('   \nsecond')], 'second'],
    [[user('  \t ')], 'New chat'],
  ])('%j', (messages, title) => {
    expect(deriveTitle(messages)).toBe(title);
  });
});

describe('AiTalkSessions', () => {
  it('takes over the legacy history once', () => {
    const storage = memoryStorage({ [LEGACY_KEY]: JSON.stringify([user('Old chat'), { role: 'assistant', content: 'ok' }]) });
    const store = new AiTalkSessions(storage);
    expect(store.sessions).toHaveLength(1);
    expect(store.active).toMatchObject({ title: 'Old chat', messages: [user('Old chat'), { role: 'assistant', content: 'ok' }] });
    expect(storage.map.has(LEGACY_KEY)).toBe(false);
    expect(JSON.parse(storage.map.get(SESSIONS_KEY)!)).toHaveLength(1);
    expect(storage.map.get(ACTIVE_KEY)).toBe(store.activeId);
  });

  it('reads unparsable sessions as none and keeps a stored active id only when it exists', () => {
    expect(new AiTalkSessions(memoryStorage({ [SESSIONS_KEY]: '{no' })).sessions).toEqual([]);
    const list = [{ id: 'a', title: 't', createdAt: 1, updatedAt: 1, messages: [] }, { id: 'b', title: 'u', createdAt: 1, updatedAt: 1, messages: [] }];
    expect(new AiTalkSessions(memoryStorage({ [SESSIONS_KEY]: JSON.stringify(list), [ACTIVE_KEY]: 'b' })).activeId).toBe('b');
    expect(new AiTalkSessions(memoryStorage({ [SESSIONS_KEY]: JSON.stringify(list), [ACTIVE_KEY]: 'gone' })).activeId).toBe('a');
  });

  it('keeps 50 sessions, dropping the last of the list', () => {
    const store = new AiTalkSessions(memoryStorage());
    const first = store.create();
    for (let i = 0; i < 49; i++) store.create();
    expect(store.sessions.at(-1)!.id).toBe(first);
    store.create();
    expect(store.sessions).toHaveLength(50);
    expect(store.sessions.some((s) => s.id === first)).toBe(false);
  });

  it('renames to Untitled when blank and derives the title again on the next messages', () => {
    const store = new AiTalkSessions(memoryStorage());
    const id = store.create('builtin:x');
    expect(store.active?.presetId).toBe('builtin:x');
    store.rename(id, '   ');
    expect(store.active?.title).toBe('Untitled');
    store.updateMessages(id, [user('Plot holes')]);
    expect(store.active?.title).toBe('Plot holes');
    store.rename(id, 'y'.repeat(50));
    expect(store.active?.title).toBe('y'.repeat(40));
  });

  it('deletes, compacts, clears and cycles', () => {
    const storage = memoryStorage();
    const store = new AiTalkSessions(storage);
    const a = store.create();
    const b = store.create();
    store.updateMessages(b, [user('one'), { role: 'assistant', content: 'two' }]);
    store.compactActive('summary');
    expect(store.active?.messages).toEqual([{ role: 'system', content: 'summary' }]);
    store.activateNext();
    expect(store.activeId).toBe(a);
    store.activateNext();
    expect(store.activeId).toBe(b);
    store.clearMessages(b);
    expect(store.active).toMatchObject({ messages: [], title: 'New chat' });
    store.delete(b);
    expect(store.activeId).toBe(a);
    store.delete(a);
    expect(store.activeId).toBeNull();
    expect(storage.map.has(ACTIVE_KEY)).toBe(false);
    expect(store.ensureOne()).toBe(store.activeId);
  });
});
