// Public face of updates: the window's update state, which the shell follows to show the
// banner and the progress modal. The flow (`updater.ts`), the views and the command-line
// shim installer (`cliShim.ts`) are loaded by file on first use.
export { updaterStore, formatBytes, type UpdatePhase } from './updaterStore.svelte';
