// The editor's context menu: where it stands, the selection the right-click found, and
// what its items do to the active editor view. Every action does nothing without a view;
// clipboard failures are swallowed (a cut still deletes its text).
import type { EditorView } from '@codemirror/view';

export interface ContextMenuState {
  x: number;
  y: number;
  /** The main selection was not empty at the right-click. */
  hasSelection: boolean;
  from: number;
  to: number;
}

export interface TextClipboard {
  readText(): Promise<string>;
  writeText(text: string): Promise<void>;
}

export type MenuAction = 'cut' | 'copy' | 'copy-rich-text' | 'copy-plain-text' | 'paste' | 'select-all';
export type MenuEntry = { action: MenuAction; labelKey: string } | 'separator';

/** The items, top to bottom; the selection items only when something was selected. */
export function menuEntries(hasSelection: boolean): MenuEntry[] {
  const withSelection: MenuEntry[] = [
    { action: 'cut', labelKey: 'editor.menu.cut' },
    { action: 'copy', labelKey: 'editor.menu.copy' },
    'separator',
    { action: 'copy-rich-text', labelKey: 'command.copyRichText' },
    { action: 'copy-plain-text', labelKey: 'command.copyPlainText' },
    'separator',
  ];
  return [
    ...(hasSelection ? withSelection : []),
    { action: 'paste', labelKey: 'editor.menu.paste' },
    'separator',
    { action: 'select-all', labelKey: 'editor.menu.selectAll' },
  ];
}

export interface ContextMenuDeps {
  activeView: () => EditorView | null;
  clipboard: () => TextClipboard | null;
  /** Runs a command of the command registry by its id. */
  runCommand: (id: string) => void;
}

export class EditorContextMenu {
  state = $state<ContextMenuState | null>(null);

  constructor(private readonly deps: ContextMenuDeps) {}

  /** Opens at a point already divided by the interface zoom; without a view the menu clears. */
  openAt = (x: number, y: number): void => {
    const view = this.deps.activeView();
    if (!view) {
      this.state = null;
      return;
    }
    const { from, to, empty } = view.state.selection.main;
    this.state = { x, y, hasSelection: !empty, from, to };
  };

  close = (): void => {
    this.state = null;
  };

  /** Runs an item, then closes the menu. */
  run = async (action: MenuAction): Promise<void> => {
    try {
      if (action === 'cut') await this.cut();
      else if (action === 'copy') await this.copy();
      else if (action === 'paste') await this.paste();
      else if (action === 'select-all') this.selectAll();
      else this.command(action);
    } finally {
      this.close();
    }
  };

  private range(view: EditorView): { from: number; to: number } | null {
    const s = this.state;
    if (!s) return null;
    const max = view.state.doc.length;
    const from = Math.min(s.from, max);
    const to = Math.min(s.to, max);
    return from < to ? { from, to } : null;
  }

  private async write(text: string): Promise<void> {
    try {
      await this.deps.clipboard()?.writeText(text);
    } catch {
      // The menu has nowhere to report it; the text stays where it was.
    }
  }

  private async cut(): Promise<void> {
    const view = this.deps.activeView();
    const range = view && this.range(view);
    if (!view || !range) return;
    await this.write(view.state.sliceDoc(range.from, range.to));
    view.dispatch({ changes: { from: range.from, to: range.to }, selection: { anchor: range.from }, userEvent: 'delete.cut' });
    view.focus();
  }

  private async copy(): Promise<void> {
    const view = this.deps.activeView();
    const range = view && this.range(view);
    if (!view || !range) return;
    await this.write(view.state.sliceDoc(range.from, range.to));
  }

  private async paste(): Promise<void> {
    const view = this.deps.activeView();
    if (!view) return;
    const caret = this.state ? Math.min(this.state.from, view.state.doc.length) : null;
    const where = this.range(view) ?? (caret === null ? null : { from: caret, to: caret });
    let text: string;
    try {
      text = (await this.deps.clipboard()?.readText()) ?? '';
    } catch {
      return;
    }
    if (!text) return;
    const { from, to } = where ?? view.state.selection.main;
    view.dispatch({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, userEvent: 'input.paste' });
    view.focus();
  }

  private selectAll(): void {
    const view = this.deps.activeView();
    if (!view) return;
    view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
    view.focus();
  }

  private command(id: string): void {
    const view = this.deps.activeView();
    const range = view && this.range(view);
    if (view && range) view.dispatch({ selection: { anchor: range.from, head: range.to } });
    this.deps.runCommand(id);
  }
}
