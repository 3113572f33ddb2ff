import { mkdirSync, renameSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DiskCommands } from '../workspace/testSupport/diskCommands';

const disk = vi.hoisted(() => ({ current: null as null | { commands: Record<string, unknown> } }));
vi.mock('../bindings', () => ({
  commands: new Proxy({}, { get: (_t, name: string) => (disk.current!.commands as Record<string, unknown>)[name] }),
}));

import { viewSettings } from './viewSettings.svelte';
import type { FileEntry, ProjectConfig } from '../bindings';
import { ProjectStore } from './projectStore.svelte';

let d: DiskCommands;
let store: ProjectStore;

async function openRoot(): Promise<void> {
  const listing = await d.commands.listDirectory(d.root, false);
  store.setProject(d.root, null, (listing as { data: FileEntry[] }).data);
}

const rootNames = () => store.files.map((n) => n.name).sort();

beforeEach(() => {
  d = new DiskCommands();
  disk.current = d;
  viewSettings.reset();
  store = new ProjectStore();
  mkdirSync(d.path('book', 'part1'), { recursive: true });
  d.write('book/ch1.md', '# One');
  d.write('book/part1/a.md', 'a');
  d.write('notes.md', '');
  d.write('.hidden.md', '');
});
afterEach(() => d.remove());

describe('project store', () => {
  it('names the project from its configuration, its folder, or says there is none', async () => {
    expect([store.isOpen, store.name]).toEqual([false, 'No Project']);
    await openRoot();
    expect(store.name).toBe(d.root.split('/').pop());
    store.setProject('/', null, []);
    expect(store.name).toBe('Untitled');
    store.setProject(d.root, { project: { name: '风起' } } as ProjectConfig, []);
    expect(store.name).toBe('风起');
    store.enterSingleFileMode();
    expect([store.isOpen, store.dirPath, store.files.length]).toEqual([true, null, 0]);
    store.close();
    expect([store.isOpen, store.singleFileMode]).toEqual([false, false]);
  });

  it('lists a folder on its first expansion only, with the hidden-files setting', async () => {
    await openRoot();
    expect(rootNames()).toEqual(['book', 'notes.md']);
    const book = d.path('book');
    expect(store.findFolder(book)?.children).toBeUndefined();
    await store.expandFolder(book);
    await store.collapseFolder(book);
    await store.expandFolder(book);
    expect(d.named('listDirectory').filter((c) => c[0] === book)).toEqual([[book, false]]);
    expect(store.findFolder(book)?.expanded).toBe(true);
    expect(store.findFolder(book)?.children?.map((n) => n.name).sort()).toEqual(['ch1.md', 'part1']);
    // Files and unknown paths are not folders.
    expect(store.findFolder(d.path('notes.md'))).toBeUndefined();
    await store.expandFolder('/nowhere');
  });

  it('leaves a folder whose listing failed expanded and empty, and does not list it again', async () => {
    await openRoot();
    const book = d.path('book');
    d.failListings.add(book);
    await store.expandFolder(book);
    expect(store.findFolder(book)).toMatchObject({ expanded: true, loading: false, children: [] });
    d.failListings.clear();
    store.collapseFolder(book);
    await store.expandFolder(book);
    expect(store.findFolder(book)?.children).toEqual([]);
    await store.refreshFolder(book);
    expect(store.findFolder(book)?.children?.length).toBe(2);
  });

  it('keeps expanded sub-folders through a refresh, and a renamed one comes back fresh', async () => {
    await openRoot();
    const book = d.path('book');
    const part1 = d.path('book', 'part1');
    await store.expandFolder(book);
    await store.expandFolder(part1);
    d.write('book/ch2.md', '');
    await store.refreshFolder(book);
    expect(store.findFolder(part1)).toMatchObject({ expanded: true });
    expect(store.findFolder(part1)?.children?.map((n) => n.name)).toEqual(['a.md']);
    expect(store.findFolder(book)?.children?.map((n) => n.name).sort()).toEqual(['ch1.md', 'ch2.md', 'part1']);

    renameSync(part1, d.path('book', 'part2'));
    await store.refreshFolder(book);
    expect(store.findFolder(part1)).toBeUndefined();
    const renamed = store.findFolder(d.path('book', 'part2'));
    expect([renamed?.expanded, renamed?.children]).toEqual([false, undefined]);
  });

  it('merges a root listing, dropping vanished entries and resetting a folder that became a file', () => {
    const entry = (name: string, is_dir: boolean): FileEntry => ({ name, path: `/p/${name}`, is_dir, size: 0, mtime: null, ctime: null });
    store.setProject('/p', null, [entry('a', true), entry('b', true), entry('gone.md', false)]);
    store.files[0].expanded = true;
    store.files[0].children = [];
    store.files[1].expanded = true;
    store.updateFiles([entry('b', false), entry('new.md', false), entry('a', true)]);
    expect(store.files.map((n) => [n.name, n.is_dir, n.expanded, n.children])).toEqual([
      ['b', false, false, undefined],
      ['new.md', false, false, undefined],
      ['a', true, true, []],
    ]);
  });

  it('does nothing for a folder never listed, and keeps a level when its re-listing fails', async () => {
    await openRoot();
    const before = d.calls.length;
    await store.refreshFolder(d.path('book'));
    expect(d.calls.length).toBe(before);
    d.write('later.md', '');
    d.failListings.add(d.root);
    await store.refreshFolder(d.root);
    expect(rootNames()).toEqual(['book', 'notes.md']);
  });

  it('re-lists every loaded folder one by one, then the root', async () => {
    await openRoot();
    await store.expandFolder(d.path('book'));
    await store.expandFolder(d.path('book', 'part1'));
    d.calls = [];
    await store.refreshLoadedFolders();
    expect(d.named('listDirectory').map((c) => c[0])).toEqual([d.path('book'), d.path('book', 'part1'), d.root]);
    store.close();
    d.calls = [];
    await store.refreshLoadedFolders();
    expect(d.calls).toEqual([]);
  });

  it('expands a whole subtree breadth-first and collapses only loaded folders', async () => {
    mkdirSync(d.path('book', 'part1', 'deep'));
    await openRoot();
    await store.expandFolderRecursive(d.root);
    expect(d.named('listDirectory').map((c) => c[0]).slice(1)).toEqual([
      d.path('book'),
      d.path('book', 'part1'),
      d.path('book', 'part1', 'deep'),
    ]);
    expect(store.findFolder(d.path('book', 'part1', 'deep'))?.expanded).toBe(true);
    store.collapseFolderRecursive(d.path('book'));
    expect(['book', 'book/part1', 'book/part1/deep'].map((p) => store.findFolder(d.path(p))?.expanded)).toEqual([
      false,
      false,
      false,
    ]);
  });

  it('takes the sort order from the view settings and writes changes there', async () => {
    expect(store.sortMode).toBe('numeric-asc');
    await store.setSortMode('mtime-desc');
    expect(store.sortMode).toBe('mtime-desc');
    await store.setSortMode('bogus');
    expect(store.sortMode).toBe('numeric-asc');
    const load = vi.fn(async () => {});
    viewSettings.connect({ view: { sort_mode: 'name-desc', show_hidden_files: true, wrap_file_names: true, sidebar_font_size: 16 }, load, writeView: async () => {} });
    expect([store.sortMode, store.showHiddenFiles, store.wrapFileNames, store.sidebarFontSize]).toEqual(['name-desc', true, true, 16]);
    await openRoot();
    store.close();
    expect(load.mock.calls).toEqual([[d.root], [null]]);
  });
});
