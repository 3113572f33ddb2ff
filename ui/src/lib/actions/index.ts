// The window's named actions: the command registry that the native menu, keyboard shortcuts,
// the command palette and the panels all run actions through; the shortcuts with their
// store, key handler and recorder; the palette's flag; and the native menu's bridge.
export { commandRegistry, CommandRegistry, secondaryLabelOf, REPEAT_INTERVAL_MS } from './commandRegistry.svelte';
export type { CommandEntry, CommandSpec } from './commandRegistry.svelte';
export {
  shortcutStore,
  ShortcutStore,
  DEFAULT_SHORTCUTS,
  EDITOR_FORMATTING_IDS,
  SHORTCUTS_STORAGE_KEY,
  matchShortcut,
  recordShortcut,
  displayShortcut,
  shortcutRowMatches,
  isApplePlatform,
} from './shortcuts.svelte';
export { ShortcutRecorder } from './shortcutRecorder.svelte';
export { createGlobalKeyHandler, type GlobalKeyDeps } from './globalKeys';
export { commandPalette, togglePalette, closePalette } from './palette.svelte';
export { startMenuRefresh, listenMenuCommands, handleMenuCommand, menuLabels, recentEntries, MENU_LABEL_KEYS } from './menuBridge.svelte';
