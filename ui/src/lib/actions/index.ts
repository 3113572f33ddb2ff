// Public face of the window's actions: the command registry, the keyboard shortcuts and the
// command palette, which run the same commands as the native menu by their kebab-case ids
// ("toggle-zen", "new-file"). The registry, the shortcut store and the palette live in this
// folder; each feature's actions live in a file beside its widget (for example
// sidebar/actions.ts) and register here, so this folder depends on no feature.
export {};
