// Decisions of the working layout that depend only on state: which view the window shows,
// what a pane shows, which right panel wins, and where tree files may be dropped.
import type { ExtensionPanel, PaneId, WorkspaceView } from './workspace.svelte';

export type WindowView = 'welcome' | 'zen' | 'layout';

export function chooseView(isOpen: boolean, zenMode: boolean): WindowView {
  if (!isOpen) return 'welcome';
  return zenMode ? 'zen' : 'layout';
}

export type PaneContent = 'canvas' | 'kanban' | 'plugin' | 'editor' | 'empty';

export function paneContentKind(fileName: string | null, hasPluginHandler: (name: string) => boolean): PaneContent {
  if (fileName === null) return 'empty';
  const lower = fileName.toLowerCase();
  if (lower.endsWith('.canvas')) return 'canvas';
  if (lower.endsWith('.kanban')) return 'kanban';
  if (hasPluginHandler(fileName)) return 'plugin';
  return 'editor';
}

export type RightPanelChoice =
  | { kind: 'draft'; filePath: string }
  | { kind: 'snapshot' }
  | { kind: 'stats'; projectDir: string }
  | { kind: 'template' }
  | { kind: 'ai-talk' }
  | { kind: 'ai-agent' }
  | { kind: 'plugin'; pluginId: string }
  | { kind: 'none' };

export interface RightPanelFlags {
  draftVisible: boolean;
  snapshotVisible: boolean;
  statsVisible: boolean;
  templateVisible: boolean;
}

export function chooseRightPanel(flags: RightPanelFlags, ws: WorkspaceView): RightPanelChoice {
  const tab = ws.activeTab;
  if (flags.draftVisible && tab) return { kind: 'draft', filePath: tab.filePath };
  if (flags.snapshotVisible) return { kind: 'snapshot' };
  if (flags.statsVisible && ws.dirPath) return { kind: 'stats', projectDir: ws.dirPath };
  if (flags.templateVisible) return { kind: 'template' };
  const id = ws.activePanelId;
  if (id === 'ai-talk') return { kind: 'ai-talk' };
  if (id === 'ai-agent') return { kind: 'ai-agent' };
  if (id && tab) return { kind: 'plugin', pluginId: id };
  return { kind: 'none' };
}

/** The extension panels that get a button in the toggle strip; the mind map has its own overlay. */
export function stripPanels(panels: readonly ExtensionPanel[]): ExtensionPanel[] {
  return panels.filter((p) => p.pluginId !== 'mindmap');
}

export type DropTarget = 'none' | PaneId | 'split-right';

export const TREE_PATH_TYPE = 'application/x-quillory-path';

export interface DropZone {
  target: Exclude<DropTarget, 'none'>;
  labelKey: 'pane.drop.openHere' | 'pane.drop.splitRight';
}

/** The zones over each pane while a tree file is dragged; unsplit, "pane-1" leaves its right 30 % to "Split right". */
export function dropZones(paneId: PaneId, splitActive: boolean): DropZone[] {
  if (paneId === 'pane-1') {
    const here: DropZone = { target: 'pane-1', labelKey: 'pane.drop.openHere' };
    return splitActive ? [here] : [here, { target: 'split-right', labelKey: 'pane.drop.splitRight' }];
  }
  return splitActive ? [{ target: 'pane-2', labelKey: 'pane.drop.openHere' }] : [];
}

export function carriesTreePath(types: readonly string[] | DOMStringList | null | undefined): boolean {
  if (!types) return false;
  return Array.from(types as ArrayLike<string>).includes(TREE_PATH_TYPE);
}
