// Public face of the window's project: the project store with its tree, the tree's order,
// the path helpers, the view settings the tree follows, the open-project flow (wired to the
// stores by the shell), the recent list with its switcher and quick keys, and the welcome
// screen. The project switcher is part of the lazily loaded sidebar, which takes it by its
// file so that it stays in the sidebar's chunk.
export { projectStore, ProjectStore, type TreeNode } from './projectStore.svelte';
export { baseName, parentPath, joinPath, isPathInside } from './paths';
export {
  SORT_MODES,
  DEFAULT_SORT_MODE,
  normalizeSortMode,
  compareEntries,
  sortEntries,
  type SortMode,
  type SortableEntry,
} from './sortOrder';
export { ARABIC, formatNumber, parseNumberToken, type NumberStyle } from './chapterNumbers';
export { viewSettings, DEFAULT_VIEW, type ViewSettingsSource } from './viewSettings.svelte';
export { createOpenProject, projectName, type OpenProjectDeps } from './openProject';
export { projectSwitcher, recentProjects, type RecentProject } from './recentProjects.svelte';
export { quickKeyTarget } from './quickKeys';
export { default as WelcomeScreen } from './WelcomeScreen.svelte';
