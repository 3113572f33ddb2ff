// The window's open-project flow wired to its stores, and its recent list.
import { commands } from '../bindings';
import { projectStore } from './projectStore.svelte';
import { settingsStore } from '../settings/settingsStore.svelte';
import { tabsStore } from '../workspace/tabsStore.svelte';
import { uiStore } from '../shell/uiStore.svelte';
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

/**
 * The folders this process was started with open in the first window that asks: the
 * first one here. Opening further folders in new windows and the queued files belong to
 * the window's event hub, which takes this over when it drains the queues itself.
 */
export async function openPendingProjects(): Promise<void> {
  try {
    const folders = await commands.getPendingOpenProjects();
    if (Array.isArray(folders) && folders.length > 0) await openProject(folders[0]);
  } catch {
    // A window without pending folders, or a core that cannot answer, opens nothing.
  }
}
