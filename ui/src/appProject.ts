// The window's open-project flow wired to its stores, the folder picker in front of it, and
// the project switcher's command. They live beside the shell because they reach the
// project, the tabs, the settings and the layout at once.
import { commands } from './lib/bindings';
import { openDialog } from './lib/ipc';
import { createOpenProject, projectStore, projectSwitcher, recentProjects } from './lib/projects';
import { settingsStore } from './lib/settings';
import { uiStore } from './lib/shell';
import { tabsStore } from './lib/workspace';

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

/** "open-directory" and the welcome screen's button: the folder picker, then the project. */
export async function openDirectory(): Promise<void> {
  const chosen = await openDialog({ directory: true, multiple: false });
  if (typeof chosen === 'string') await openProject(chosen);
}

/** "switch-project": shows the sidebar with the project switcher open. */
export function requestProjectSwitcher(): void {
  uiStore.sidebarVisible = true;
  projectSwitcher.open();
}
