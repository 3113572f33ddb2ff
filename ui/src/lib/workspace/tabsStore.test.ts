import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DiskCommands } from './testSupport/diskCommands';

const hoisted = vi.hoisted(() => ({
  disk: null as null | { commands: Record<string, unknown> },
  dialogs: [] as [string, ...unknown[]][],
  saveAnswer: null as string | null,
}));
vi.mock('../bindings', () => ({
  commands: new Proxy({}, { get: (_t, name: string) => hoisted.disk!.commands[name] }),
}));
vi.mock('../ipc', () => ({
  saveDialog: vi.fn(async (o: unknown) => (hoisted.dialogs.push(['save', o]), hoisted.saveAnswer)),
  message: vi.fn(async (text: string, o: unknown) => void hoisted.dialogs.push(['message', text, o])),
  ask: vi.fn(async (text: string, o: unknown) => (hoisted.dialogs.push(['ask', text, o]), false)),
}));

import { i18n } from '../i18n';
import { savePrompt } from './savePrompt.svelte';
import { editorViews } from './editorViews';
import { TabsStore } from './tabsStore.svelte';

let d: DiskCommands;
let tabs: TabsStore;
const flush = () => new Promise((r) => setTimeout(r, 0));
const names = (paneId = 'pane-1') => tabs.getPaneTabs(paneId).map((t) => t.fileName);
const activeName = (paneId = 'pane-1') => tabs.getPaneActiveTab(paneId)?.fileName ?? null;

function openFive(): string[] {
  for (const n of ['a', 'b', 'c', 'd', 'e']) tabs.openTab(`/p/${n}.md`, n);
  return tabs.tabs.map((t) => t.id);
}

beforeEach(() => {
  i18n.locale = 'en';
  d = new DiskCommands();
  hoisted.disk = d;
  hoisted.dialogs = [];
  hoisted.saveAnswer = null;
  tabs = new TabsStore();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  while (savePrompt.pending) savePrompt.answer('cancel');
  d.remove();
  vi.restoreAllMocks();
});

describe('opening tabs', () => {
  it('opens a new tab from the heading and path, and re-activates an open path without replacing its text', () => {
    tabs.openTab('/p/ch1.md', '# Storm\ntext', { justCreated: true });
    tabs.openTab('C:\\p\\ch2.md', 'two');
    tabs.openTab('/p/ch1.md', 'other text');
    expect(tabs.tabs.map((t) => [t.fileName, t.content, t.isDirty, t.version, t.justCreated, t.lastSyncedH1])).toEqual([
      ['ch1.md', '# Storm\ntext', false, 0, true, 'Storm'],
      ['ch2.md', 'two', false, 0, false, ''],
    ]);
    expect(tabs.activeTab?.fileName).toBe('ch1.md');
    expect(tabs.tabs[0].id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('names scratch tabs Untitled in the active pane but by file name in a chosen pane', () => {
    tabs.openTab('/c/quillory_scratch_1.md', '');
    tabs.toggleSplit();
    tabs.openTabInPane('pane-2', '/c/quillory_scratch_1.md', '');
    tabs.openTabInPane('pane-9', '/p/x.md', '');
    expect(names()[0]).toMatch(/^Untitled/);
    expect(names('pane-2')).toEqual(['quillory_scratch_1.md']);
    expect(tabs.activePaneId).toBe('pane-1');
  });

  it('adds a second tab of a path that only the other pane holds', () => {
    tabs.openTab('/p/a.md', 'a');
    tabs.toggleSplit();
    tabs.setActivePane('pane-2');
    tabs.openTab('/p/a.md', 'a');
    expect([names(), names('pane-2')]).toEqual([['a.md'], ['a.md']]);
    expect(tabs.findAllByPath('/p/a.md').length).toBe(2);
    expect(tabs.findByPath('/p/a.md')).toBe(tabs.getPaneTabs('pane-1')[0]);
  });
});

describe('closing tabs', () => {
  it.each([
    ['the active third of five activates the new third', 2, 2, 'd', ['a', 'b', 'd', 'e']],
    ['the active last activates the new last', 4, 4, 'd', ['a', 'b', 'c', 'd']],
    ['a tab that is not active keeps the active one', 0, 3, 'd', ['b', 'c', 'd', 'e']],
  ])('%s', async (_what, close, active, expected, left) => {
    const ids = openFive();
    tabs.activateTab(ids[active]);
    await tabs.closeTab(ids[close]);
    expect(activeName()).toBe(`${expected}.md`);
    expect(names()).toEqual(left.map((n) => `${n}.md`));
  });

  it('leaves an empty pane with no active tab and ignores unknown ids', async () => {
    tabs.openTab('/p/only.md', '');
    await tabs.closeTab('nope');
    await tabs.closeTab(tabs.tabs[0].id);
    expect([tabs.tabs.length, tabs.activeTabId]).toEqual([0, null]);
  });

  it('unregisters a file from the watcher only when no tab of it is left', async () => {
    tabs.openTab('/p/a.md', 'a');
    tabs.toggleSplit();
    tabs.openTabInPane('pane-2', '/p/a.md', 'a');
    await tabs.closeTab(tabs.getPaneTabs('pane-2')[0].id);
    await flush();
    expect(d.named('unregisterOpenFile')).toEqual([]);
    await tabs.closeTab(tabs.getPaneTabs('pane-1')[0].id);
    await flush();
    expect(d.named('unregisterOpenFile')).toEqual([['/p/a.md']]);
  });

  it('asks before closing a dirty tab: cancel keeps it, discard drops it', async () => {
    tabs.openTab('/p/a.md', 'a');
    const id = tabs.tabs[0].id;
    tabs.updateContent(id, 'edited');
    const first = tabs.closeTab(id);
    await flush();
    expect(savePrompt.pending).toEqual({ fileNames: 'a.md', saveLabel: 'Save' });
    savePrompt.answer('cancel');
    await first;
    expect(tabs.tabs[0]).toMatchObject({ content: 'edited', isDirty: true });

    const second = tabs.closeTab(id);
    await flush();
    savePrompt.answer('discard');
    await second;
    expect(tabs.tabs).toEqual([]);
  });

  it('saves before closing when asked, and keeps the tab and tells the user when the write fails', async () => {
    const path = d.write('a.md', 'old');
    tabs.openTab(path, 'old');
    const id = tabs.tabs[0].id;
    tabs.updateContent(id, 'new text');
    d.failWrites.set(path, 'IO error: disk full');
    let closing = tabs.closeTab(id);
    await flush();
    savePrompt.answer('save');
    await closing;
    expect(tabs.tabs[0]).toMatchObject({ content: 'new text', isDirty: true });
    expect(d.read('a.md')).toBe('old');
    expect(hoisted.dialogs).toEqual([['message', 'IO error: disk full', { title: 'Save failed', kind: 'error' }]]);

    d.failWrites.clear();
    closing = tabs.closeTab(id);
    await flush();
    savePrompt.answer('save');
    await closing;
    expect(tabs.tabs).toEqual([]);
    expect(d.read('a.md')).toBe('new text');
    expect(d.named('registerWriteIgnore').length).toBe(2);
  });

  it('offers "Save As..." for a dirty scratch tab and stops the close when the dialog is dismissed', async () => {
    tabs.openTab('/c/quillory_scratch_5.md', '');
    const tab = tabs.tabs[0];
    tabs.updateContent(tab.id, 'draft');
    const closing = tabs.closeTab(tab.id);
    await flush();
    expect(savePrompt.pending?.saveLabel).toBe('Save As...');
    savePrompt.answer('save');
    await closing;
    expect(hoisted.dialogs[0]).toEqual(['save', { defaultPath: tab.fileName, filters: [expect.objectContaining({ name: 'Text files' })] }]);
    expect(tabs.tabs.length).toBe(1);
  });
});

describe('moving between panes', () => {
  it('moves a tab to the other pane and activates the neighbour left behind', () => {
    const ids = openFive();
    tabs.toggleSplit();
    tabs.activateTab(ids[1]);
    tabs.moveTabToPane(ids[1], 'pane-2');
    expect([names(), activeName(), names('pane-2'), activeName('pane-2')]).toEqual([
      ['a.md', 'c.md', 'd.md', 'e.md'],
      'c.md',
      ['b.md'],
      'b.md',
    ]);
    tabs.moveTabToPane(ids[1], 'pane-2');
    tabs.moveTabToPane('nope', 'pane-1');
    tabs.moveTabToPane(ids[0], 'pane-3');
    expect(names('pane-2')).toEqual(['b.md']);
  });

  it('cycles through the active pane both ways and wraps', () => {
    const ids = openFive();
    tabs.activateTab(ids[0]);
    tabs.cycleActiveTab(-1);
    expect(activeName()).toBe('e.md');
    tabs.cycleActiveTab(1);
    expect(activeName()).toBe('a.md');
    tabs.closeAll();
    tabs.openTab('/p/one.md', '');
    tabs.cycleActiveTab(1);
    expect(activeName()).toBe('one.md');
  });

  it('merges the right pane back: other paths move over, a twin is dropped with its edits kept in pane-1', () => {
    tabs.openTab('/p/a.md', 'a');
    tabs.toggleSplit();
    tabs.openTabInPane('pane-2', '/p/a.md', 'a');
    tabs.openTabInPane('pane-2', '/p/b.md', 'b');
    const twin = tabs.getPaneTabs('pane-2')[0];
    editorViews.register(twin.id, { getText: () => 'a, edited on the right', setText: () => {}, focus: () => {} });
    tabs.markDirty(twin.id);
    tabs.setActivePane('pane-2');
    tabs.toggleSplit();
    expect([tabs.splitActive, tabs.activePaneId, tabs.panes.length]).toEqual([false, 'pane-1', 1]);
    expect(tabs.tabs.map((t) => [t.fileName, t.content, t.isDirty])).toEqual([
      ['a.md', 'a, edited on the right', true],
      ['b.md', 'b', false],
    ]);
    expect(editorViews.liveText(twin.id)).toBeNull();
  });
});

describe('marking and re-pointing', () => {
  it('reloads from disk: clean, next version, heading from the new text, saved state dropped', () => {
    tabs.openTab('/p/a.md', '# Old');
    const id = tabs.tabs[0].id;
    editorViews.setState(id, { scroll: 3 });
    tabs.updateContent(id, 'mine');
    tabs.reloadContent(id, '# New\n');
    expect(tabs.tabs[0]).toMatchObject({ content: '# New\n', isDirty: false, version: 1, lastSyncedH1: 'New' });
    expect(editorViews.getState(id)).toBeUndefined();
  });

  it('takes the live text only when it differs', () => {
    tabs.openTab('/p/a.md', 'same');
    const id = tabs.tabs[0].id;
    let live = 'same';
    editorViews.register(id, { getText: () => live, setText: () => {}, focus: () => {} });
    tabs.syncFromView(id);
    expect(tabs.tabs[0].isDirty).toBe(false);
    live = 'typed';
    tabs.syncFromView(id);
    expect(tabs.tabs[0]).toMatchObject({ content: 'typed', isDirty: true });
    editorViews.register(id, { getText: () => 'huge', setText: () => {}, focus: () => {} }, true);
    tabs.syncFromView(id);
    expect(tabs.tabs[0].content).toBe('typed');
    editorViews.unregister(id);
  });

  it('re-points every tab of exactly the renamed path', () => {
    tabs.openTab('/p/a.md', '');
    tabs.openTab('/p/a.md.bak', '');
    tabs.toggleSplit();
    tabs.openTabInPane('pane-2', '/p/a.md', '');
    tabs.updatePath('/p/a.md', '/p/Storm.md');
    expect(tabs.allTabs.map((t) => t.filePath)).toEqual(['/p/Storm.md', '/p/a.md.bak', '/p/Storm.md']);
    expect(tabs.allTabs.map((t) => t.fileName)).toEqual(['Storm.md', 'a.md.bak', 'Storm.md']);
    tabs.markDirty(tabs.allTabs[0].id);
    tabs.markDirty(tabs.allTabs[2].id);
    tabs.markSavedByPath('/p/Storm.md');
    expect(tabs.dirtyTabs).toEqual([]);
  });
});
