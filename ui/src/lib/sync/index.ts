// WebDAV sync in the window: the settings section and the automatic sync.
export { default as SyncSection } from './SyncSection.svelte';
export { armAutoSync, installAutoSync } from './autoSync';
