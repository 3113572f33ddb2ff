// Public face of the settings: the window's `settingsStore` with the front end's own
// defaults and the sidebar font-size clamp. The settings dialog is loaded lazily by the
// shell (appViews.ts).
export {
  settingsStore,
  SettingsStore,
  defaultEffectiveSettings,
  clampSidebarFontSize,
  normalizeEffectiveSettings,
} from './settingsStore.svelte';
