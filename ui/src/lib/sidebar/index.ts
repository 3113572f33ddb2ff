// Public face of the sidebar: the file actions other parts start (a new scratch file), and
// the sources it reads from subsystems that connect later. The sidebar view itself is
// loaded lazily by the shell (appViews.ts).
export { newScratchFile, newFileInProject } from './fileActions';
export { sidebarSources, type FileHandlerInfo, type PluginFileType } from './sidebarSources.svelte';
