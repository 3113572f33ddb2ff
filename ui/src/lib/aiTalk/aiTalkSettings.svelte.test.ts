import { describe, expect, it } from 'vitest';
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
});
