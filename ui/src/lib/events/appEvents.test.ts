import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const hoisted = vi.hoisted(() => ({
  label: 'main',
  handlers: new Map<string, (e: { payload: unknown }) => void>(),
  failListen: new Set<string>(),
  unlistened: [] as string[],
  log: [] as string[],
  pendingProjects: [] as string[],
  pendingFiles: [] as { path: string; line: number | null; col: number | null }[],
  files: new Map<string, string>(),
  winner: 'main' as string | null,
  anyCommand: (known: Record<string, unknown>) =>
    new Proxy(known, { get: (t, name: string) => t[name] ?? (async () => ({ status: 'ok', data: [] })) }),
}));
vi.mock('../bindings', () => ({
  commands: hoisted.anyCommand({
    getPendingOpenProjects: async () => hoisted.pendingProjects.splice(0),
    getPendingOpenFiles: async () => hoisted.pendingFiles.splice(0),
    routeSingleFileOpenCmd: async (_source: string, path: string, line: number | null) => {
      hoisted.log.push(`route ${path} ${line}`);
      return { winner_label: hoisted.winner };
    },
    readFile: async (path: string) => {
      hoisted.log.push(`read ${path}`);
      const text = hoisted.files.get(path);
      return text === undefined ? { status: 'error', error: 'File not found' } : { status: 'ok', data: text };
    },
    listDirectory: async (path: string) => {
      hoisted.log.push(`list ${path}`);
      return { status: 'ok', data: [] };
    },
  }),
}));
vi.mock('../ipc', () => ({
  currentWindowLabel: () => hoisted.label,
  listen: async (name: string, handler: (e: { payload: unknown }) => void) => {
    if (hoisted.failListen.has(name)) throw 'refused';
    hoisted.handlers.set(name, handler);
    return () => hoisted.unlistened.push(name);
  },
  createWindow: async (_label: string, options: { url: string }) => {
    hoisted.log.push(`window ${options.url}`);
  },
}));

import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from '../workspace/tabsStore.svelte';
import { DRAG_DROP_EVENT, isForOtherWindow, listenAppEvents, type AppEventCallbacks } from './appEvents';

const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 1));
};
const emit = (name: string, payload: unknown) => hoisted.handlers.get(name)!({ payload });

function callbacks(): AppEventCallbacks & { seen: string[] } {
  const seen: string[] = [];
  return {
    seen,
    onConflict: (p) => seen.push(`conflict ${p}`),
    onRecentProjectsUpdated: (l) => seen.push(`recent ${JSON.stringify(l)}`),
    onGotoLine: (n) => seen.push(`goto ${n}`),
    onOpenProjectInThisWindow: async (d) => {
      hoisted.log.push(`open here ${d}`);
    },
  };
}

let stop: (() => void) | null = null;
beforeEach(() => {
  hoisted.label = 'main';
  hoisted.handlers.clear();
  hoisted.failListen.clear();
  hoisted.unlistened = [];
  hoisted.log = [];
  hoisted.pendingProjects = [];
  hoisted.pendingFiles = [];
  hoisted.files.clear();
  hoisted.winner = 'main';
  tabsStore.closeAll();
  projectStore.close();
});
afterEach(() => {
  stop?.();
  stop = null;
  vi.restoreAllMocks();
});

describe('event hub', () => {
  it('tells events for another window from its own', () => {
    const cases: [unknown, boolean][] = [
      ['quillory-2', true],
      ['main', false],
      ['', false],
      [undefined, false],
      [null, false],
    ];
    for (const [target, other] of cases) expect(isForOtherWindow(target, 'main')).toBe(other);
  });

  it('drains the first launch: first folder here, the next in a new window, then each file routed', async () => {
    hoisted.pendingProjects = ['/a', '/b'];
    hoisted.pendingFiles = [
      { path: '/x.md', line: 3, col: 1 },
      { path: '/y.md', line: null, col: null },
    ];
    stop = listenAppEvents(callbacks());
    await settle();
    expect(hoisted.log).toEqual(['open here /a', 'window index.html#project=%2Fb', 'route /x.md 3', 'route /y.md null']);
  });

  it('acts on cli-open and deliveries only when they name this window or none', async () => {
    hoisted.label = 'quillory-5';
    hoisted.files.set('/d.md', 'd');
    stop = listenAppEvents(callbacks());
    await settle();
    const cli = (target: string) => ({ files: [{ path: '/c.md', line: null, col: null }], folders: [], force_new_window: false, target_label: target });
    emit('cli-open', cli('main'));
    emit('open-file-deliver', { path: '/d.md', line: null, col: null, target_label: 'main' });
    await settle();
    expect(hoisted.log).toEqual([]);
    emit('cli-open', cli(''));
    emit('open-file-deliver', { path: '/d.md', line: null, col: null, target_label: 'quillory-5' });
    await settle();
    expect(hoisted.log).toEqual(['route /c.md null', 'read /d.md']);
    expect(tabsStore.activeTab?.filePath).toBe('/d.md');
  });

  it('a change to a dirty tab raises the conflict and still re-lists the folder', async () => {
    hoisted.files.set('/p/a.md', 'disk');
    tabsStore.openTab('/p/a.md', 'mine');
    tabsStore.markDirty(tabsStore.activeTab!.id);
    const cb = callbacks();
    stop = listenAppEvents(cb);
    await settle();
    emit('file-changed', { path: '/p/a.md' });
    emit('file-changed', { path: '/q/none.md' });
    await settle();
    expect(cb.seen).toEqual(['conflict /p/a.md']);
    expect(tabsStore.activeTab?.content).toBe('mine');
    expect(hoisted.log.filter((l) => l.startsWith('read'))).toEqual([]);
  });

  it('routes each dropped path in turn and ignores other drag phases', async () => {
    stop = listenAppEvents(callbacks());
    await settle();
    emit(DRAG_DROP_EVENT, { type: 'over', paths: ['/z.md'] });
    emit(DRAG_DROP_EVENT, { type: 'drop', paths: ['/1.md', '/folder'] });
    await settle();
    expect(hoisted.log).toEqual(['route /1.md null', 'route /folder null']);
  });

  it('relays go-to-line only with a line above 0, and recent lists unchanged', async () => {
    const cb = callbacks();
    stop = listenAppEvents(cb);
    await settle();
    window.dispatchEvent(new CustomEvent('quillory-goto-line', { detail: { line: 0 } }));
    window.dispatchEvent(new CustomEvent('quillory-goto-line'));
    window.dispatchEvent(new CustomEvent('quillory-goto-line', { detail: { line: 8 } }));
    emit('recent-projects-updated', [{ path: '/r' }]);
    await settle();
    expect(cb.seen).toEqual(['goto 8', 'recent [{"path":"/r"}]']);
  });

  it('logs a failed handler and a refused subscription, and keeps working', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    hoisted.failListen.add('directory-changed');
    hoisted.failListen.add(DRAG_DROP_EVENT);
    const cb = callbacks();
    cb.onRecentProjectsUpdated = () => {
      throw 'bad list';
    };
    stop = listenAppEvents(cb);
    await settle();
    emit('recent-projects-updated', []);
    await settle();
    expect(error).toHaveBeenCalledWith('[app-events] listen:directory-changed failed:', 'refused');
    expect(error).toHaveBeenCalledWith('[app-events] drag-drop-listener failed:', 'refused');
    expect(error).toHaveBeenCalledWith('[app-events] event:recent-projects-updated failed:', 'bad list');
  });

  it('the disposer ends every subscription, the listener and the timer', async () => {
    vi.useFakeTimers();
    try {
      const cb = callbacks();
      const dispose = listenAppEvents(cb);
      await vi.advanceTimersByTimeAsync(10);
      projectStore.setProject('/p', null, []);
      await vi.advanceTimersByTimeAsync(15000);
      expect(hoisted.log).toContain('list /p');
      dispose();
      hoisted.log = [];
      await vi.advanceTimersByTimeAsync(30000);
      window.dispatchEvent(new CustomEvent('quillory-goto-line', { detail: { line: 2 } }));
      expect(hoisted.log).toEqual([]);
      expect(cb.seen).toEqual([]);
      expect(new Set(hoisted.unlistened)).toEqual(
        new Set([
          'open-file-deliver',
          'file-open-bid-request',
          'cli-open',
          'file-changed',
          'directory-changed',
          'file-renamed',
          'recent-projects-updated',
          DRAG_DROP_EVENT,
        ]),
      );
    } finally {
      vi.useRealTimers();
    }
  });
});
