// The editor's context menu as the window wires it: the menu acts on the active tab's live
// view and the system clipboard, and the window's right-click decides which menu a press
// gets (the editor's over the text, the native one in fields, none elsewhere).
import { paneViews } from './lib/editor';
import { t } from './lib/i18n';
import { contextMenuAction, EditorContextMenu, rootZoom, workspace } from './lib/shell';

/** The window's menu. Its copy commands belong to the command registry, which this build does not have yet, so they say so. */
export function createContextMenu(notAvailable: (what: string) => void): EditorContextMenu {
  return new EditorContextMenu({
    activeView: () => {
      const tab = workspace.view.activeTab;
      return (tab && paneViews.get(tab.id)) ?? null;
    },
    clipboard: () => navigator.clipboard ?? null,
    runCommand: (id) => notAvailable(t(id === 'copy-rich-text' ? 'command.copyRichText' : 'command.copyPlainText')),
  });
}

/** A right-click anywhere in the window. */
export function openContextMenu(menu: EditorContextMenu, e: MouseEvent): void {
  const action = contextMenuAction(e.target);
  if (action === 'native') return;
  e.preventDefault();
  if (action !== 'editor') return;
  const zoom = rootZoom();
  menu.openAt(e.clientX / zoom, e.clientY / zoom);
}

/** Escape closes an open menu and goes no further; true when it did. */
export function closeContextMenuOnEscape(menu: EditorContextMenu, e: KeyboardEvent): boolean {
  if (!menu.state || e.key !== 'Escape') return false;
  e.preventDefault();
  e.stopPropagation();
  menu.close();
  return true;
}
