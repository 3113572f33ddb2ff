// The editor's context menu as the window wires it: it acts on the active tab's view, and
// its commands run by id through the command registry.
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
    const menu = createContextMenu();
    menu.openAt(1, 2);
    expect(menu.state).toBeNull();
  });

  it('runs its commands by id through the registry, on the right-click selection', async () => {
    const menu = createContextMenu();
    const v = activeView('hello world', 0, 5);
    const seen: string[] = [];
    commandRegistry.register({ id: 'copy-plain-text', label: 'Copy as Plain Text', handler: () => seen.push(v.state.sliceDoc(v.state.selection.main.from, v.state.selection.main.to)) });
    menu.openAt(1, 2);
    v.dispatch({ selection: { anchor: 8 } });
    const execute = vi.spyOn(commandRegistry, 'execute');
    await menu.run('copy-plain-text');
    expect(execute).toHaveBeenCalledWith('copy-plain-text');
    expect(seen).toEqual(['hello']);
    expect(menu.state).toBeNull();
  });
});
