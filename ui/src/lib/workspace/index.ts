// Public face of the window's open files: the tabs store and its panes, the save protocol
// with its question queue, new-file naming, the editor-view registry, opening files and
// outside changes. The shell hands the workspace to itself by loading
// shellConnection.svelte.ts. The tree row is part of the lazily loaded sidebar, which takes
// it by its file so that it stays in the sidebar's chunk.
export { tabsStore, TabsStore, type Tab, type Pane, type PaneId, type OpenOptions } from './tabsStore.svelte';
export { savePrompt, SavePrompt, type SaveAnswer, type SaveQuestion } from './savePrompt.svelte';
export { createEditorSave, writeStep, type EditorSave } from './saveProtocol';
export { parseTemplate, nextNewFileName } from './namingSeries';
export {
  newFileNaming,
  newFileSettings,
  newFileDir,
  recordsLastUsedDir,
  expandTemplate,
  templatePreview,
  connectPlaceholderEngine,
  DEFAULT_NEW_FILE,
  type NewFileSettingsSource,
} from './namingSettings.svelte';
export { editorViews, type LiveEditorView } from './editorViews';
export { paneEditors } from './paneEditors';
export { openFile, openFileInPane, openSplitRight } from './openFile';
export { isOpenableFile, OPENABLE_EXTENSIONS } from './openable';
export {
  conflict,
  keepMine,
  loadTheirs,
  onFileChanged,
  onDirectoryChanged,
  onFileRenamed,
} from './externalChanges.svelte';
