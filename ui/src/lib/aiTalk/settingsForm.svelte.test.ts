// The chat settings form in a real DOM over a real local storage and an in-memory credential
// store: profiles added, renamed, switched and deleted through the form, keys kept out of
// local storage, the provider chips, and the prompt preset manager.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import { i18n } from '../i18n';
import AiTalkSettings from './AiTalkSettings.svelte';
import { AiTalkPresetsStore } from './aiTalkPresets.svelte';
import { AiTalkSettingsStore, type KeyStore } from './aiTalkSettings.svelte';
import { HIDDEN_BUILTINS_KEY, USER_PRESETS_KEY } from './presets';
import { SETTINGS_KEY } from './profiles';

let component: ReturnType<typeof mount> | null = null;
let target: HTMLElement;
let keys: Record<string, string>;
let store: AiTalkSettingsStore;
let presets: AiTalkPresetsStore;

const keyStore: KeyStore = {
  async get(ids) {
    return Object.fromEntries(ids.filter((id) => keys[id]).map((id) => [id, keys[id]]));
  },
  async set(id, key) {
    if (key) keys[id] = key;
    else delete keys[id];
    return true;
  },
};

async function open(props: Record<string, unknown> = {}): Promise<void> {
  store = new AiTalkSettingsStore(localStorage, keyStore);
  presets = new AiTalkPresetsStore(localStorage);
  await store.ready;
  target = document.createElement('div');
  document.body.append(target);
  component = mount(AiTalkSettings, { target, props: { store, presets, ...props } });
  flushSync();
}

const q = <T extends HTMLElement = HTMLElement>(id: string) => target.querySelector<T>(`[data-testid="${id}"]`);
const all = (id: string) => [...target.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];

async function type(id: string, text: string): Promise<void> {
  const el = q<HTMLInputElement>(id)!;
  el.value = text;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
  await vi.waitFor(async () => {
    await tick();
  });
}

async function choose(id: string, value: string): Promise<void> {
  const el = q<HTMLSelectElement>(id)!;
  el.value = value;
  el.dispatchEvent(new Event('change', { bubbles: true }));
  flushSync();
  await tick();
}

async function click(id: string): Promise<void> {
  q(id)!.click();
  flushSync();
  await tick();
}

// Settles the store's queued credential writes.
const settled = () => store.update({});

const storedText = () => localStorage.getItem(SETTINGS_KEY) ?? '';

beforeEach(() => {
  i18n.locale = 'en';
  localStorage.clear();
  keys = {};
});
afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('chat settings form: profiles and keys', () => {
  it('adds a profile with a key, renames, switches and deletes it, the key only in the credential store', async () => {
    await open();
    expect(q<HTMLSelectElement>('ai-profile-select')!.value).toBe('openai');
    expect(q('ai-profile-name')).toBeNull();

    await type('ai-base-url', 'http://127.0.0.1:9/v1');
    await type('ai-model', 'gpt-4o');
    await type('ai-api-key', 'sk-open-123');
    await click('ai-profile-save-as');
    await settled();
    const id = store.value.activeProfileId;
    expect(id).toMatch(/^custom-[0-9a-z]+-[0-9a-z]+$/);
    expect(q<HTMLSelectElement>('ai-profile-select')!.selectedOptions[0].textContent).toBe('gpt-4o @ 127.0.0.1');
    expect(keys).toEqual({ openai: 'sk-open-123', [id]: 'sk-open-123' });

    // A trailing space stays in the field while the profile takes the trimmed label.
    await type('ai-profile-name', 'Local box ');
    expect(q<HTMLInputElement>('ai-profile-name')!.value).toBe('Local box ');
    expect(store.value.profiles.find((p) => p.id === id)!.label).toBe('Local box');
    await type('ai-profile-name', '');
    expect(store.value.profiles.find((p) => p.id === id)!.label).toBe('Local box');

    await type('ai-api-key', 'sk-own-456');
    await settled();
    expect(keys[id]).toBe('sk-own-456');
    expect(keys.openai).toBe('sk-open-123');

    await choose('ai-profile-select', 'deepseek');
    expect(q<HTMLInputElement>('ai-base-url')!.value).toBe('https://api.deepseek.com/v1');
    expect(q<HTMLInputElement>('ai-api-key')!.value).toBe('');
    expect(q('ai-profile-name')).toBeNull();
    await choose('ai-profile-select', id);
    expect(q<HTMLInputElement>('ai-api-key')!.value).toBe('sk-own-456');
    expect(q<HTMLInputElement>('ai-profile-name')!.value).toBe('Local box');

    await click('ai-profile-delete');
    await settled();
    expect(store.value.activeProfileId).toBe('openai');
    expect(keys).toEqual({ openai: 'sk-open-123' });
    expect([...q<HTMLSelectElement>('ai-profile-select')!.options].map((o) => o.value)).toEqual([
      'openai',
      'anthropic',
      'deepseek',
      'openrouter',
      'groq',
      'ollama',
      'custom',
    ]);

    // No key ever reached local storage, in any profile or the top-level copy.
    expect(storedText()).not.toMatch(/sk-/);
    expect(Object.keys(localStorage).every((k) => !localStorage.getItem(k)!.includes('sk-'))).toBe(true);
  });

  it('shows the key masked and reads it back from the credential store in a new window', async () => {
    keys = { groq: 'gsk-stored' };
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ activeProfileId: 'groq', profiles: [] }));
    await open();
    const field = q<HTMLInputElement>('ai-api-key')!;
    expect(field.type).toBe('password');
    expect(field.autocomplete).toBe('off');
    expect(field.value).toBe('gsk-stored');
  });

  it('keeps the typed values and the temperature of a provider chip', async () => {
    await open();
    await type('ai-temperature', '1.3');
    await type('ai-api-key', 'sk-a');
    keys.anthropic = 'sk-ant';
    await click('ai-provider-chip-anthropic');
    await settled();
    expect(store.value).toMatchObject({
      activeProfileId: 'anthropic',
      baseUrl: 'https://api.anthropic.com/v1',
      model: 'claude-sonnet-4-5',
      temperature: 1.3,
    });
    expect(q('ai-provider-chip-anthropic')!.title).toBe('https://api.anthropic.com/v1 · claude-sonnet-4-5');
    expect(all('ai-provider-chip-openai').length + all('ai-provider-chip-ollama').length).toBe(2);
    expect(keys.openai).toBe('sk-a');

    await type('ai-temperature', '');
    expect(store.value.temperature).toBe(0);
    await type('ai-system-prompt', 'Be brief.');
    await click('ai-include-current-file');
    await click('ai-include-selection');
    expect(JSON.parse(storedText())).toMatchObject({ systemPrompt: 'Be brief.', includeCurrentFile: true, includeSelection: false });
  });

  it.each([
    [false, 4],
    [true, 2],
  ])('compact %s gives the system prompt %i rows', async (compact, rows) => {
    await open({ compact });
    expect(q<HTMLTextAreaElement>('ai-system-prompt')!.rows).toBe(rows);
  });
});

describe('chat settings form: prompt presets', () => {
  const rowIds = () => all('ai-preset-row').map((r) => r.dataset.presetId);
  const row = (id: string) => target.querySelector<HTMLElement>(`[data-testid="ai-preset-row"][data-preset-id="${id}"]`)!;

  it('lists the built-ins with their tags and hides and restores one after asking', async () => {
    await open();
    expect(rowIds()).toEqual([
      'builtin:default',
      'builtin:quillory-zh',
      'builtin:editor',
      'builtin:translator',
      'builtin:summarizer',
      'builtin:brainstorm',
    ]);
    expect(row('builtin:editor').textContent).toContain('built-in');
    expect(row('builtin:editor').textContent).toContain('temp 0.3');
    expect(row('builtin:editor').querySelector('svg[data-icon="document"]')).not.toBeNull();
    expect(row('builtin:editor').querySelector('[data-testid="ai-preset-edit"]')).toBeNull();

    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    row('builtin:editor').querySelector<HTMLElement>('[data-testid="ai-preset-hide"]')!.click();
    flushSync();
    expect(rowIds()).toContain('builtin:editor');
    row('builtin:editor').querySelector<HTMLElement>('[data-testid="ai-preset-hide"]')!.click();
    flushSync();
    expect(confirm).toHaveBeenLastCalledWith(
      'Hide built-in preset "Editor"? You can restore it later from the hidden section below.',
    );
    expect(rowIds()).not.toContain('builtin:editor');
    expect(all('ai-preset-hidden-row').map((r) => r.dataset.presetId)).toEqual(['builtin:editor']);
    expect(JSON.parse(localStorage.getItem(HIDDEN_BUILTINS_KEY)!)).toEqual(['builtin:editor']);

    await click('ai-preset-restore');
    expect(rowIds()[2]).toBe('builtin:editor');
    expect(all('ai-preset-hidden-row')).toHaveLength(0);
  });

  it('shows a built-in read-only with only a close button', async () => {
    await open();
    row('builtin:translator').querySelector<HTMLElement>('[data-testid="ai-preset-view"]')!.click();
    flushSync();
    const editor = q('ai-preset-editor')!;
    expect(editor.textContent).toContain('View preset');
    expect(q<HTMLInputElement>('ai-preset-name')!.value).toBe('Translator');
    expect([...editor.querySelectorAll('input, textarea')].every((f) => (f as HTMLInputElement).readOnly)).toBe(true);
    expect(q('ai-preset-save')).toBeNull();
    await click('ai-preset-close');
    expect(q('ai-preset-editor')).toBeNull();
  });

  it('refuses bad input in the editor, then creates, edits and deletes a user preset', async () => {
    await open();
    await click('ai-preset-add');
    expect(q('ai-preset-editor')!.textContent).toContain('New preset');
    await type('ai-preset-name', 'Poet');
    await type('ai-preset-system', 'x'.repeat(141));
    await type('ai-preset-temperature', '2.5');
    await click('ai-preset-save');
    expect(q('ai-preset-error')!.textContent).toBe('Temperature must be between 0 and 2.');
    expect(q('ai-preset-editor')).not.toBeNull();
    expect(localStorage.getItem(USER_PRESETS_KEY)).toBeNull();

    await type('ai-preset-temperature', '');
    await type('ai-preset-icon', '🎭');
    await click('ai-preset-save');
    expect(q('ai-preset-editor')).toBeNull();
    const [created] = JSON.parse(localStorage.getItem(USER_PRESETS_KEY)!);
    expect(created).toMatchObject({ name: 'Poet', icon: '🎭', builtin: false });
    expect(created).not.toHaveProperty('temperature');
    const r = row(created.id);
    expect(r.querySelector('[data-testid="ai-preset-preview"]')!.textContent).toBe(`${'x'.repeat(140)}…`);
    expect(r.textContent).toContain('🎭');
    expect(r.textContent).not.toContain('built-in');

    r.querySelector<HTMLElement>('[data-testid="ai-preset-edit"]')!.click();
    flushSync();
    expect(q('ai-preset-editor')!.textContent).toContain('Edit preset');
    await type('ai-preset-model', ' gpt-4o ');
    await type('ai-preset-icon', '');
    await click('ai-preset-save');
    expect(presets.get(created.id)).toMatchObject({ model: 'gpt-4o' });
    expect(presets.get(created.id)).not.toHaveProperty('icon');
    expect(row(created.id).querySelector('svg[data-icon="document"]')).not.toBeNull();

    vi.spyOn(window, 'confirm').mockReturnValue(true);
    row(created.id).querySelector<HTMLElement>('[data-testid="ai-preset-delete"]')!.click();
    flushSync();
    expect(window.confirm).toHaveBeenCalledWith('Delete preset "Poet"? This can\'t be undone.');
    expect(presets.get(created.id)).toBeUndefined();
  });

  it('says so when every preset is hidden', async () => {
    localStorage.setItem(
      HIDDEN_BUILTINS_KEY,
      JSON.stringify(['builtin:default', 'builtin:quillory-zh', 'builtin:editor', 'builtin:translator', 'builtin:summarizer', 'builtin:brainstorm']),
    );
    await open();
    expect(q('ai-presets-empty')!.textContent).toBe('No presets. Click "+ New preset" to create one.');
    expect(all('ai-preset-hidden-row')).toHaveLength(6);
  });
});
