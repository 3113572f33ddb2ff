import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

const shell = vi.hoisted(() => ({
  closeHandler: null as null | (() => void),
  destroyed: 0,
  titles: [] as string[],
  invoked: [] as string[],
  recent: [] as unknown[] | string,
  picked: null as string | null,
}));

vi.mock('./lib/ipc', () => ({
  invoke: vi.fn(async (cmd: string) => {
    shell.invoked.push(cmd);
    if (cmd === 'get_recent_projects') {
      if (typeof shell.recent === 'string') throw shell.recent;
      return shell.recent;
    }
    if (cmd === 'plugin:dialog|open') return shell.picked;
    if (cmd === 'list_snapshots') return [];
    if (cmd === 'list_template_files') return [];
    return null;
  }),
  holdUntilListened: () => {},
  listen: vi.fn(async () => () => {}),
  currentWindowLabel: () => 'main',
  createWindow: vi.fn(async () => {}),
  openDialog: vi.fn(async () => {
    shell.invoked.push('plugin:dialog|open');
    return shell.picked;
  }),
  appWindow: {
    setTitle: vi.fn(async (title: string) => void shell.titles.push(title)),
    startDragging: vi.fn(async () => {}),
    destroy: vi.fn(async () => void shell.destroyed++),
    onCloseRequested: vi.fn(async (handler: () => void) => {
      shell.closeHandler = handler;
      return () => (shell.closeHandler = null);
    }),
  },
}));

import App from './App.svelte';
import { i18n } from './lib/i18n';
import { nothingOpen, workspace, type WorkspaceTab, type WorkspaceView } from './lib/shell/workspace.svelte';
import { uiStore } from './lib/shell/uiStore.svelte';

const settle = async () => {
  for (let i = 0; i < 5; i++) {
    await new Promise((r) => setTimeout(r, 20));
    flushSync();
  }
};

const dirtyTab = (fileName: string): WorkspaceTab => ({ id: fileName, fileName, filePath: `/novel/${fileName}`, isDirty: true });

function openProject(over: Partial<WorkspaceView> = {}): WorkspaceView {
  const view = { ...nothingOpen, isOpen: true, dirPath: '/novel', projectName: 'Novel', ...over };
  workspace.connect(view);
  return view;
}

// Lazily loaded views arrive after their chunk; under a busy test run that can take a while.
async function waitFor<T>(probe: () => T | null | undefined, ms = 3000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    flushSync();
    const v = probe();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 20));
  }
}

let app: ReturnType<typeof mount> | null = null;
let target: HTMLElement;

async function start(): Promise<HTMLElement> {
  target = document.createElement('div');
  document.body.append(target);
  app = mount(App, { target });
  await settle();
  return target;
}

const q = (sel: string) => target.querySelector<HTMLElement>(sel);

beforeEach(() => {
  localStorage.clear();
  Object.assign(shell, { closeHandler: null, destroyed: 0, titles: [], invoked: [], recent: [], picked: null });
  workspace.connect(nothingOpen);
  uiStore.zenMode = false;
  uiStore.sidebarVisible = true;
  uiStore.outlineVisible = false;
  uiStore.activeRightPanel = null;
  vi.spyOn(console, 'table').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  if (app) unmount(app);
  app = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('App shell', () => {
  it('boots to the welcome screen with the recent projects read after the first frame', async () => {
    shell.recent = [{ path: '/home/u/novel', name: 'Novel', last_opened: '1', pinned: false, sort_order: null }];
    await start();
    expect(q('[data-testid="welcome-screen"]')).not.toBeNull();
    expect(shell.invoked).toContain('get_recent_projects');
    // The welcome list shows a home folder as "~".
    expect(target.textContent).toContain('~/novel');
    expect(shell.titles).toEqual(['Quillory']);
  });

  it('keeps the welcome screen empty when the recent projects cannot be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.recent = 'Command get_recent_projects not found';
    await start();
    expect(target.textContent).toContain('No recent projects yet.');
    expect(warn).toHaveBeenCalledWith('[startup] get_recent_projects failed:', 'Command get_recent_projects not found');
  });

  it('keeps the welcome screen in zen mode while nothing is open', async () => {
    uiStore.zenMode = true;
    await start();
    expect(q('[data-testid="welcome-screen"]')).not.toBeNull();
  });

  it('opens a folder chosen in the folder picker, and nothing when the picker is cancelled', async () => {
    await start();
    const open = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Open Directory...')!;
    open.click();
    await settle();
    expect(shell.invoked).toContain('plugin:dialog|open');
    expect(shell.invoked).not.toContain('detect_project');

    shell.picked = '/home/u/novel';
    open.click();
    await settle();
    expect(shell.invoked).toEqual(expect.arrayContaining(['detect_project', 'list_directory', 'add_recent_project', 'start_file_watcher']));
  });

  it('shows the working layout with placeholders, the title and the right-panel precedence', async () => {
    openProject({ activeTab: { ...dirtyTab('ch1.md') } });
    uiStore.outlineVisible = true;
    uiStore.activeRightPanel = 'stats';
    await start();
    expect(q('[data-testid="working-layout"]')).not.toBeNull();
    expect(q('[data-testid="welcome-screen"]')).toBeNull();
    expect(shell.titles.at(-1)).toBe('● ch1.md — Novel — Quillory');
    expect(q('[data-testid="outline"]')).not.toBeNull();
    await waitFor(() => q('[data-testid="right-panel"] [data-testid="stats-panel"]'), 15000);
    expect(q('[data-testid="right-resize"]')).not.toBeNull();
    const strip = [...target.querySelectorAll('[data-testid="toggle-strip"] button')];
    expect(strip.map((b) => b.textContent)).toEqual(['OUTLINE', 'DRAFT', 'SNAPS', 'STATS', 'TEMPLATES']);
    expect(strip.filter((b) => b.classList.contains('active')).map((b) => b.textContent)).toEqual(['OUTLINE', 'STATS']);
  });

  // The writing aids' panels are built: each button of the strip shows its own panel. The
  // draft panel's first editor loads the Markdown grammar, which takes seconds on a busy machine.
  it.each([
    ['DRAFT', 'draft-note'],
    ['SNAPS', 'snapshot-panel'],
    ['STATS', 'stats-panel'],
  ] as const)('the %s button shows its panel in the right-hand area', { timeout: 30000 }, async (label, testId) => {
    openProject({ activeTab: { ...dirtyTab('ch1.md') } });
    await start();
    [...target.querySelectorAll<HTMLElement>('[data-testid="toggle-strip"] button')].find((b) => b.textContent === label)!.click();
    await waitFor(() => q(`[data-testid="right-panel"] [data-testid="${testId}"]`), 15000);
    expect(q('[data-testid="right-panel"] [data-testid="view-placeholder"]')).toBeNull();
  });

  it.each([
    ['en', 'TEMPLATES'],
    ['zh-CN', '模板'],
  ] as const)('in %s the %s button shows the template panel under its title', async (locale, label) => {
    await i18n.setLocale(locale);
    try {
      openProject({ activeTab: { ...dirtyTab('ch1.md') } });
      await start();
      [...target.querySelectorAll<HTMLElement>('[data-testid="toggle-strip"] button')].find((b) => b.textContent === label)!.click();
      const panel = await waitFor(() => q('[data-testid="right-panel"] [data-testid="template-panel"]'));
      expect(panel.querySelector('.title')?.textContent).toBe(label);
    } finally {
      await i18n.setLocale('en');
    }
  });

  it('shows the outline panel from its strip button, empty while the pane has no headings', async () => {
    openProject({ activeTab: { ...dirtyTab('ch1.md') } });
    await start();
    [...target.querySelectorAll<HTMLElement>('[data-testid="toggle-strip"] button')].find((b) => b.textContent === 'OUTLINE')!.click();
    const panel = await waitFor(() => q('[data-testid="outline"] [data-testid="outline-panel"]'));
    expect(panel.querySelector('.outline-empty')?.textContent).toBe('No headings found');
  });

  it('runs shortcuts through the command table: the palette, the sidebar and a menu click', async () => {
    openProject();
    await start();
    const key = (init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      window.dispatchEvent(e);
      flushSync();
      return e;
    };
    expect(key({ key: 'P', code: 'KeyP', ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(true);
    const input = await waitFor(() => q('[data-testid="palette-input"]') as HTMLInputElement | null);
    expect(target.querySelectorAll('.palette-item')).toHaveLength(44);
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    flushSync();
    expect(q('[data-testid="command-palette"]')).toBeNull();

    expect(uiStore.sidebarVisible).toBe(true);
    key({ key: 'B', code: 'KeyB', ctrlKey: true, shiftKey: true });
    expect(uiStore.sidebarVisible).toBe(false);
    expect(q('[data-testid="sidebar"]')).toBeNull();
    // Keys that no rule takes keep their default.
    expect(key({ key: 'j', code: 'KeyJ', ctrlKey: true }).defaultPrevented).toBe(false);
  });

  it('resizes the sidebar within its limits by dragging its edge', async () => {
    openProject();
    await start();
    const edge = q('[data-testid="sidebar-resize"]')!;
    const start0 = uiStore.sidebarWidth;
    edge.dispatchEvent(new MouseEvent('mousedown', { clientX: 240, clientY: 300, bubbles: true, cancelable: true }));
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 240 + 5000 }));
    window.dispatchEvent(new MouseEvent('mouseup'));
    flushSync();
    expect(start0).toBeLessThanOrEqual(480);
    expect(uiStore.sidebarWidth).toBe(480);
    expect(q('[data-testid="sidebar"]')?.style.width).toBe('480px');

    // A press on the strip's chevron that wanders a little toggles and never resizes.
    const chevron = q('[data-testid="sidebar-resize"] .chevron')!;
    chevron.dispatchEvent(new MouseEvent('mousedown', { clientX: 480, clientY: 300, bubbles: true, cancelable: true }));
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 470 }));
    window.dispatchEvent(new MouseEvent('mouseup'));
    chevron.click();
    flushSync();
    expect(uiStore.sidebarWidth).toBe(480);
    expect(uiStore.sidebarVisible).toBe(false);
  });

  it('offers drop zones for tree files only, and opens a dropped file on the split side', async () => {
    const opened: [string, string][] = [];
    openProject({ openFileInPane: (target, path) => void opened.push([target, path]) });
    uiStore.sidebarFileDragActive = true;
    await start();
    const zones = [...target.querySelectorAll<HTMLElement>('[data-testid="pane-1"] .drop-zone')];
    expect(zones.map((z) => z.textContent?.trim())).toEqual(['Open in this pane', 'Split right']);

    const drag = (type: string, types: string[]) => {
      const e = new Event(type, { bubbles: true, cancelable: true });
      const data = { types, dropEffect: 'none', getData: (t: string) => (t === 'application/x-quillory-path' ? '/novel/b.md' : '') };
      Object.defineProperty(e, 'dataTransfer', { value: data });
      return e;
    };
    zones[1].dispatchEvent(drag('dragover', ['Files']));
    flushSync();
    expect(zones[1].classList.contains('over')).toBe(false);
    zones[1].dispatchEvent(drag('dragover', ['application/x-quillory-path']));
    flushSync();
    expect(zones[1].classList.contains('over')).toBe(true);
    zones[1].dispatchEvent(drag('drop', ['application/x-quillory-path']));
    flushSync();
    expect(opened).toEqual([['split-right', '/novel/b.md']]);
    expect(uiStore.sidebarFileDragActive).toBe(false);
    expect(q('.drop-zone')).toBeNull();
  });

  it('keeps the native context menu only in text fields', async () => {
    await start();
    const field = document.createElement('input');
    target.append(field);
    const rightClick = (el: Element) => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      el.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(rightClick(q('[data-testid="welcome-screen"] h1')!)).toBe(true);
    expect(rightClick(field)).toBe(false);
  });

  it('drags the window from the welcome screen but not from its buttons', async () => {
    const { appWindow } = await import('./lib/ipc');
    vi.mocked(appWindow.startDragging).mockClear();
    await start();
    const press = (el: Element) =>
      el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, clientY: 300 }));
    press(q('.actions button')!);
    expect(appWindow.startDragging).not.toHaveBeenCalled();
    press(q('[data-testid="welcome-screen"] h1')!);
    expect(appWindow.startDragging).toHaveBeenCalledTimes(1);
  });

  it.each([
    { answer: 'unsaved-cancel', destroyed: 0, saved: 0 },
    { answer: 'unsaved-dont-save', destroyed: 1, saved: 0 },
    { answer: 'unsaved-save', destroyed: 1, saved: 1 },
  ])('asks before closing with unsaved tabs; $answer destroys $destroyed time(s)', async ({ answer, destroyed, saved }) => {
    let saves = 0;
    openProject({
      dirtyTabs: [dirtyTab('one.md'), dirtyTab('two.md')],
      saveAllDirty: async () => {
        saves++;
        return true;
      },
    });
    await start();
    expect(shell.closeHandler).not.toBeNull();
    shell.closeHandler!();
    await settle();
    const dialog = q('[data-testid="unsaved-changes-dialog"]');
    expect(dialog?.textContent).toContain('You have unsaved changes in: one.md, two.md');
    expect(document.activeElement?.getAttribute('data-testid')).toBe('unsaved-save');
    q(`[data-testid="${answer}"]`)!.click();
    await settle();
    expect(q('[data-testid="unsaved-changes-dialog"]')).toBeNull();
    expect([shell.destroyed, saves]).toEqual([destroyed, saved]);
  });

  it('closes at once without unsaved tabs, and cancels the question with Escape', async () => {
    await start();
    shell.closeHandler!();
    await settle();
    expect(shell.destroyed).toBe(1);

    openProject({ dirtyTabs: [dirtyTab('a.md')] });
    shell.closeHandler!();
    await settle();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await settle();
    expect(q('[data-testid="unsaved-changes-dialog"]')).toBeNull();
    expect(shell.destroyed).toBe(1);
  });

  it('removes the close guard when the shell goes', async () => {
    await start();
    unmount(app!);
    app = null;
    await settle();
    expect(shell.closeHandler).toBeNull();
  });
});
