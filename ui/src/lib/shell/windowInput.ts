// Window-level pointer rules: where a mouse-down starts the native window drag, and which
// context menu a right-click gets.
export const TITLE_DRAG_HEIGHT = 38;

const EDITABLE = 'input, textarea, [contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]';
// Controls by their role as well as by their element (a tab is a button to the user), and
// anything draggable, whose press starts a drag of its own.
const CONTROL_ROLES = ['button', 'tab', 'link', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'option', 'treeitem', 'checkbox', 'radio', 'switch', 'slider', 'spinbutton', 'combobox', 'textbox', 'searchbox'];
const INTERACTIVE = [
  'button, a, select, .cm-editor, [draggable="true"]',
  ...CONTROL_ROLES.map((role) => `[role="${role}"]`),
  EDITABLE,
].join(', ');

export function startsWindowDrag(target: EventTarget | null, clientY: number): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest(INTERACTIVE)) return false;
  if (target instanceof HTMLElement && target.isContentEditable) return false;
  return target.closest('[data-window-drag]') !== null || clientY < TITLE_DRAG_HEIGHT;
}

export type ContextMenuAction = 'suppress' | 'native' | 'editor';

export function contextMenuAction(target: EventTarget | null): ContextMenuAction {
  if (!(target instanceof Element)) return 'suppress';
  if (target.closest('.cm-content')) return 'editor';
  if (target.closest(EDITABLE)) return 'native';
  if (target instanceof HTMLElement && target.isContentEditable) return 'native';
  return 'suppress';
}

/** The scale the interface zoom puts on the document root; 1 when none. */
export function rootZoom(root: HTMLElement = document.documentElement): number {
  const m = /scale\(\s*([0-9.]+)/.exec(root.style.transform || '');
  const z = m ? parseFloat(m[1]) : 1;
  return Number.isFinite(z) && z > 0 ? z : 1;
}
