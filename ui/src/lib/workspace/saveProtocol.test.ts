import { mkdirSync, rmSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DiskCommands } from './testSupport/diskCommands';

const hoisted = vi.hoisted(() => ({
  disk: null as null | { commands: Record<string, unknown> },
  dialogs: [] as [string, ...unknown[]][],
  saveAnswer: null as string | null,
  askAnswer: false,
}));
vi.mock('../bindings', () => ({
  commands: new Proxy({}, { get: (_t, name: string) => hoisted.disk!.commands[name] }),
}));
vi.mock('../ipc', () => ({
  saveDialog: vi.fn(async (o: unknown) => (hoisted.dialogs.push(['save', o]), hoisted.saveAnswer)),
  message: vi.fn(async (text: string, o: unknown) => void hoisted.dialogs.push(['message', text, o])),
  ask: vi.fn(async (text: string, o: unknown) => (hoisted.dialogs.push(['ask', text, o]), hoisted.askAnswer)),
  listen: vi.fn(async () => () => {}),
}));

import { i18n } from '../i18n';
import { savePrompt } from './savePrompt.svelte';
import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from './tabsStore.svelte';
import { createCloseTabHandler } from './closeTabHandler';
import { editorViews } from './editorViews';
import { conflict, keepMine, loadTheirs, onFileChanged, onFileRenamed } from './externalChanges.svelte';
import { connectRenameRules, type RenameRules } from './naming';
import { createEditorSave, guardUnsavedChanges } from './saveProtocol';

let d: DiskCommands;
const flush = () => new Promise((r) => setTimeout(r, 0));

// Just enough of the naming engine: "Untitled.md" takes its heading, a named file follows it.
const titleRules: RenameRules = {
  template: () => '{title}',
  isPlaceholderName: (name) => name === 'Untitled.md',
  matchesTemplateUntitled: () => false,
  renamePlaceholderFromTitle: (_name, heading) => `${heading}.md`,
  renameTemplateUntitled: () => null,
  followTitleChange: (name, prev, heading) => (name.includes(prev) ? name.replace(prev, heading) : null),
};

function openTab(rel: string, text: string, live?: { text: string }) {
  const path = d.write(rel, text);
  tabsStore.openTab(path, text);
  const tab = tabsStore.findByPath(path)!;
  if (live) editorViews.register(tab.id, { getText: () => live.text, setText: (t) => (live.text = t), focus: () => {} });
  return tab;
}

function edit(tabId: string, live: { text: string }, text: string) {
  live.text = text;
  tabsStore.markDirty(tabId);
}

const editor = (live: { text: string }) => createEditorSave(tabsStore, 'pane-1', () => live.text);

beforeEach(() => {
  i18n.locale = 'en';
  d = new DiskCommands();
  hoisted.disk = d;
  hoisted.dialogs = [];
  hoisted.saveAnswer = null;
  hoisted.askAnswer = false;
  tabsStore.closeAll();
  projectStore.close();
  conflict.path = null;
  connectRenameRules(null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  while (savePrompt.pending) savePrompt.answer('cancel');
  d.remove();
  vi.restoreAllMocks();
});

describe('the save command', () => {
  it('announces the write, writes the live text and marks the tab clean', async () => {
    const live = { text: 'first' };
    const tab = openTab('ch1.md', 'first', live);
    edit(tab.id, live, 'second draft');
    await editor(live).saveCurrentFile();
    expect(d.read('ch1.md')).toBe('second draft');
    expect(d.calls.map((c) => c[0]).filter((n) => n !== 'registerOpenFile')).toEqual(['registerWriteIgnore', 'writeFile']);
    expect(tabsStore.findByPath(tab.filePath)).toMatchObject({ content: 'second draft', isDirty: false });
  });

  it('drops a second request while a save runs, and writes nothing for a clean tab', async () => {
    const live = { text: 'x' };
    const tab = openTab('a.md', 'x', live);
    const save = editor(live);
    await save.saveCurrentFile();
    expect(d.named('writeFile')).toEqual([]);
    edit(tab.id, live, 'y');
    await Promise.all([save.saveCurrentFile(), save.saveCurrentFile()]);
    expect(d.named('writeFile').length).toBe(1);
  });

  it('keeps typing that arrived during the write unsaved', async () => {
    const live = { text: 'a' };
    const tab = openTab('a.md', 'a', live);
    edit(tab.id, live, 'ab');
    const saving = editor(live).saveCurrentFile();
    live.text = 'abc';
    await saving;
    expect(d.read('a.md')).toBe('ab');
    expect(tabsStore.findByPath(tab.filePath)?.isDirty).toBe(true);
  });

  it.each([
    ['IO error: No space left on device (os error 28)', 'IO error: No space left on device (os error 28)'],
    ['', 'The file could not be saved.'],
  ])('shows the failure %j and keeps the tab dirty', async (error, shown) => {
    const live = { text: 'old' };
    const tab = openTab('a.md', 'old', live);
    edit(tab.id, live, 'mine');
    d.failWrites.set(tab.filePath, error);
    await editor(live).saveCurrentFile();
    expect(hoisted.dialogs).toEqual([['message', shown, { title: 'Save failed', kind: 'error' }]]);
    expect(tabsStore.findByPath(tab.filePath)?.isDirty).toBe(true);
    expect(d.read('a.md')).toBe('old');
  });

  it('offers save-as when the folder is gone, and saves there when accepted', async () => {
    mkdirSync(d.path('book'));
    const live = { text: 'old' };
    const tab = openTab('book/a.md', 'old', live);
    edit(tab.id, live, 'rescued');
    rmSync(d.path('book'), { recursive: true });
    await editor(live).saveCurrentFile();
    expect(hoisted.dialogs).toEqual([
      [
        'ask',
        `The folder for “${tab.filePath}” no longer exists. Save as a new file?`,
        { title: 'Save failed', kind: 'warning', okLabel: 'Save As...', cancelLabel: 'Cancel' },
      ],
    ]);
    expect(tabsStore.findByPath(tab.filePath)?.isDirty).toBe(true);

    hoisted.dialogs = [];
    hoisted.askAnswer = true;
    hoisted.saveAnswer = d.path('rescued.md');
    await editor(live).saveCurrentFile();
    expect(hoisted.dialogs[1]).toEqual(['save', { defaultPath: `${d.path('book')}/untitled.md`, filters: [expect.anything()] }]);
    expect(d.read('rescued.md')).toBe('rescued');
    expect(tabsStore.activeTab).toMatchObject({ filePath: d.path('rescued.md'), fileName: 'rescued.md', isDirty: false });
    expect(d.named('registerOpenFile').at(-1)).toEqual([d.path('rescued.md')]);
  });

  it('saves a scratch file only through save-as, deleting the scratch file afterwards', async () => {
    const live = { text: '' };
    const tab = openTab('quillory_scratch_1700000000000.md', '', live);
    const scratch = tab.filePath;
    edit(tab.id, live, 'notes');
    hoisted.saveAnswer = d.path('kept.md');
    await editor(live).saveCurrentFile();
    await flush();
    expect(d.read('kept.md')).toBe('notes');
    expect(d.named('deleteItem')).toEqual([[scratch]]);
    expect(tabsStore.activeTab).toMatchObject({ filePath: d.path('kept.md'), isDirty: false });
  });

  it('tells the user when save-as cannot write, leaving the tab as it was', async () => {
    const live = { text: '' };
    const tab = openTab('quillory_scratch_1.md', '', live);
    edit(tab.id, live, 'notes');
    hoisted.saveAnswer = d.path('nowhere', 'x.md');
    await editor(live).saveCurrentFile();
    expect(hoisted.dialogs.at(-1)?.[0]).toBe('message');
    expect(tabsStore.activeTab).toMatchObject({ filePath: tab.filePath, isDirty: true });
  });
});

describe('saving everything', () => {
  it('writes every dirty tab, reports a failure once, and answers false', async () => {
    const a = openTab('a.md', 'a');
    const b = openTab('b.md', 'b');
    openTab('c.md', 'c');
    tabsStore.updateContent(a.id, 'A!');
    tabsStore.updateContent(b.id, 'B!');
    d.failWrites.set(b.filePath, 'IO error: locked');
    expect(await tabsStore.saveAllDirty()).toBe(false);
    expect([d.read('a.md'), d.read('b.md'), d.read('c.md')]).toEqual(['A!', 'b', 'c']);
    expect(tabsStore.dirtyTabs.map((t) => t.fileName)).toEqual(['b.md']);
    expect(hoisted.dialogs).toEqual([['message', 'b.md: IO error: locked', expect.anything()]]);
    d.failWrites.clear();
    expect(await tabsStore.saveAllDirty()).toBe(true);
    expect(d.read('b.md')).toBe('B!');
  });

  it('does not count a second tab of a file as saved when it holds other text', async () => {
    const a = openTab('a.md', 'a');
    tabsStore.toggleSplit();
    tabsStore.openTabInPane('pane-2', a.filePath, 'a');
    const twin = tabsStore.getPaneTabs('pane-2')[0];
    tabsStore.updateContent(a.id, 'left');
    tabsStore.updateContent(twin.id, 'left');
    expect(await tabsStore.saveAllDirty()).toBe(true);
    expect(tabsStore.dirtyTabs).toEqual([]);
    tabsStore.updateContent(a.id, 'left 2');
    tabsStore.updateContent(twin.id, 'right 2');
    expect(await tabsStore.saveAllDirty()).toBe(false);
    expect(tabsStore.dirtyTabs.map((t) => t.content)).toEqual(['right 2']);
  });

  it('guards a closing window: cancel keeps it, save needs every write, discard lets it go', async () => {
    expect(await guardUnsavedChanges(tabsStore)).toBe(true);
    const a = openTab('a.md', 'a');
    const b = openTab('b.md', 'b');
    tabsStore.updateContent(a.id, 'A');
    tabsStore.updateContent(b.id, 'B');
    for (const [answer, result] of [['cancel', false], ['discard', true]] as const) {
      const asked = guardUnsavedChanges(tabsStore);
      await flush();
      expect(savePrompt.pending).toEqual({ fileNames: 'a.md, b.md', saveLabel: 'Save' });
      savePrompt.answer(answer);
      expect(await asked).toBe(result);
    }
    d.failWrites.set(b.filePath, 'IO error: x');
    const asked = guardUnsavedChanges(tabsStore);
    await flush();
    savePrompt.answer('save');
    expect(await asked).toBe(false);
    expect(d.read('a.md')).toBe('A');
  });
});

describe('names that follow the heading', () => {
  it('renames a placeholder file from its heading, bumping a taken name, and tells the other windows', async () => {
    connectRenameRules(titleRules);
    d.write('Storm.md', 'taken');
    const live = { text: '' };
    const tab = openTab('Untitled.md', '', live);
    const untitled = tab.filePath;
    edit(tab.id, live, '# Storm\n');
    await editor(live).saveCurrentFile();
    const renamed = d.path('Storm 2.md');
    expect(d.read('Storm 2.md')).toBe('# Storm\n');
    expect(tabsStore.activeTab).toMatchObject({ filePath: renamed, fileName: 'Storm 2.md', isDirty: false, lastSyncedH1: 'Storm' });
    expect(d.named('broadcastFileRenamed')).toEqual([[untitled, renamed]]);
  });

  it('follows a changed heading, records a first heading, and leaves the name when the heading goes', async () => {
    connectRenameRules(titleRules);
    const live = { text: 'no heading' };
    const tab = openTab('Storm.md', 'no heading', live);
    const save = editor(live);
    edit(tab.id, live, '# Storm\n');
    await save.saveCurrentFile();
    expect(tabsStore.activeTab).toMatchObject({ fileName: 'Storm.md', lastSyncedH1: 'Storm' });
    edit(tab.id, live, '# Calm\n');
    await save.saveCurrentFile();
    expect(tabsStore.activeTab).toMatchObject({ fileName: 'Calm.md', lastSyncedH1: 'Calm' });
    edit(tab.id, live, 'gone');
    await save.saveCurrentFile();
    expect(tabsStore.activeTab?.fileName).toBe('Calm.md');
    expect(d.read('Calm.md')).toBe('gone');
  });

  it.each([
    ['a template without a title', { ...titleRules, template: () => '第{N}章' }, 'Untitled.md'],
    ['a file that is not Markdown', titleRules, 'Storm.txt'],
    ['a scratch file', titleRules, 'quillory_scratch_9.md'],
  ])('never renames for %s', async (_what, rules, name) => {
    connectRenameRules(rules);
    const tab = openTab(name, '# Storm\n');
    tabsStore.setLastSyncedH1ByPath(tab.filePath, 'Old');
    expect(await tabsStore.tryRenameAfterSave(tab.filePath, '# Calm\n')).toBe(tab.filePath);
    expect(d.named('renameItem')).toEqual([]);
  });

  it('keeps the old name and heading when the rename fails, so the next save tries again', async () => {
    connectRenameRules({ ...titleRules, renamePlaceholderFromTitle: () => 'bad/name.md' });
    const tab = openTab('Untitled.md', '');
    expect(await tabsStore.tryRenameAfterSave(tab.filePath, '# Storm')).toBe(tab.filePath);
    expect(console.warn).toHaveBeenCalledWith('Auto-rename failed:', expect.any(String));
    expect(tabsStore.findByPath(tab.filePath)?.lastSyncedH1).toBe('');
  });
});

describe('outside changes', () => {
  it('reloads a clean tab and re-lists its folder', async () => {
    const tab = openTab('a.md', 'old');
    const refresh = vi.spyOn(projectStore, 'refreshFolder');
    d.write('a.md', 'theirs');
    await onFileChanged(tab.filePath);
    expect(tabsStore.findByPath(tab.filePath)).toMatchObject({ content: 'theirs', version: 1, isDirty: false });
    expect(refresh).toHaveBeenCalledWith(d.root);
    expect(conflict.path).toBeNull();
  });

  it('asks about a dirty tab; keep mine writes the editor text, load theirs takes the file', async () => {
    const live = { text: 'old' };
    const tab = openTab('a.md', 'old', live);
    edit(tab.id, live, 'mine');
    d.write('a.md', 'theirs');
    await onFileChanged(tab.filePath);
    expect(conflict.path).toBe(tab.filePath);
    expect(tabsStore.findByPath(tab.filePath)?.content).toBe('old');

    await keepMine(tab.filePath);
    expect(d.read('a.md')).toBe('mine');
    expect(tabsStore.findByPath(tab.filePath)?.isDirty).toBe(false);

    edit(tab.id, live, 'mine again');
    d.write('a.md', 'theirs again');
    await loadTheirs(tab.filePath);
    expect(tabsStore.findByPath(tab.filePath)).toMatchObject({ content: 'theirs again', isDirty: false, version: 1 });
  });

  it('keeps the tab dirty and tells the user when keep mine cannot write', async () => {
    const tab = openTab('a.md', 'old');
    tabsStore.updateContent(tab.id, 'mine');
    d.failWrites.set(tab.filePath, 'IO error: read-only');
    await keepMine(tab.filePath);
    expect(tabsStore.findByPath(tab.filePath)?.isDirty).toBe(true);
    expect(hoisted.dialogs).toEqual([['message', 'IO error: read-only', expect.anything()]]);
  });

  it('re-points tabs on a rename from another window', () => {
    const tab = openTab('a.md', '');
    onFileRenamed(tab.filePath, d.path('b.md'));
    expect(tabsStore.activeTab?.fileName).toBe('b.md');
  });
});

describe('the close-tab command', () => {
  function handler() {
    const closeWindow = vi.fn(async () => {});
    return { h: createCloseTabHandler({ tabs: tabsStore, project: projectStore, closeWindow }), closeWindow };
  }

  it.each([
    ['closes the window when there is no tab', () => {}, true, false],
    ['closes the window after the last tab when nothing is open', () => void openTab('a.md', ''), true, false],
    ['leaves single-file mode instead of closing', () => (projectStore.enterSingleFileMode(), void openTab('a.md', '')), false, false],
    ['keeps an empty pane of an open project', () => (projectStore.setProject(d.root, null, []), void openTab('a.md', '')), false, true],
  ])('%s', async (_what, setup, windowClosed, stillOpen) => {
    setup();
    const { h, closeWindow } = handler();
    await h.handleCloseTab();
    expect(closeWindow.mock.calls.length).toBe(windowClosed ? 1 : 0);
    expect(projectStore.isOpen).toBe(stillOpen);
    expect(tabsStore.allTabs).toEqual([]);
  });

  it('reports a close in progress and ignores a second command meanwhile', async () => {
    const tab = openTab('a.md', '');
    tabsStore.updateContent(tab.id, 'x');
    const { h } = handler();
    const first = h.handleCloseTab();
    await flush();
    expect(h.isClosing()).toBe(true);
    await h.handleCloseTab();
    savePrompt.answer('cancel');
    await first;
    expect([h.isClosing(), tabsStore.allTabs.length]).toEqual([false, 1]);
  });
});
