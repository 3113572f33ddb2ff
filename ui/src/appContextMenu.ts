// The editor's context menu as the window wires it: the menu acts on the active tab's live
// view and the system clipboard, runs its commands by id through the command registry, and
// the window's right-click decides which menu a press gets (the editor's over the text, the
// native one in fields, none elsewhere).
import { commandRegistry } from './lib/actions';
import { getActiveEditorView } from './lib/editor';
import { t } from './lib/i18n';
import { contextMenuAction, EditorContextMenu, rootZoom } from './lib/shell';

const COMMAND_LABELS: Record<string, string> = {
  'copy-rich-text': 'command.copyRichText',
  'copy-plain-text': 'command.copyPlainText',
};

/** The window's menu. A command no one has registered yet says it is not available. */
export function createContextMenu(notAvailable: (what: string) => void): EditorContextMenu {
  return new EditorContextMenu({
    activeView: getActiveEditorView,
    clipboard: () => navigator.clipboard ?? null,
    runCommand: (id) => {
      if (commandRegistry.commands.some((c) => c.id === id)) commandRegistry.execute(id);
      else notAvailable(t(COMMAND_LABELS[id] ?? id));
    },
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
