// What a plugin page may do in its frame: run its scripts and load its own files from its
// origin, but never move the window's own page elsewhere (no top navigation).
export const PAGE_SANDBOX = 'allow-scripts allow-same-origin allow-forms allow-modals allow-downloads';
