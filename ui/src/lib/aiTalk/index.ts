// Public face of the AI chat's settings: the provider profiles and the window's store.
export {
  BUILTIN_PROFILES,
  DEFAULT_SYSTEM_PROMPT,
  SETTINGS_KEY,
  providerPresets,
  type AiProviderProfile,
  type AiTalkSettingsRecord,
} from './profiles';
export { AiTalkSettingsStore, aiTalkSettings, type KeyStore } from './aiTalkSettings.svelte';
// The chat's session store lives from start-up; the panel is loaded lazily by the app's view table.
export { aiTalkSessions } from './store';
export { AiTalkSessions, type AiTalkMessage, type AiTalkSession } from './sessions.svelte';
