// Hands the extension registry to the application shell: the right rail's panels, the
// open panel and the panes' choice of a plugin's file editor; and to the sidebar, whose
// menus offer a new file of each editor's type.
import { workspace } from '../shell';
import { sidebarSources } from '../sidebar';
import { extensionStore } from './extensionStore.svelte';

workspace.connectExtensions({
  get panels() {
    return extensionStore.panels;
  },
  get activePanelId() {
    return extensionStore.activePanelId;
  },
  togglePanel: (id: string) => extensionStore.togglePanel(id),
  hasFileHandler: (name: string) => extensionStore.getFileHandler(name) !== null,
});

sidebarSources.connectFileHandlers(() =>
  extensionStore.fileHandlers.map((h) => ({ pluginId: h.pluginId, label: h.label, fileExtensions: h.fileExtensions ?? [] })),
);
