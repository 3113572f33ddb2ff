// Public face of the sidebar: the file actions other parts start (a new scratch file), the
// move palette's flag, and the sources it reads from subsystems that connect later. The
// sidebar view and the move palette are loaded lazily by the shell (appViews.ts).
export { newScratchFile, newFileInProject } from './fileActions';
export { sidebarSources, type FileHandlerInfo, type PluginFileType } from './sidebarSources.svelte';
export { movePalette, openMovePalette, closeMovePalette } from './movePalette.svelte';
export { revealLabel } from './platform';
