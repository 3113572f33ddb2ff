import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DiskCommands } from './testSupport/diskCommands';

const hoisted = vi.hoisted(() => ({
  disk: null as null | { commands: Record<string, unknown> },
  handlers: new Map<string, (e: { payload: unknown }) => void>(),
  removed: [] as string[],
  failListen: new Set<string>(),
}));
vi.mock('../bindings', () => ({
  commands: new Proxy({}, { get: (_t, name: string) => hoisted.disk?.commands[name] }),
}));
vi.mock('../ipc', () => ({
  saveDialog: vi.fn(async () => null),
  message: vi.fn(async () => {}),
  ask: vi.fn(async () => false),
  listen: vi.fn(async (name: string, handler: (e: { payload: unknown }) => void) => {
    if (hoisted.failListen.has(name)) throw 'no such event';
    hoisted.handlers.set(name, handler);
    return () => hoisted.removed.push(name);
  }),
}));

import type { FileEntry } from '../bindings';
import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from './tabsStore.svelte';
import { conflict, listenWorkspaceEvents } from './externalChanges.svelte';
import { openFile, openFileInPane, openSplitRight } from './openFile';

let d: DiskCommands;
const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 5));
};
const emit = (name: string, payload: unknown) => hoisted.handlers.get(name)!({ payload });

beforeEach(() => {
  d = new DiskCommands();
  hoisted.disk = d;
  hoisted.handlers.clear();
  hoisted.removed = [];
  hoisted.failListen.clear();
  tabsStore.closeAll();
  projectStore.close();
  conflict.path = null;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  d.remove();
  vi.restoreAllMocks();
});

async function openProject(): Promise<void> {
  const listing = await d.commands.listDirectory(d.root, false);
  projectStore.setProject(d.root, null, (listing as { data: FileEntry[] }).data);
}

describe('watcher events in a window', () => {
  it('reloads, re-points and re-lists through the subscribed events', async () => {
    const stop = listenWorkspaceEvents();
    await flush();
    expect([...hoisted.handlers.keys()]).toEqual(['file-changed', 'directory-changed', 'file-renamed']);
    await openProject();
    const path = d.write('a.md', 'old');
    await openFile(path);

    d.write('a.md', 'new');
    emit('file-changed', { path });
    await flush();
    expect(tabsStore.activeTab).toMatchObject({ content: 'new', version: 1 });
    expect(projectStore.files.map((n) => n.name)).toEqual(['a.md']);

    d.write('b.md', '');
    emit('directory-changed', { path: d.root });
    await flush();
    expect(projectStore.files.map((n) => n.name).sort()).toEqual(['a.md', 'b.md']);

    emit('file-renamed', { old_path: path, new_path: d.path('c.md') });
    await flush();
    expect(tabsStore.activeTab?.fileName).toBe('c.md');
    stop();
    expect(hoisted.removed).toEqual(['file-changed', 'directory-changed', 'file-renamed']);
  });

  it('logs a failed subscription and a failing handler, and keeps the others working', async () => {
    hoisted.failListen.add('directory-changed');
    const stop = listenWorkspaceEvents();
    await flush();
    expect(console.error).toHaveBeenCalledWith('[app-events] listen:directory-changed failed:', 'no such event');
    vi.spyOn(projectStore, 'refreshFolder').mockRejectedValueOnce(new Error('boom'));
    emit('file-changed', { path: '/p/a.md' });
    await flush();
    expect(console.error).toHaveBeenCalledWith('[app-events] event:file-changed failed:', expect.any(Error));
    emit('file-renamed', { old_path: '/x', new_path: '/y' });
    stop();
  });

  it('drops subscriptions that arrive after the window let go', async () => {
    const stop = listenWorkspaceEvents();
    stop();
    await flush();
    expect(hoisted.removed).toEqual(['file-changed', 'directory-changed', 'file-renamed']);
  });

  it('re-lists loaded folders every 15 seconds, only while a project is open', async () => {
    vi.useFakeTimers();
    const refresh = vi.spyOn(projectStore, 'refreshLoadedFolders').mockResolvedValue();
    const stop = listenWorkspaceEvents();
    await vi.advanceTimersByTimeAsync(15000);
    expect(refresh).not.toHaveBeenCalled();
    projectStore.setProject(d.root, null, []);
    await vi.advanceTimersByTimeAsync(14999);
    expect(refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(refresh).toHaveBeenCalledTimes(1);
    stop();
    await vi.advanceTimersByTimeAsync(30000);
    expect(refresh).toHaveBeenCalledTimes(1);
  });
});

describe('opening files', () => {
  it('opens only readable, openable files and registers them with the watcher', async () => {
    const md = d.write('a.md', 'text');
    d.write('cover.png', '');
    expect(await openFile(d.path('cover.png'))).toBe(false);
    expect(await openFile(d.path('missing.md'))).toBe(false);
    expect(await openFile(md)).toBe(true);
    expect(tabsStore.tabs.map((t) => [t.fileName, t.content])).toEqual([['a.md', 'text']]);
    expect(d.named('registerOpenFile')).toEqual([[md]]);
  });

  it('opens on the right-hand side by splitting, and makes the chosen pane active', async () => {
    const a = d.write('a.md', 'a');
    const b = d.write('b.md', 'b');
    expect(await openSplitRight(d.path('cover.png'))).toBe(false);
    expect(tabsStore.splitActive).toBe(false);
    expect(await openSplitRight(a)).toBe(true);
    expect([tabsStore.splitActive, tabsStore.activePaneId, tabsStore.getPaneActiveTab('pane-2')?.fileName]).toEqual([
      true,
      'pane-2',
      'a.md',
    ]);
    expect(await openFileInPane('pane-1', b)).toBe(true);
    expect([tabsStore.activePaneId, tabsStore.activeTab?.fileName]).toEqual(['pane-1', 'b.md']);
  });
});
