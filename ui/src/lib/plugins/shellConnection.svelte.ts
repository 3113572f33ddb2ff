// Hands the extension registry to the application shell: the right rail's panels, the
// open panel and the panes' choice of a plugin's file editor.
import { workspace } from '../shell';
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
