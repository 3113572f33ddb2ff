import { describe, expect, it } from 'vitest';
import {
  applyProviderPreset,
  applyUpdate,
  BUILTIN_PROFILES,
  defaultSettings,
  deleteProfile,
  loadSettings,
  providerPresets,
  saveAsNewProfile,
} from './profiles';

const ids = (r: { profiles: { id: string }[] }) => r.profiles.map((p) => p.id);
const BUILTIN_IDS = ['openai', 'anthropic', 'deepseek', 'openrouter', 'groq', 'ollama', 'custom'];

describe('chat settings record', () => {
  it('defaults to the seven built-ins with openai active', () => {
    const d = defaultSettings();
    expect(ids(d)).toEqual(BUILTIN_IDS);
    expect(d).toMatchObject({ activeProfileId: 'openai', model: 'gpt-4o-mini', temperature: 0.7, apiKey: '' });
    expect(d.includeCurrentFile).toBe(false);
    expect(d.includeSelection).toBe(true);
    expect(BUILTIN_PROFILES.find((p) => p.id === 'ollama')!.baseUrl).toBe('http://localhost:11434/v1');
    expect(BUILTIN_PROFILES.filter((p) => p.custom).map((p) => p.id)).toEqual(['custom']);
    expect(providerPresets.map((p) => p.label)).toEqual(['OpenAI', 'Anthropic', 'DeepSeek', 'Groq', 'OpenRouter', 'Ollama (local)']);
  });

  it.each([
    ['nothing stored', null],
    ['unparsable text', '{not json'],
    ['a non-object', '[1,2]'],
  ])('reads %s as the defaults', (_, text) => {
    expect(loadSettings(text)).toEqual(defaultSettings());
  });

  it('loads a record from before profiles into its active built-in, or openai', () => {
    const legacy = { activeProfileId: 'deepseek', baseUrl: 'https://proxy.example/v1', apiKey: 'sk-old', model: 'm1', temperature: 0.2 };
    const r = loadSettings(JSON.stringify(legacy));
    expect(r.profiles.find((p) => p.id === 'deepseek')).toMatchObject({ baseUrl: 'https://proxy.example/v1', apiKey: 'sk-old', model: 'm1', temperature: 0.2 });
    expect(r).toMatchObject({ activeProfileId: 'deepseek', model: 'm1', apiKey: 'sk-old' });
    const noActive = loadSettings(JSON.stringify({ model: 'm2' }));
    expect(noActive.profiles.find((p) => p.id === 'openai')!.model).toBe('m2');
  });

  it('keeps the built-ins first and the stored custom profiles after them', () => {
    const mine = { id: 'custom-abc-1', label: 'Mine', baseUrl: 'https://x.example/v1', apiKey: '', model: 'x', temperature: 1, custom: true };
    const r = loadSettings(JSON.stringify({ activeProfileId: 'custom-abc-1', profiles: [mine, { id: 'groq', model: 'g2' }] }));
    expect(ids(r)).toEqual([...BUILTIN_IDS, 'custom-abc-1']);
    expect(r.profiles.find((p) => p.id === 'groq')).toMatchObject({ model: 'g2', label: 'Groq' });
    expect(r).toMatchObject({ activeProfileId: 'custom-abc-1', baseUrl: 'https://x.example/v1', model: 'x' });
  });

  it('switching profile brings its values up; typing changes only the active profile', () => {
    let r = applyUpdate(defaultSettings(), { activeProfileId: 'deepseek' });
    expect(r).toMatchObject({ baseUrl: 'https://api.deepseek.com/v1', model: 'deepseek-chat' });
    r = applyUpdate(r, { model: 'deepseek-reasoner' });
    expect(r.profiles.find((p) => p.id === 'deepseek')!.model).toBe('deepseek-reasoner');
    expect(r.profiles.find((p) => p.id === 'openai')!.model).toBe('gpt-4o-mini');
    expect(r.model).toBe('deepseek-reasoner');
  });

  it('names a new profile after its model and host', () => {
    const base = applyUpdate(defaultSettings(), { model: 'gpt-4o', baseUrl: 'not a url' });
    const r = saveAsNewProfile(base, '  ', 'custom-t-1');
    expect(r.profiles.at(-1)).toMatchObject({ id: 'custom-t-1', label: 'gpt-4o @ custom', custom: true });
    expect(r.activeProfileId).toBe('custom-t-1');
    const named = saveAsNewProfile(applyUpdate(defaultSettings(), { model: '' }), undefined, 'custom-t-2');
    expect(named.profiles.at(-1)!.label).toBe('Model @ api.openai.com');
  });

  it('deletes only custom profiles; the active one gives way to the first', () => {
    const r = saveAsNewProfile(defaultSettings(), 'Mine', 'custom-t-1');
    const after = deleteProfile(r, 'custom-t-1');
    expect(ids(after)).toEqual(BUILTIN_IDS);
    expect(after.activeProfileId).toBe('openai');
    expect(deleteProfile(r, 'openai')).toBe(r);
    expect(deleteProfile(r, 'nope')).toBe(r);
  });

  it('a chip keeps the profile key and the temperature in use', () => {
    let r = applyUpdate(defaultSettings(), { activeProfileId: 'anthropic', apiKey: 'sk-ant' });
    r = applyUpdate(r, { activeProfileId: 'openai', temperature: 1.3 });
    r = applyProviderPreset(r, 'anthropic');
    expect(r).toMatchObject({ activeProfileId: 'anthropic', apiKey: 'sk-ant', temperature: 1.3, model: 'claude-sonnet-4-5' });
  });
});
