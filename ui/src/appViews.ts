// Loaders of the heavy views. Each is fetched on first use and kept afterwards. Views whose
// feature is not built yet load a placeholder that says so; their owners swap in the real
// module here. Each view is named by its file, not through its folder's index, so that it
// stays in a chunk of its own.
import type { Component } from 'svelte';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = Component<any>;
export type ViewLoader = () => Promise<AnyComponent>;

/** Memoises a dynamic import; a failed load is forgotten so the next use tries again. */
export function lazyView(importer: () => Promise<{ default: AnyComponent }>): ViewLoader {
  let pending: Promise<AnyComponent> | null = null;
  return () => {
    pending ??= importer().then(
      (m) => m.default,
      (e) => {
        pending = null;
        throw e;
      },
    );
    return pending;
  };
}

const placeholder = lazyView(() => import('./lib/components/ViewPlaceholder.svelte'));

/** The views of the window, by the names the shell uses; views not built yet are placeholders. */
export const views = {
  Sidebar: lazyView(() => import('./lib/sidebar/Sidebar.svelte')),
  TabBar: lazyView(() => import('./lib/workspace/TabBar.svelte')),
  Editor: lazyView(() => import('./lib/editor/Editor.svelte')),
  ZenMode: lazyView(() => import('./lib/editor/ZenMode.svelte')),
  Outline: lazyView(() => import('./lib/editor/Outline.svelte')),
  DraftNote: lazyView(() => import('./lib/draft/DraftNote.svelte')),
  SnapshotPanel: lazyView(() => import('./lib/snapshots/SnapshotPanel.svelte')),
  StatsPanel: lazyView(() => import('./lib/stats/StatsPanel.svelte')),
  TemplatePanel: lazyView(() => import('./lib/templates/TemplatePanel.svelte')),
  PluginPanel: lazyView(() => import('./lib/plugins/PluginPanel.svelte')),
  AiTalkPanel: lazyView(() => import('./lib/aiTalk/AiTalkPanel.svelte')),
  AiAgentPanel: lazyView(() => import('./lib/agent/AgentPanel.svelte')),
  CanvasFileEditor: lazyView(() => import('./lib/boards/CanvasFileEditor.svelte')),
  KanbanFileEditor: lazyView(() => import('./lib/boards/KanbanFileEditor.svelte')),
  PluginFileEditor: lazyView(() => import('./lib/plugins/PluginFileEditor.svelte')),
  Settings: lazyView(() => import('./lib/settings/Settings.svelte')),
  NewProjectDialog: lazyView(() => import('./lib/templates/NewProjectDialog.svelte')),
  ConflictDialog: lazyView(() => import('./lib/workspace/ConflictDialog.svelte')),
  ProjectSearch: lazyView(() => import('./lib/search/ProjectSearch.svelte')),
  CommandPalette: lazyView(() => import('./lib/actions/CommandPalette.svelte')),
  MoveFilePalette: lazyView(() => import('./lib/sidebar/MoveFilePalette.svelte')),
  UpdateAvailableBanner: lazyView(() => import('./lib/updates/UpdateAvailableBanner.svelte')),
  UpdateProgressModal: lazyView(() => import('./lib/updates/UpdateProgressModal.svelte')),
  ExportDialog: lazyView(() => import('./lib/export/ExportDialog.svelte')),
  ShareMenu: lazyView(() => import('./lib/publish/ShareMenu.svelte')),
  MindmapOverlay: lazyView(() => import('./lib/mindmap/MindmapOverlay.svelte')),
} satisfies Record<string, ViewLoader>;

export type ViewName = keyof typeof views;
