// The editor's context menu as the window wires it: the menu acts on the active tab's live
// view and the system clipboard, runs its copy commands through the command registry, and
// the window's right-click decides which menu a press gets (the editor's over the text, the
// native one in fields, none elsewhere).
import { commandRegistry } from './lib/actions';
import { getActiveEditorView } from './lib/editor';
import { contextMenuAction, EditorContextMenu, rootZoom } from './lib/shell';

export function createContextMenu(): EditorContextMenu {
  return new EditorContextMenu({
    activeView: getActiveEditorView,
    clipboard: () => navigator.clipboard ?? null,
    runCommand: (id) => commandRegistry.execute(id),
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
