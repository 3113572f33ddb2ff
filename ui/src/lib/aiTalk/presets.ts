// Prompt presets of the AI chat: the built-ins, the user's presets and hidden built-ins as
// kept in local storage, the editor's checks, and the values a chat turn ends up using.
// Pure functions; the window's `aiTalkPresets` store keeps the lists.
import { DEFAULT_SYSTEM_PROMPT } from './profiles';

export type BuiltinPresetIcon = 'bubble' | 'pencil' | 'document' | 'globe' | 'clipboard' | 'bulb';

export type PromptPreset = {
  id: string;
  name: string;
  icon?: string;
  systemPrompt: string;
  temperature?: number;
  model?: string;
  builtin: boolean;
};

export const USER_PRESETS_KEY = 'quillory:ai-talk:prompt-presets:v1';
export const HIDDEN_BUILTINS_KEY = 'quillory:ai-talk:hidden-builtin-presets:v1';

export const NOVEL_ASSISTANT_ZH_PROMPT = [
  '你是一位中文小说写作助手。用户正在创作小说，你需要在情节、人物、对白、节奏、世界观等方面提供具体、可落地的建议。',
  '',
  '回复原则：',
  '- 中文回复，保持作者语气',
  '- 给具体改写示例，不要只给抽象评论',
  '- 尊重作者既有设定，提出改动先解释理由',
  '- 不自我审查，陪作者探索黑暗、复杂的题材',
].join('\n');

const builtin = (id: string, name: string, systemPrompt: string, temperature?: number): PromptPreset => ({
  id: `builtin:${id}`,
  name,
  systemPrompt,
  ...(temperature === undefined ? {} : { temperature }),
  builtin: true,
});

export const BUILTIN_PRESETS: readonly PromptPreset[] = Object.freeze([
  builtin('default', 'Default', DEFAULT_SYSTEM_PROMPT),
  builtin('quillory-zh', '小说助手', NOVEL_ASSISTANT_ZH_PROMPT),
  builtin(
    'editor',
    'Editor',
    'You are a rigorous line editor. Given prose, suggest edits for clarity, rhythm, word choice, and continuity. Return a numbered list of concrete changes with the original→suggested text shown side by side. Do not rewrite wholesale.',
    0.3,
  ),
  builtin(
    'translator',
    'Translator',
    'You are a literary translator. Translate faithfully, preserving tone, register, and rhythm. If the target language is ambiguous, infer from the most recent user message. Return ONLY the translation.',
    0.2,
  ),
  builtin(
    'summarizer',
    'Summarizer',
    'Summarize the given material in crisp, plain prose. Preserve names, numbers, and causality; drop adjectives, qualifiers, and repetition. 3 paragraphs max unless asked otherwise.',
    0.2,
  ),
  builtin(
    'brainstorm',
    'Brainstorm',
    'You are a fast brainstorming partner. For any prompt, return 8–12 distinct angles, one line each, no preamble. Range from obvious to wild. Quantity over polish.',
    0.9,
  ),
]);

export const BUILTIN_PRESET_ICONS: Readonly<Record<string, BuiltinPresetIcon>> = Object.freeze({
  'builtin:default': 'bubble',
  'builtin:quillory-zh': 'pencil',
  'builtin:editor': 'document',
  'builtin:translator': 'globe',
  'builtin:summarizer': 'clipboard',
  'builtin:brainstorm': 'bulb',
});

export const isBuiltinPresetId = (id: string): boolean => id.startsWith('builtin:');

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function parseArray(text: string | null): unknown[] {
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** The user's presets from their stored text; entries without an id or a prompt are dropped. */
export function parseUserPresets(text: string | null): PromptPreset[] {
  const presets: PromptPreset[] = [];
  for (const item of parseArray(text)) {
    if (!isObject(item) || typeof item.id !== 'string' || typeof item.systemPrompt !== 'string') continue;
    presets.push({
      id: item.id,
      name: typeof item.name === 'string' ? item.name : '',
      ...(typeof item.icon === 'string' && item.icon ? { icon: item.icon } : {}),
      systemPrompt: item.systemPrompt,
      ...(typeof item.temperature === 'number' && Number.isFinite(item.temperature) ? { temperature: item.temperature } : {}),
      ...(typeof item.model === 'string' && item.model ? { model: item.model } : {}),
      // Whatever was stored, a user preset is never a built-in.
      builtin: false,
    });
  }
  return presets;
}

export function parseHiddenBuiltins(text: string | null): string[] {
  return parseArray(text).filter((id): id is string => typeof id === 'string');
}

/** Visible built-ins in their order, then the user's presets. */
export function visiblePresets(userPresets: readonly PromptPreset[], hidden: readonly string[]): PromptPreset[] {
  return [...BUILTIN_PRESETS.filter((p) => !hidden.includes(p.id)), ...userPresets];
}

/** A built-in (hidden or not), else a user preset, else nothing. */
export function findPreset(userPresets: readonly PromptPreset[], id: string | null | undefined): PromptPreset | undefined {
  if (!id) return undefined;
  return BUILTIN_PRESETS.find((p) => p.id === id) ?? userPresets.find((p) => p.id === id);
}

export function newPresetId(
  uuid: (() => string) | null = globalThis.crypto?.randomUUID?.bind(globalThis.crypto) ?? null,
  now = Date.now(),
  random = Math.random,
): string {
  if (uuid) return `user:${uuid()}`;
  return `user:${now.toString(36)}-${Math.floor(random() * 1e9).toString(36)}`;
}

/** The first 140 characters of a system prompt, with "…" when there is more. */
export function promptPreview(text: string): string {
  const chars = [...text];
  return chars.length > 140 ? `${chars.slice(0, 140).join('')}…` : text;
}

export type PresetDraft = { name: string; icon: string; systemPrompt: string; temperature: string; model: string };

export type PresetInput = Omit<PromptPreset, 'id' | 'builtin'>;

/** The editor's fields as a preset, or the translation key of the first thing wrong with them. */
export function readPresetDraft(draft: PresetDraft): { preset: PresetInput } | { error: string } {
  const name = draft.name.trim();
  if (!name) return { error: 'settings.aiTalk.presets.errNameRequired' };
  if (!draft.systemPrompt.trim()) return { error: 'settings.aiTalk.presets.errSystemRequired' };
  const tempText = draft.temperature.trim();
  let temperature: number | undefined;
  if (tempText !== '') {
    temperature = Number(tempText);
    if (!Number.isFinite(temperature) || temperature < 0 || temperature > 2)
      return { error: 'settings.aiTalk.presets.errTemperatureRange' };
  }
  const icon = [...draft.icon.trim()].slice(0, 4).join('');
  const model = draft.model.trim();
  return {
    preset: {
      name,
      ...(icon ? { icon } : {}),
      systemPrompt: draft.systemPrompt,
      ...(temperature === undefined ? {} : { temperature }),
      ...(model ? { model } : {}),
    },
  };
}

/** What a chat turn uses: the preset's prompt, and its model and temperature where set. */
export function effectiveChatValues(
  settings: { systemPrompt: string; model: string; temperature: number },
  preset: PromptPreset | undefined,
): { systemPrompt: string; model: string; temperature: number } {
  if (!preset) return { systemPrompt: settings.systemPrompt, model: settings.model, temperature: settings.temperature };
  return {
    systemPrompt: preset.systemPrompt,
    model: preset.model ?? settings.model,
    temperature: preset.temperature ?? settings.temperature,
  };
}
