// Public face of the draft-note panel: nothing beyond the panel itself, which the shell loads
// lazily by its file (appViews.ts); the session and its timing are the panel's own.
export { SAVE_DELAY_MS } from './draftSession.svelte';
