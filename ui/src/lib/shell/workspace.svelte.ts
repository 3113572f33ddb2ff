// What the shell reads of the open project, the tabs and the plugin panels. The stores that
// own them (project, tabs, extensions) connect here once they exist; until then the window
// reports the truth it has: nothing is open, no tab is dirty, no panel is registered.
export type PaneId = 'pane-1' | 'pane-2';

/** The answer to the question about unsaved tabs. */
export type SaveAnswer = 'save' | 'discard' | 'cancel';

export interface WorkspaceTab {
  id: string;
  fileName: string;
  filePath: string;
  isDirty: boolean;
}

export interface ListingEntry {
  path: string;
  size?: number | null;
}

export interface ExtensionPanel {
  pluginId: string;
  label: string;
}

export interface WorkspaceView {
  /** A project folder or a single file is open. */
  readonly isOpen: boolean;
  readonly dirPath: string | null;
  readonly singleFileMode: boolean;
  readonly projectName: string;
  /** `writing.daily_goal` of the open project's configuration, when there is one. */
  readonly dailyGoal: number | null;
  /** The top level of the project listing. */
  readonly files: readonly ListingEntry[];
  readonly activeTab: WorkspaceTab | null;
  readonly splitActive: boolean;
  readonly activePaneId: PaneId;
  paneActiveTab(paneId: PaneId): WorkspaceTab | null;
  setActivePane(paneId: PaneId): void;
  /** Opens a tree file in a pane, or on the split's right side (turning the split on). */
  openFileInPane(target: PaneId | 'split-right', path: string): void;
  readonly dirtyTabs: readonly WorkspaceTab[];
  /** A tab close is running; a window close must wait for it. */
  readonly isClosingTab: boolean;
  /** Saves every dirty tab; true when all saves succeeded. */
  saveAllDirty(): Promise<boolean>;
  readonly panels: readonly ExtensionPanel[];
  readonly activePanelId: string | null;
  togglePanel(pluginId: string): void;
  /** A plugin registered an editor for files of this name. */
  hasFileHandler(fileName: string): boolean;
}

export const nothingOpen: WorkspaceView = Object.freeze({
  isOpen: false,
  dirPath: null,
  singleFileMode: false,
  projectName: '',
  dailyGoal: null,
  files: [],
  activeTab: null,
  splitActive: false,
  activePaneId: 'pane-1',
  paneActiveTab: () => null,
  setActivePane: () => {},
  openFileInPane: () => {},
  dirtyTabs: [],
  isClosingTab: false,
  saveAllDirty: async () => true,
  panels: [],
  activePanelId: null,
  togglePanel: () => {},
  hasFileHandler: () => false,
});

/** The part of the view that the plugin pages' registry owns. */
export type ExtensionsView = Pick<WorkspaceView, 'panels' | 'activePanelId' | 'togglePanel' | 'hasFileHandler'>;

let current = $state.raw<WorkspaceView>(nothingOpen);
let extensions = $state.raw<ExtensionsView>(nothingOpen);

export const workspace = {
  get view(): WorkspaceView {
    return current;
  },
  /** Called by the workspace stores when they take over; reading code needs no change. */
  connect(view: WorkspaceView): void {
    current = view;
  },
  /** The panels and file handlers, read through the view once their registry connects. */
  get extensions(): ExtensionsView {
    return extensions;
  },
  connectExtensions(view: ExtensionsView): void {
    extensions = view;
  },
};
