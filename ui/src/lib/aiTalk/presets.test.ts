// Prompt presets: the built-in table, reading stored lists, the editor's checks, previews
// and the values a chat turn uses; and the window's preset store over a real Storage.
import { beforeEach, describe, expect, it } from 'vitest';
import { AiTalkPresetsStore } from './aiTalkPresets.svelte';
import {
  BUILTIN_PRESETS,
  effectiveChatValues,
  HIDDEN_BUILTINS_KEY,
  newPresetId,
  NOVEL_ASSISTANT_ZH_PROMPT,
  parseUserPresets,
  promptPreview,
  readPresetDraft,
  USER_PRESETS_KEY,
  type PresetDraft,
} from './presets';
import { DEFAULT_SYSTEM_PROMPT } from './profiles';

describe('built-in presets', () => {
  it('are the six presets in order with their temperatures and no model', () => {
    expect(BUILTIN_PRESETS.map((p) => [p.id, p.name, p.temperature])).toEqual([
      ['builtin:default', 'Default', undefined],
      ['builtin:quillory-zh', '小说助手', undefined],
      ['builtin:editor', 'Editor', 0.3],
      ['builtin:translator', 'Translator', 0.2],
      ['builtin:summarizer', 'Summarizer', 0.2],
      ['builtin:brainstorm', 'Brainstorm', 0.9],
    ]);
    expect(BUILTIN_PRESETS.every((p) => p.builtin && p.model === undefined)).toBe(true);
    expect(BUILTIN_PRESETS[0].systemPrompt).toBe(DEFAULT_SYSTEM_PROMPT);
    expect(NOVEL_ASSISTANT_ZH_PROMPT.split('\n')).toHaveLength(7);
    expect(NOVEL_ASSISTANT_ZH_PROMPT.split('\n')[1]).toBe('');
  });
});

describe('stored user presets', () => {
  it.each([
    ['missing', null, []],
    ['not JSON', '{oops', []],
    ['not an array', '{"id":"user:a"}', []],
    [
      'a stored built-in flag is ignored and bad entries dropped',
      JSON.stringify([
        { id: 'user:a', name: 'A', systemPrompt: 'p', builtin: true, temperature: 0.5, icon: '✍️', model: 'm' },
        { id: 'user:b', name: 'B' },
        'junk',
        { id: 'user:c', name: 'C', systemPrompt: 'q', temperature: 'hot', model: '' },
      ]),
      [
        { id: 'user:a', name: 'A', systemPrompt: 'p', builtin: false, temperature: 0.5, icon: '✍️', model: 'm' },
        { id: 'user:c', name: 'C', systemPrompt: 'q', builtin: false },
      ],
    ],
  ])('%s', (_name, text, expected) => {
    expect(parseUserPresets(text)).toEqual(expected);
  });
});

describe('preset editor input', () => {
  const draft = (over: Partial<PresetDraft>): PresetDraft => ({
    name: 'Poet',
    icon: '',
    systemPrompt: 'Write verse.',
    temperature: '',
    model: '',
    ...over,
  });
  it.each([
    ['blank name', { name: '   ' }, { error: 'settings.aiTalk.presets.errNameRequired' }],
    ['blank prompt', { systemPrompt: ' \n ' }, { error: 'settings.aiTalk.presets.errSystemRequired' }],
    ['temperature above 2', { temperature: '2.5' }, { error: 'settings.aiTalk.presets.errTemperatureRange' }],
    ['negative temperature', { temperature: '-0.1' }, { error: 'settings.aiTalk.presets.errTemperatureRange' }],
    ['temperature not a number', { temperature: 'warm' }, { error: 'settings.aiTalk.presets.errTemperatureRange' }],
    ['infinite temperature', { temperature: 'Infinity' }, { error: 'settings.aiTalk.presets.errTemperatureRange' }],
    ['blank temperature means none', { temperature: '  ' }, { preset: { name: 'Poet', systemPrompt: 'Write verse.' } }],
    ['the bounds are allowed', { temperature: '2' }, { preset: { name: 'Poet', systemPrompt: 'Write verse.', temperature: 2 } }],
    [
      'name, icon and model trimmed, the prompt kept as typed',
      { name: ' Poet ', icon: ' 🎭 ', model: ' gpt-4o ', systemPrompt: '  Write verse.\n', temperature: '0' },
      { preset: { name: 'Poet', icon: '🎭', model: 'gpt-4o', systemPrompt: '  Write verse.\n', temperature: 0 } },
    ],
  ])('%s', (_name, over, expected) => {
    expect(readPresetDraft(draft(over))).toEqual(expected);
  });
});

describe('helpers', () => {
  it.each([
    ['short', 'abc', 'abc'],
    ['exactly 140', 'x'.repeat(140), 'x'.repeat(140)],
    ['141 characters', 'y'.repeat(141), `${'y'.repeat(140)}…`],
    ['counted in characters, not UTF-16 units', '😀'.repeat(141), `${'😀'.repeat(140)}…`],
  ])('previews %s', (_name, text, expected) => {
    expect(promptPreview(text)).toBe(expected);
  });

  it('makes user ids from a UUID, or from the time and a random number without one', () => {
    expect(newPresetId(() => 'u-u-i-d')).toBe('user:u-u-i-d');
    expect(newPresetId(null, 36 ** 3, () => 0.5)).toBe(`user:1000-${(5e8).toString(36)}`);
  });

  it.each([
    ['no preset', undefined, { systemPrompt: 'S', model: 'M', temperature: 0.7 }],
    ['a preset with all three', { id: 'user:a', name: 'A', systemPrompt: 'P', model: 'PM', temperature: 0.1, builtin: false }, { systemPrompt: 'P', model: 'PM', temperature: 0.1 }],
    ['a preset with a prompt only', BUILTIN_PRESETS[0], { systemPrompt: DEFAULT_SYSTEM_PROMPT, model: 'M', temperature: 0.7 }],
    ['a temperature of 0 is kept', { id: 'user:z', name: 'Z', systemPrompt: 'Z', temperature: 0, builtin: false }, { systemPrompt: 'Z', model: 'M', temperature: 0 }],
  ])('a chat turn with %s', (_name, preset, expected) => {
    expect(effectiveChatValues({ systemPrompt: 'S', model: 'M', temperature: 0.7 }, preset)).toEqual(expected);
  });
});

describe('aiTalkPresets store', () => {
  beforeEach(() => localStorage.clear());
  let n = 0;
  const make = () => new AiTalkPresetsStore(localStorage, () => `user:id-${++n}`);
  const stored = (key: string) => JSON.parse(localStorage.getItem(key)!);

  it('creates, edits and deletes user presets, each change stored at once', () => {
    const s = make();
    const id = s.create({ name: 'Poet', systemPrompt: 'Write verse.', temperature: 1.2 });
    expect(s.all.at(-1)).toEqual({ id, name: 'Poet', systemPrompt: 'Write verse.', temperature: 1.2, builtin: false });
    expect(stored(USER_PRESETS_KEY)).toEqual([s.get(id)]);

    s.update(id, { name: 'Bard', temperature: undefined });
    expect(s.get(id)).toEqual({ id, name: 'Bard', systemPrompt: 'Write verse.', builtin: false });
    // Another store in the same window reads what was stored.
    expect(make().get(id)).toEqual(s.get(id));

    s.update('builtin:editor', { name: 'Mine now' });
    expect(s.get('builtin:editor')!.name).toBe('Editor');

    s.delete(id);
    expect(s.get(id)).toBeUndefined();
    expect(stored(USER_PRESETS_KEY)).toEqual([]);
  });

  it('hides a built-in, which still resolves, and restores it in its place', () => {
    const s = make();
    s.delete('builtin:editor');
    s.delete('builtin:editor');
    expect(s.hiddenBuiltins).toEqual(['builtin:editor']);
    expect(stored(HIDDEN_BUILTINS_KEY)).toEqual(['builtin:editor']);
    expect(s.all.map((p) => p.id)).not.toContain('builtin:editor');
    expect(s.get('builtin:editor')!.temperature).toBe(0.3);
    s.restoreBuiltin('builtin:editor');
    expect(s.all.map((p) => p.id)).toEqual(BUILTIN_PRESETS.map((p) => p.id));
    expect(stored(HIDDEN_BUILTINS_KEY)).toEqual([]);
  });

  it('keeps working in memory when storage refuses writes', () => {
    const full = { getItem: () => null, setItem: () => { throw new DOMException('full', 'QuotaExceededError'); } };
    const s = new AiTalkPresetsStore(full, () => 'user:x');
    expect(s.create({ name: 'A', systemPrompt: 'p' })).toBe('user:x');
    s.delete('builtin:default');
    expect(s.all.map((p) => p.id)).toEqual([...BUILTIN_PRESETS.slice(1).map((p) => p.id), 'user:x']);
  });
});
