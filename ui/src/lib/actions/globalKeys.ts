// The window's key handler: a few fixed bindings first, then the configurable shortcuts run
// through the command registry. The first rule that applies ends the search, so the fixed
// bindings win over any shortcut set to the same keys, and of two commands given the same
// keys the earlier one in the defaults order runs.
import type { RecentProject } from '../bindings';
import { quickKeyTarget } from '../projects';
import { isProjectSearchKey } from '../search';
import { commandRegistry } from './commandRegistry.svelte';
import { matchShortcut, shortcutStore } from './shortcuts.svelte';

export interface GlobalKeyDeps {
  openNewWindow: () => unknown;
  saveActiveFile: () => unknown;
  toggleProjectSearch: () => void;
  getRecentProjects: () => readonly RecentProject[];
  openProjectFromPath: (path: string) => unknown;
  /** The open project's folder, null without one. */
  getOpenProjectDir: () => string | null;
  /** The editor's context menu, when it is open. */
  contextMenuOpen: () => boolean;
  closeContextMenu: () => void;
  cycleActiveTab: (step: 1 | -1) => void;
  zenMode: () => boolean;
  leaveZen: () => void;
  zoomIn: () => void;
  zoomOut: () => void;
  resetZoom: () => void;
  /** Defaults: the window's shortcut store and command registry. */
  shortcut?: (id: string) => string;
  commandIds?: readonly string[];
  execute?: (id: string) => void;
}

export function createGlobalKeyHandler(deps: GlobalKeyDeps): (e: KeyboardEvent) => void {
  const shortcut = deps.shortcut ?? shortcutStore.get;
  const commandIds = deps.commandIds ?? shortcutStore.allCommandIds;
  const execute = deps.execute ?? commandRegistry.execute;

  return (e) => {
    const cmd = e.metaKey || e.ctrlKey;
    const key = e.key;
    const plainCmd = cmd && !e.shiftKey && !e.altKey;
    const take = (action: () => unknown): void => {
      e.preventDefault();
      void action();
    };

    if (key === 'Escape' && deps.contextMenuOpen()) return take(deps.closeContextMenu);
    if (cmd && e.shiftKey && !e.altKey && key.toLowerCase() === 'n') return take(deps.openNewWindow);
    if (plainCmd && key.toLowerCase() === 's') return take(deps.saveActiveFile);
    if (isProjectSearchKey(e)) return take(deps.toggleProjectSearch);
    if (e.ctrlKey && !e.metaKey && !e.altKey && key === 'Tab') return take(() => deps.cycleActiveTab(e.shiftKey ? -1 : 1));
    if (key === 'Escape' && deps.zenMode()) return take(deps.leaveZen);
    if (plainCmd && (key === '=' || key === '+')) return take(deps.zoomIn);
    if (plainCmd && key === '-') return take(deps.zoomOut);
    if (plainCmd && key === '0') return take(deps.resetZoom);
    const quick = quickKeyTarget(e, deps.getRecentProjects(), deps.getOpenProjectDir());
    if (quick.handled) {
      const path = quick.path;
      if (path !== null) take(() => deps.openProjectFromPath(path));
      return;
    }

    for (const id of commandIds) {
      const keyString = shortcut(id);
      if (keyString && matchShortcut(e, keyString)) return take(() => execute(id));
    }
  };
}
