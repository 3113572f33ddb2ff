// The close-tab command: closes the active tab and decides what becomes of the window when
// nothing is left. The window's close request waits while a close runs.
import type { ProjectStore } from '../projects';
import type { TabsStore } from './tabsStore.svelte';

export interface CloseTabHandler {
  handleCloseTab(): Promise<void>;
  isClosing(): boolean;
}

export function createCloseTabHandler(deps: {
  tabs: TabsStore;
  project: ProjectStore;
  /** Closes the window; it must ask about unsaved tabs first, since other panes may hold some. */
  closeWindow: () => Promise<unknown>;
}): CloseTabHandler {
  let closing = false;
  return {
    isClosing: () => closing,
    async handleCloseTab() {
      if (closing) return;
      closing = true;
      try {
        const { tabs, project } = deps;
        const active = tabs.activeTab;
        if (!active) {
          closing = false;
          await deps.closeWindow();
          return;
        }
        await tabs.closeTab(active.id);
        if (tabs.activeTab) return;
        if (project.singleFileMode) {
          project.close();
        } else if (project.dirPath === null) {
          closing = false;
          await deps.closeWindow();
        }
      } finally {
        closing = false;
      }
    },
  };
}
