// What the sidebar reads from subsystems that connect later: the plugins' file handlers
// (for "New {type}" items) and the display of the new-file shortcut.
export interface FileHandlerInfo {
  pluginId: string;
  label: string;
  fileExtensions: readonly string[];
}

export interface PluginFileType {
  pluginId: string;
  label: string;
  ext: string;
}

let handlers = $state.raw<() => readonly FileHandlerInfo[]>(() => []);
let shortcut = $state.raw<() => string>(() => 'Ctrl+N');

export const sidebarSources = {
  connectFileHandlers(source: () => readonly FileHandlerInfo[]): void {
    handlers = source;
  },
  connectNewFileShortcut(source: () => string): void {
    shortcut = source;
  },
  get newFileShortcut(): string {
    return shortcut();
  },
  /** One type per handler that declares extensions, named by its first one, in registry order. */
  get pluginFileTypes(): PluginFileType[] {
    return handlers()
      .filter((h) => h.fileExtensions.length > 0)
      .map((h) => ({ pluginId: h.pluginId, label: h.label, ext: h.fileExtensions[0] }));
  },
};
