// The AI chat's settings record and its provider profiles: the built-ins, reading a stored
// record (also one from before profiles existed), keeping the top-level copy equal to the
// active profile, and the profile edits. Pure functions; the store around them keeps the
// record in local storage and the keys in the credential store.

export type AiProviderProfile = {
  id: string;
  label: string;
  baseUrl: string;
  apiKey: string;
  model: string;
  temperature: number;
  custom?: boolean;
};

export type AiTalkSettingsRecord = {
  activeProfileId: string;
  profiles: AiProviderProfile[];
  baseUrl: string;
  apiKey: string;
  model: string;
  temperature: number;
  systemPrompt: string;
  includeCurrentFile: boolean;
  includeSelection: boolean;
};

export const SETTINGS_KEY = 'quillory:ai-talk:settings:v1';

export const DEFAULT_SYSTEM_PROMPT =
  'You are a helpful writing assistant for novelists: you help writers of novels with plot, characters, dialogue and prose.';

const OPENAI_BASE = 'https://api.openai.com/v1';

const builtin = (id: string, label: string, baseUrl: string, model: string, custom = false): AiProviderProfile => ({
  id,
  label,
  baseUrl,
  apiKey: '',
  model,
  temperature: 0.7,
  ...(custom ? { custom: true } : {}),
});

export const BUILTIN_PROFILES: readonly AiProviderProfile[] = Object.freeze([
  builtin('openai', 'OpenAI', OPENAI_BASE, 'gpt-4o-mini'),
  builtin('anthropic', 'Anthropic-compatible', 'https://api.anthropic.com/v1', 'claude-sonnet-4-5'),
  builtin('deepseek', 'DeepSeek', 'https://api.deepseek.com/v1', 'deepseek-chat'),
  builtin('openrouter', 'OpenRouter', 'https://openrouter.ai/api/v1', 'openai/gpt-4o-mini'),
  builtin('groq', 'Groq', 'https://api.groq.com/openai/v1', 'llama-3.3-70b-versatile'),
  builtin('ollama', 'Ollama (local)', 'http://localhost:11434/v1', 'llama3.2'),
  builtin('custom', 'Custom', OPENAI_BASE, 'gpt-4o-mini', true),
]);

const BUILTIN_IDS = new Set(BUILTIN_PROFILES.map((p) => p.id));
export const isBuiltinProfile = (id: string): boolean => BUILTIN_IDS.has(id);

/** The quick chips of the form; each carries its built-in profile's base URL and model. */
export const providerPresets: readonly { id: string; label: string; baseUrl: string; model: string }[] = Object.freeze(
  (
    [
      ['openai', 'OpenAI'],
      ['anthropic', 'Anthropic'],
      ['deepseek', 'DeepSeek'],
      ['groq', 'Groq'],
      ['openrouter', 'OpenRouter'],
      ['ollama', 'Ollama (local)'],
    ] as const
  ).map(([id, label]) => {
    const p = BUILTIN_PROFILES.find((b) => b.id === id)!;
    return { id, label, baseUrl: p.baseUrl, model: p.model };
  }),
);

const TOP_LEVEL = ['baseUrl', 'apiKey', 'model', 'temperature'] as const;

export function defaultSettings(): AiTalkSettingsRecord {
  const profiles = BUILTIN_PROFILES.map((p) => ({ ...p }));
  return mirror({
    activeProfileId: 'openai',
    profiles,
    baseUrl: '',
    apiKey: '',
    model: '',
    temperature: 0.7,
    systemPrompt: DEFAULT_SYSTEM_PROMPT,
    includeCurrentFile: false,
    includeSelection: true,
  });
}

/** Copies the active profile (or the first one) to the top level. */
export function mirror(record: AiTalkSettingsRecord): AiTalkSettingsRecord {
  const active = record.profiles.find((p) => p.id === record.activeProfileId) ?? record.profiles[0];
  if (!active) return record;
  return {
    ...record,
    activeProfileId: active.id,
    baseUrl: active.baseUrl,
    apiKey: active.apiKey,
    model: active.model,
    temperature: active.temperature,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The record from its stored text; missing or unparsable text gives the defaults. */
export function loadSettings(text: string | null): AiTalkSettingsRecord {
  const defaults = defaultSettings();
  if (text === null) return defaults;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaults;
  }
  if (!isObject(stored)) return defaults;
  const storedProfiles = Array.isArray(stored.profiles) ? (stored.profiles.filter(isObject) as Partial<AiProviderProfile>[]) : null;
  const byId = new Map((storedProfiles ?? []).map((p) => [p.id, p]));
  const legacyActive = typeof stored.activeProfileId === 'string' ? stored.activeProfileId : 'openai';
  const profiles: AiProviderProfile[] = BUILTIN_PROFILES.map((b) => {
    const merged = { ...b, ...(byId.get(b.id) ?? {}) } as AiProviderProfile;
    // A record from before profiles kept one provider's values at the top level.
    if (storedProfiles === null && b.id === legacyActive)
      for (const key of TOP_LEVEL) if (key in stored) (merged as Record<string, unknown>)[key] = stored[key];
    return merged;
  });
  for (const p of storedProfiles ?? [])
    if (typeof p.id === 'string' && !isBuiltinProfile(p.id)) profiles.push(p as AiProviderProfile);
  return mirror({ ...defaults, ...(stored as Partial<AiTalkSettingsRecord>), profiles });
}

/** Lays the changes over the record; values of the four profile fields go to the target profile. */
export function applyUpdate(record: AiTalkSettingsRecord, changes: Partial<AiTalkSettingsRecord>): AiTalkSettingsRecord {
  const next = { ...record, ...changes };
  const target = changes.activeProfileId ?? record.activeProfileId;
  const touched = TOP_LEVEL.filter((k) => k in changes);
  if (touched.length > 0 && next.profiles.some((p) => p.id === target)) {
    next.profiles = next.profiles.map((p) => {
      if (p.id !== target) return p;
      const changed = { ...p };
      for (const key of touched) (changed as Record<string, unknown>)[key] = changes[key];
      return changed;
    });
  }
  return mirror(next);
}

function hostLabel(baseUrl: string): string {
  try {
    return new URL(baseUrl).hostname || 'custom';
  } catch {
    return 'custom';
  }
}

export function newProfileId(now = Date.now(), random = Math.random): string {
  return `custom-${now.toString(36)}-${Math.floor(random() * 1e6).toString(36)}`;
}

/** Adds a custom profile from the current values and makes it active. */
export function saveAsNewProfile(record: AiTalkSettingsRecord, label?: string, id = newProfileId()): AiTalkSettingsRecord {
  const trimmed = (label ?? '').trim();
  const name = trimmed || `${record.model || 'Model'} @ ${hostLabel(record.baseUrl)}`;
  const profile: AiProviderProfile = {
    id,
    label: name,
    baseUrl: record.baseUrl,
    apiKey: record.apiKey,
    model: record.model,
    temperature: record.temperature,
    custom: true,
  };
  return mirror({ ...record, profiles: [...record.profiles, profile], activeProfileId: id });
}

export function renameProfile(record: AiTalkSettingsRecord, id: string, label: string): AiTalkSettingsRecord {
  const trimmed = label.trim();
  if (!trimmed) return record;
  return { ...record, profiles: record.profiles.map((p) => (p.id === id ? { ...p, label: trimmed } : p)) };
}

/** Built-in and unknown ids change nothing. */
export function deleteProfile(record: AiTalkSettingsRecord, id: string): AiTalkSettingsRecord {
  if (isBuiltinProfile(id) || !record.profiles.some((p) => p.id === id)) return record;
  const profiles = record.profiles.filter((p) => p.id !== id);
  const activeProfileId = record.activeProfileId === id ? (profiles[0]?.id ?? 'openai') : record.activeProfileId;
  return mirror({ ...record, profiles, activeProfileId });
}

/** A chip makes its profile active with the chip's address and model, keeping the temperature in use. */
export function applyProviderPreset(record: AiTalkSettingsRecord, presetId: string): AiTalkSettingsRecord {
  const preset = providerPresets.find((p) => p.id === presetId);
  if (!preset) return record;
  return applyUpdate(record, {
    activeProfileId: preset.id,
    baseUrl: preset.baseUrl,
    model: preset.model,
    temperature: record.temperature,
  });
}

/** What local storage keeps: the record with every key blanked. */
export function storedForm(record: AiTalkSettingsRecord): AiTalkSettingsRecord {
  return { ...record, apiKey: '', profiles: record.profiles.map((p) => ({ ...p, apiKey: '' })) };
}

/** The keys a record holds in the clear, by profile id. */
export function clearKeys(record: AiTalkSettingsRecord): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const p of record.profiles) if (p.apiKey) keys[p.id] = p.apiKey;
  return keys;
}

/** The record with the credential store's keys filled in; a key still held in the clear wins (it is moved there next). */
export function withKeys(record: AiTalkSettingsRecord, keys: Record<string, string>): AiTalkSettingsRecord {
  return mirror({
    ...record,
    profiles: record.profiles.map((p) => (!p.apiKey && keys[p.id] ? { ...p, apiKey: keys[p.id] } : p)),
  });
}
