// Public face of what the AI panels share: the context library behind mentions, skills and
// slash commands, the composer and its menus, the session tabs, and the project's AI files
// with the load and save protocol.
export * from './context';
export * from './composerMenus';
export * from './files';
export { loadProjectAiAssets, saveAllSessions, type LoadTarget, type SessionFiles } from './projectSessions';
export { caretCoordinates } from './caret';
export { default as AiComposer } from './AiComposer.svelte';
export { default as SessionTabs } from './SessionTabs.svelte';
export { default as ContextBar } from './ContextBar.svelte';
