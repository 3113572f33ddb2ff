// Hands the workspace to the application shell: what it reads of the project and the
// tabs, the close-tab command, the window's unsaved-changes guard and the save of the
// active pane's editor.
import { appWindow } from '../ipc';
import { projectStore } from '../projects';
import { tabsStore, type PaneId } from './tabsStore.svelte';
import { workspace, type WorkspaceTab, type WorkspaceView } from '../shell';
import { createCloseTabHandler } from './closeTabHandler';
import { openFileInPane, openSplitRight } from './openFile';
import { paneEditors } from './paneEditors';
import { guardUnsavedChanges } from './saveProtocol';

const asShellTab = (tab: WorkspaceTab | undefined): WorkspaceTab | null => tab ?? null;

/** Closes the window once no unsaved tab would be lost. */
export async function closeWindowGuarded(): Promise<void> {
  if (await guardUnsavedChanges(tabsStore)) await appWindow.destroy();
}

export const closeTabHandler = createCloseTabHandler({
  tabs: tabsStore,
  project: projectStore,
  closeWindow: closeWindowGuarded,
});

/** Ctrl+S and the save command: the editor of the active pane saves its tab. */
export function saveCurrentFile(): Promise<void> {
  return paneEditors.active()?.saveCurrentFile() ?? Promise.resolve();
}

/** The "rename-file" command: save-as of the active pane's tab. */
export function renameCurrentFile(): Promise<void> {
  return paneEditors.active()?.renameCurrentFile() ?? Promise.resolve();
}

const view: WorkspaceView = {
  get isOpen() {
    return projectStore.isOpen;
  },
  get dirPath() {
    return projectStore.dirPath;
  },
  get singleFileMode() {
    return projectStore.singleFileMode;
  },
  get projectName() {
    return projectStore.name;
  },
  get dailyGoal() {
    return projectStore.config?.writing?.daily_goal ?? null;
  },
  get files() {
    return projectStore.files;
  },
  get activeTab() {
    return asShellTab(tabsStore.activeTab);
  },
  get splitActive() {
    return tabsStore.splitActive;
  },
  get activePaneId() {
    return tabsStore.activePaneId;
  },
  paneActiveTab: (paneId: PaneId) => asShellTab(tabsStore.getPaneActiveTab(paneId)),
  setActivePane: (paneId: PaneId) => tabsStore.setActivePane(paneId),
  openFileInPane: (target, path) => {
    void (target === 'split-right' ? openSplitRight(path) : openFileInPane(target, path));
  },
  get dirtyTabs() {
    return tabsStore.dirtyTabs;
  },
  get isClosingTab() {
    return closeTabHandler.isClosing();
  },
  saveAllDirty: () => tabsStore.saveAllDirty(),
  get panels() {
    return workspace.extensions.panels;
  },
  get activePanelId() {
    return workspace.extensions.activePanelId;
  },
  togglePanel: (id: string) => workspace.extensions.togglePanel(id),
  hasFileHandler: (name: string) => workspace.extensions.hasFileHandler(name),
};

workspace.connect(view);
