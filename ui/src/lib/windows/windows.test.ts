import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const hoisted = vi.hoisted(() => ({
  label: 'main',
  handlers: new Map<string, (e: { payload: unknown }) => void>(),
  windows: [] as { label: string; url: string }[],
  failCreate: null as unknown,
  calls: [] as unknown[][],
  route: (async () => ({ winner_label: null })) as (...a: unknown[]) => Promise<{ winner_label: string | null }>,
  files: new Map<string, string>(),
  submit: (async () => ({ status: 'ok', data: null })) as (...a: unknown[]) => Promise<unknown>,
  anyCommand: (known: Record<string, unknown>) =>
    new Proxy(known, { get: (t, name: string) => t[name] ?? (async () => ({ status: 'ok', data: null })) }),
}));
vi.mock('../bindings', () => ({
  // Commands the tests do not name answer ok with nothing.
  commands: hoisted.anyCommand({
    routeSingleFileOpenCmd: async (...a: unknown[]) => {
      hoisted.calls.push(['route', ...a]);
      return hoisted.route(...a);
    },
    submitFileOpenBid: async (...a: unknown[]) => {
      hoisted.calls.push(['bid', ...a]);
      return hoisted.submit(...a);
    },
    readFile: async (path: string) => {
      hoisted.calls.push(['readFile', path]);
      const text = hoisted.files.get(path);
      return text === undefined ? { status: 'error', error: `File not found: ${path}` } : { status: 'ok', data: text };
    },
    registerOpenFile: async (path: string) => {
      hoisted.calls.push(['registerOpenFile', path]);
      return { status: 'ok', data: null };
    },
    listDirectory: async () => ({ status: 'ok', data: [] }),
  }),
}));
vi.mock('../ipc', () => ({
  currentWindowLabel: () => hoisted.label,
  listen: async (name: string, handler: (e: { payload: unknown }) => void) => {
    hoisted.handlers.set(name, handler);
    return () => hoisted.handlers.delete(name);
  },
  createWindow: async (label: string, options: { url: string }) => {
    hoisted.calls.push(['createWindow', label, options.url]);
    if (hoisted.failCreate) throw hoisted.failCreate;
    hoisted.windows.push({ label, url: options.url });
  },
}));

import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from '../workspace/tabsStore.svelte';
import { uiStore } from '../shell/uiStore.svelte';
import {
  computeFileOpenBid,
  consumeWindowSeed,
  GOTO_LINE_EVENT,
  handleCliOpen,
  listenFileOpenBids,
  openDeliveredFile,
  positiveLine,
  readSeed,
  routeExternalOpen,
  seededWindowLabel,
  seedPage,
} from './index';

const flush = () => new Promise((r) => setTimeout(r, 5));
const seedsOf = () => hoisted.windows.map((w) => w.url);

beforeEach(() => {
  hoisted.label = 'main';
  hoisted.handlers.clear();
  hoisted.windows = [];
  hoisted.failCreate = null;
  hoisted.calls = [];
  hoisted.files.clear();
  hoisted.route = async () => ({ winner_label: null });
  hoisted.submit = async () => ({ status: 'ok', data: null });
  tabsStore.closeAll();
  projectStore.close();
  uiStore.sidebarVisible = true;
});
afterEach(() => vi.restoreAllMocks());

describe('window seeds', () => {
  it('writes present keys in order, form-encoded, leaving out empty texts and positions below 1', () => {
    const cases: [Parameters<typeof seedPage>[0], string][] = [
      [{}, 'index.html'],
      [{ project: '', file: '', line: 0, col: 0 }, 'index.html'],
      [{ project: '/home/u/My Book' }, 'index.html#project=%2Fhome%2Fu%2FMy+Book'],
      [{ file: 'C:\\notes\\a.md', line: 12, col: 3 }, 'index.html#file=C%3A%5Cnotes%5Ca.md&line=12&col=3'],
      [{ project: '/p', file: '/p/a.md', line: 0, col: 4 }, 'index.html#project=%2Fp&file=%2Fp%2Fa.md&col=4'],
    ];
    for (const [seed, page] of cases) expect(seedPage(seed)).toBe(page);
  });

  it('reads a line only from leading digits above 0', () => {
    const cases: [string | null, number | undefined][] = [
      ['12', 12],
      ['12abc', 12],
      ['0', undefined],
      ['-3', undefined],
      ['abc', undefined],
      ['', undefined],
      [null, undefined],
    ];
    for (const [text, line] of cases) expect(positiveLine(text)).toBe(line);
    expect(readSeed('#file=%2Fa+b.md&line=7&col=2')).toEqual({ file: '/a b.md', line: 7 });
  });

  it('opens the project before the file, then drops the fragment even when the file fails', async () => {
    const order: string[] = [];
    const replaced: string[] = [];
    await consumeWindowSeed(
      {
        openProject: async (dir) => order.push(`project ${dir}`),
        openFile: async (path, line) => {
          order.push(`file ${path} ${line}`);
          return false;
        },
      },
      { hash: '#project=%2Fp&file=%2Fp%2Fa.md&line=0', pathname: '/index.html', search: '' },
      { replaceState: (_s: unknown, _t: string, url?: string | URL | null) => replaced.push(String(url)) },
    );
    expect(order).toEqual(['project /p', 'file /p/a.md undefined']);
    expect(replaced).toEqual(['/index.html']);
  });

  it('leaves the address alone when the fragment names nothing to open', async () => {
    const replaceState = vi.fn();
    const open = { openProject: vi.fn(), openFile: vi.fn() };
    for (const hash of ['', '#', '#line=3']) {
      await consumeWindowSeed(open, { hash, pathname: '/index.html', search: '' }, { replaceState });
    }
    expect(replaceState).not.toHaveBeenCalled();
    expect(open.openProject).not.toHaveBeenCalled();
  });

  it('labels seeded windows with the time and a number from 0 to 999', () => {
    expect(seededWindowLabel(1700000000000, () => 0)).toBe('quillory-1700000000000-0');
    expect(seededWindowLabel(5, () => 0.9999)).toBe('quillory-5-999');
  });
});

describe('bids', () => {
  it('claims by project, by open tabs beside the file, or anything when empty', () => {
    expect(computeFileOpenBid('/any/x.md')).toEqual({ canClaim: true, hasProject: false });

    tabsStore.openTab('D:\\notes\\a.md', 'a');
    expect(computeFileOpenBid('D:\\notes\\b.md')).toEqual({ canClaim: true, hasProject: false });
    expect(computeFileOpenBid('D:\\other\\c.md')).toEqual({ canClaim: false, hasProject: false });

    projectStore.setProject('C:\\Books\\Saga', null, []);
    const cases: [string, boolean][] = [
      ['C:\\books\\saga\\ch1.md', true],
      ['C:\\Books\\Saga', false],
      ['C:\\Books\\Sagas\\x.md', false],
      ['D:\\notes\\b.md', false],
    ];
    for (const [path, canClaim] of cases) expect(computeFileOpenBid(path)).toEqual({ canClaim, hasProject: true });
  });

  it('answers every request with this window label, and a failed submission only warns', async () => {
    hoisted.label = 'quillory-7';
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const stop = await listenFileOpenBids();
    hoisted.handlers.get('file-open-bid-request')!({ payload: { bid_id: 4, path: '/x.md' } });
    expect(hoisted.calls).toEqual([['bid', 4, 'quillory-7', true, false]]);
    hoisted.submit = async () => {
      throw 'gone';
    };
    hoisted.handlers.get('file-open-bid-request')!({ payload: { bid_id: 5, path: '/x.md' } });
    await flush();
    expect(warn).toHaveBeenCalledWith('[file-route] submitFileOpenBid failed:', 'gone');
    stop();
    expect(hoisted.handlers.has('file-open-bid-request')).toBe(false);
  });
});

describe('routing from outside', () => {
  it('leaves the file to the winner, else opens a seeded window for it', async () => {
    hoisted.route = async () => ({ winner_label: 'quillory-2' });
    await routeExternalOpen('/a.md', 3, 1);
    expect(hoisted.calls).toEqual([['route', 'main', '/a.md', 3, 1, false]]);
    expect(hoisted.windows).toEqual([]);

    hoisted.route = async () => ({ winner_label: null });
    await routeExternalOpen('/b.md');
    expect(seedsOf()).toEqual(['index.html#file=%2Fb.md']);
    expect(hoisted.windows[0].label).toMatch(/^quillory-\d+-\d{1,3}$/);
  });

  it('opens nothing when the routing call fails', async () => {
    hoisted.route = async () => {
      throw 'routing failed';
    };
    await expect(routeExternalOpen('/a.md')).rejects.toBe('routing failed');
    expect(hoisted.windows).toEqual([]);
  });

  it('carries out cli-open: a window per folder, then each file routed in turn', async () => {
    const routed: string[] = [];
    hoisted.route = async (...a) => {
      routed.push(a[1] as string);
      return { winner_label: 'main' };
    };
    await handleCliOpen({
      folders: ['/one', '/two'],
      files: [{ path: '/f.md', line: 2, col: null }],
      force_new_window: false,
      target_label: 'main',
    });
    expect(seedsOf()).toEqual(['index.html#project=%2Fone', 'index.html#project=%2Ftwo']);
    expect(routed).toEqual(['/f.md']);
  });

  it('with force_new_window each file gets a window of its own', async () => {
    // The core answers forced requests with no winner.
    hoisted.route = async (...a) => ({ winner_label: a[4] ? null : 'main' });
    await handleCliOpen({
      folders: [],
      files: [
        { path: '/a.md', line: null, col: null },
        { path: '/b.md', line: 9, col: 2 },
      ],
      force_new_window: true,
      target_label: 'main',
    });
    expect(seedsOf()).toEqual(['index.html#file=%2Fa.md', 'index.html#file=%2Fb.md&line=9&col=2']);
  });

  it('reports a window that could not be made', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    hoisted.failCreate = 'no more windows';
    await routeExternalOpen('/a.md');
    await flush();
    expect(error).toHaveBeenCalledWith('[cli-open] failed to spawn window:', 'no more windows');
  });
});

describe('delivered files', () => {
  it('an empty window opens the file alone, sidebar hidden, and asks the editor for the line', async () => {
    hoisted.files.set('/n/a.md', '# A');
    const lines: unknown[] = [];
    const onGoto = (e: Event) => lines.push((e as CustomEvent).detail);
    window.addEventListener(GOTO_LINE_EVENT, onGoto);
    try {
      expect(await openDeliveredFile('/n/a.md', 5)).toBe(true);
      await new Promise((r) => requestAnimationFrame(r));
      await flush();
    } finally {
      window.removeEventListener(GOTO_LINE_EVENT, onGoto);
    }
    expect(projectStore.singleFileMode).toBe(true);
    expect(uiStore.sidebarVisible).toBe(false);
    expect(tabsStore.activeTab?.filePath).toBe('/n/a.md');
    expect(hoisted.calls).toContainEqual(['registerOpenFile', '/n/a.md']);
    expect(lines).toEqual([{ line: 5 }]);
  });

  it('a project window keeps its project and sidebar', async () => {
    projectStore.setProject('/p', null, []);
    hoisted.files.set('/p/b.md', 'b');
    expect(await openDeliveredFile('/p/b.md')).toBe(true);
    expect(projectStore.dirPath).toBe('/p');
    expect(uiStore.sidebarVisible).toBe(true);
  });

  it('opens nothing for other kinds of file or unreadable ones', async () => {
    hoisted.files.set('/n/pic.PNG', 'x');
    expect(await openDeliveredFile('/n/pic.PNG')).toBe(false);
    expect(await openDeliveredFile('/n/missing.md')).toBe(false);
    expect(tabsStore.activeTab).toBeUndefined();
    expect(projectStore.isOpen).toBe(false);
  });
});
