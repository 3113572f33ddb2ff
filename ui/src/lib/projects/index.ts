// The window's open-project flow wired to its stores, and its recent list.
import { commands } from '../bindings';
import { projectStore } from '../stores/projectStore.svelte';
import { settingsStore } from '../stores/settingsStore.svelte';
import { tabsStore } from '../stores/tabsStore.svelte';
import { uiStore } from '../stores/uiStore.svelte';
import { createOpenProject } from './openProject';
import { recentProjects } from './recentProjects.svelte';

export { projectSwitcher, recentProjects, requestProjectSwitcher, type RecentProject } from './recentProjects.svelte';
export { projectName } from './openProject';

export const openProject = createOpenProject({
  commands,
  project: projectStore,
  tabs: tabsStore,
  settings: settingsStore,
  showSidebar: () => {
    uiStore.sidebarVisible = true;
  },
  recent: recentProjects,
});
