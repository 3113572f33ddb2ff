import { describe, expect, it, vi } from 'vitest';
import { AiTalkSettingsStore, type KeyStore } from './aiTalkSettings.svelte';
import { SETTINGS_KEY } from './profiles';

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v), items };
}

function memoryKeys(initial: Record<string, string> = {}, fail = false) {
  const entries: Record<string, string> = { ...initial };
  const store: KeyStore = {
    async get(ids) {
      return Object.fromEntries(ids.filter((id) => entries[id]).map((id) => [id, entries[id]]));
    },
    async set(id, key) {
      if (fail) return false;
      if (key) entries[id] = key;
      else delete entries[id];
      return true;
    },
  };
  return { store, entries };
}

describe('aiTalkSettings store', () => {
  it('keeps keys in the credential store and never in local storage', async () => {
    const storage = memoryStorage();
    const keys = memoryKeys({ deepseek: 'sk-deep' });
    const s = new AiTalkSettingsStore(storage, keys.store);
    await s.ready;
    expect(s.value.profiles.find((p) => p.id === 'deepseek')!.apiKey).toBe('sk-deep');

    await s.update({ apiKey: 'sk-open' });
    expect(keys.entries.openai).toBe('sk-open');
    expect(storage.items.get(SETTINGS_KEY)).not.toContain('sk-');
    await s.update({ activeProfileId: 'deepseek' });
    expect(s.value.apiKey).toBe('sk-deep');

    const id = await s.saveAsNewProfile('Mine');
    expect(keys.entries[id]).toBe('sk-deep');
    await s.deleteProfile(id);
    expect(keys.entries[id]).toBeUndefined();
    expect(JSON.parse(storage.items.get(SETTINGS_KEY)!).profiles.every((p: { apiKey: string }) => p.apiKey === '')).toBe(true);
  });

  it('moves a key found in the clear into the credential store and blanks it', async () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ activeProfileId: 'groq', apiKey: 'gsk-clear', model: 'g' }) });
    const keys = memoryKeys();
    const s = new AiTalkSettingsStore(storage, keys.store);
    await s.ready;
    expect(s.value).toMatchObject({ activeProfileId: 'groq', apiKey: 'gsk-clear', model: 'g' });
    expect(keys.entries.groq).toBe('gsk-clear');
    expect(storage.items.get(SETTINGS_KEY)).not.toContain('gsk-clear');
  });

  it('keeps a key in memory, never in storage, when the credential store fails', async () => {
    const storage = memoryStorage();
    const s = new AiTalkSettingsStore(storage, memoryKeys({}, true).store);
    await s.ready;
    await s.update({ apiKey: 'sk-kept' });
    expect(s.value.apiKey).toBe('sk-kept');
    expect(storage.items.get(SETTINGS_KEY)).not.toContain('sk-kept');
  });

  it('writes a key typed a keystroke at a time in order, even when the core answers out of order', async () => {
    const calls: { key: string; done: (ok: boolean) => void }[] = [];
    const slow: KeyStore = {
      get: async () => ({}),
      set: (_id, key) => new Promise((done) => calls.push({ key, done })),
    };
    const store = new AiTalkSettingsStore(memoryStorage(), slow);
    await store.ready;
    const first = store.update({ apiKey: 'a' });
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    const second = store.update({ apiKey: 'ab' });
    const third = store.update({ apiKey: 'abc' });
    // Later writes wait for the one under way, and then write what is current, once.
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toHaveLength(1);
    calls[0].done(true);
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    calls[1].done(true);
    await Promise.all([first, second, third]);
    expect(calls.map((c) => c.key)).toEqual(['a', 'abc']);
  });
});
