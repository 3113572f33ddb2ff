// The editor's context menu as the window wires it: it acts on the active tab's view, and
// its commands run through the command registry, or say they are not available while no
// one has registered them.
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { commandRegistry } from './lib/actions';
import { paneViews } from './lib/editor';
import { tabsStore } from './lib/workspace';
import { createContextMenu } from './appContextMenu';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  tabsStore.closeAll();
});

function activeView(doc: string, anchor: number, head: number): EditorView {
  view = new EditorView({ state: EditorState.create({ doc, selection: { anchor, head } }), parent: document.body });
  tabsStore.openTabInPane('pane-1', '/p/a.md', doc);
  paneViews.set(tabsStore.activeTab!.id, view);
  return view;
}

describe('the window’s editor context menu', () => {
  it('stays shut without an active view', () => {
    const menu = createContextMenu(() => {});
    menu.openAt(1, 2);
    expect(menu.state).toBeNull();
  });

  it('runs a registered command by id on the right-click selection, and says so for one not registered', async () => {
    const notices: string[] = [];
    const menu = createContextMenu((what) => notices.push(what));
    const v = activeView('hello world', 0, 5);

    menu.openAt(1, 2);
    await menu.run('copy-rich-text');
    expect(notices).toEqual(['Copy as Rich Text']);

    const seen: string[] = [];
    commandRegistry.register({ id: 'copy-plain-text', label: 'Copy as Plain Text', handler: () => seen.push(v.state.sliceDoc(v.state.selection.main.from, v.state.selection.main.to)) });
    menu.openAt(1, 2);
    v.dispatch({ selection: { anchor: 8 } });
    const execute = vi.spyOn(commandRegistry, 'execute');
    await menu.run('copy-plain-text');
    expect(execute).toHaveBeenCalledWith('copy-plain-text');
    expect(seen).toEqual(['hello']);
    expect(notices).toHaveLength(1);
  });
});
