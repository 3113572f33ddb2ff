// Public face of the window's shell: the layout store `uiStore`, what the shell reads of the
// workspace, the close guard, the layout's rules and resize drags, window-level input and
// title, the editor's context menu and the status bar.
export { uiStore, UiStore, DEFAULT_EDITOR_SETTINGS, type EditorSettings, type RightPanel } from './uiStore.svelte';
export {
  workspace,
  nothingOpen,
  type PaneId,
  type SaveAnswer,
  type WorkspaceTab,
  type WorkspaceView,
  type ListingEntry,
  type ExtensionPanel,
} from './workspace.svelte';
export { createCloseGuard, installCloseGuard, type CloseGuard, type CloseOutcome } from './closeGuard';
export {
  chooseView,
  paneContentKind,
  chooseRightPanel,
  stripPanels,
  dropZones,
  carriesTreePath,
  TREE_PATH_TYPE,
  type DropTarget,
  type DropZone,
  type RightPanelChoice,
} from './layout';
export { beginDrag, splitRatioAt, sidebarWidthAt, rightPanelWidthAt } from './resizeDrag';
export { startsWindowDrag, contextMenuAction, rootZoom } from './windowInput';
export { windowTitle } from './windowTitle';
export { openNewWindow } from './newWindow';
export { EditorContextMenu, type ContextMenuState, type MenuAction } from './editorContextMenu.svelte';
export { default as EditorContextMenuBox } from './EditorContextMenu.svelte';
export { default as StatusBar } from './StatusBar.svelte';
