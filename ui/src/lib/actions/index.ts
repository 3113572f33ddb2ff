// The window's named actions: the command registry that the native menu, keyboard shortcuts,
// the command palette and the panels all run actions through. Each feature keeps the actions
// it contributes in a file beside its own widget and registers them here.
export { commandRegistry, CommandRegistry, secondaryLabelOf, REPEAT_INTERVAL_MS } from './commandRegistry.svelte';
export type { CommandEntry, CommandSpec } from './commandRegistry.svelte';
