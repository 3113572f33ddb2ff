// Public face of the AI chat's settings: the provider profiles, the prompt presets, the
// window's two stores and the settings form.
export {
  BUILTIN_PROFILES,
  DEFAULT_SYSTEM_PROMPT,
  SETTINGS_KEY,
  providerPresets,
  type AiProviderProfile,
  type AiTalkSettingsRecord,
} from './profiles';
export { AiTalkSettingsStore, aiTalkSettings, type KeyStore } from './aiTalkSettings.svelte';
export { AiTalkPresetsStore, aiTalkPresets } from './aiTalkPresets.svelte';
export {
  BUILTIN_PRESETS,
  effectiveChatValues,
  HIDDEN_BUILTINS_KEY,
  USER_PRESETS_KEY,
  type PromptPreset,
} from './presets';
export { default as AiTalkSettings } from './AiTalkSettings.svelte';
// The chat's session store lives from start-up; the panel is loaded lazily by the app's view table.
export { aiTalkSessions, requestNewChat } from './store';
export { AiTalkSessions, type AiTalkMessage, type AiTalkSession } from './sessions.svelte';
