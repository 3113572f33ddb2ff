// The welcome screen against a stand-in core that keeps the recent list and records every
// call: its buttons, the rows and overflow, pin, remove, and drag reordering within a group.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { RecentProject } from '../bindings';

const core = vi.hoisted(() => ({
  list: [] as RecentProject[],
  calls: [] as unknown[][],
  fail: false,
}));
vi.mock('../bindings', () => {
  const answer = (data: unknown) => (core.fail ? { status: 'error', error: 'IO error: x' } : { status: 'ok', data });
  return {
    commands: {
      getRecentProjects: async () => (core.calls.push(['get']), { status: 'ok', data: structuredClone(core.list) }),
      setProjectPinned: async (path: string, pinned: boolean) => {
        core.calls.push(['pin', path, pinned]);
        const e = core.list.find((p) => p.path === path);
        if (e) e.pinned = pinned;
        return answer(null);
      },
      removeRecentProject: async (path: string) => (core.calls.push(['remove', path]), answer(null)),
      reorderRecentProjects: async (paths: string[]) => (core.calls.push(['reorder', paths]), answer(null)),
    },
  };
});

import { i18n } from '../i18n';
import { render, unmountAll } from '../workspace/testSupport/mounting';
import WelcomeScreen from './WelcomeScreen.svelte';

const entry = (i: number, pinned = false): RecentProject => ({
  path: `/home/ann/p${i}`,
  name: `P${i}`,
  last_opened: String(100 - i),
  pinned,
  sort_order: null,
});

let component: ReturnType<typeof mount> | null = null;
let target: HTMLElement;
let opened: string[];

async function show(list: RecentProject[]): Promise<void> {
  core.list = list;
  target = document.createElement('div');
  document.body.append(target);
  component = mount(WelcomeScreen, {
    target,
    props: { onOpenDirectory: () => {}, onNewFile: () => {}, onOpenRecent: (p: string) => opened.push(p) },
  });
  await vi.waitFor(() => expect(rows().length).toBeGreaterThan(0));
}

const rows = () => [...target.querySelectorAll<HTMLElement>('[data-testid^="recent-project-"]:not([data-testid*="pin"])')];
const rowNames = () => rows().map((r) => r.querySelector('.name')?.textContent);
const byTestId = (id: string) => target.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;

function drag(from: number, to: number): void {
  const data = new Map<string, string>();
  const dataTransfer = { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k), effectAllowed: '', dropEffect: '' };
  const fire = (el: HTMLElement, type: string) => {
    const e = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(e, 'dataTransfer', { value: dataTransfer });
    el.dispatchEvent(e);
    flushSync();
  };
  fire(byTestId(`recent-project-${from}`), 'dragstart');
  fire(byTestId(`recent-project-${to}`), 'dragover');
  expect(byTestId(`recent-project-${to}`).classList.contains('drag-over')).toBe(from !== to);
  expect(byTestId(`recent-project-${from}`).classList.contains('dragging')).toBe(true);
  fire(byTestId(`recent-project-${to}`), 'drop');
}

beforeEach(() => {
  i18n.locale = 'en';
  core.list = [];
  core.calls = [];
  core.fail = false;
  opened = [];
});
afterEach(() => {
  if (component) unmount(component);
  component = null;
  unmountAll();
  document.body.innerHTML = '';
});

describe('welcome recent list', () => {
  it('shows seven rows with shortened paths and a hint for the rest', async () => {
    await show(Array.from({ length: 9 }, (_, i) => entry(i)));
    expect(rowNames()).toEqual(['P0', 'P1', 'P2', 'P3', 'P4', 'P5', 'P6']);
    expect(rows()[0].querySelector('.path')?.textContent).toBe('~/p0');
    expect(byTestId('recent-overflow-hint').textContent).toBe(
      '+2 more — open the sidebar switcher or use Ctrl+Shift+P → Switch Project',
    );
    rows()[2].querySelector<HTMLButtonElement>('.open')!.click();
    expect(opened).toEqual(['/home/ann/p2']);
  });

  it('pins through the core and shows the reloaded list, without opening the row', async () => {
    await show([entry(0), entry(1)]);
    byTestId('recent-project-pin-1').click();
    await vi.waitFor(() => expect(rows()[1].classList.contains('pinned')).toBe(true));
    expect(core.calls).toEqual([['get'], ['pin', '/home/ann/p1', true], ['get']]);
    expect(byTestId('recent-project-pin-1').getAttribute('title')).toBe('Unpin');
    expect(opened).toEqual([]);
  });

  it('drops a removed row even when the core refuses', async () => {
    core.fail = true;
    await show([entry(0), entry(1)]);
    rows()[0].querySelector<HTMLButtonElement>('.remove')!.click();
    await vi.waitFor(() => expect(rowNames()).toEqual(['P1']));
    expect(opened).toEqual([]);
  });

  it('reorders the whole list within a group and sends every path', async () => {
    await show([...Array.from({ length: 9 }, (_, i) => entry(i))]);
    drag(2, 0);
    expect(rowNames().slice(0, 3)).toEqual(['P2', 'P0', 'P1']);
    expect(core.calls.at(-1)).toEqual(['reorder', ['p2', 'p0', 'p1', 'p3', 'p4', 'p5', 'p6', 'p7', 'p8'].map((p) => `/home/ann/${p}`)]);
    expect(rows().some((r) => r.classList.contains('drag-over') || r.classList.contains('dragging'))).toBe(false);
  });

  it('refuses a move across the pinned boundary', async () => {
    await show([entry(0, true), entry(1), entry(2)]);
    drag(0, 2);
    expect(rowNames()).toEqual(['P0', 'P1', 'P2']);
    expect(core.calls.some((c) => c[0] === 'reorder')).toBe(false);
  });
});

describe('WelcomeScreen', () => {
  function buttons(target: HTMLElement): string[] {
    return [...target.querySelectorAll('.actions button')].map((b) => b.textContent ?? '');
  }

  it('offers New Project only when the shell handles it, and calls each handler', () => {
    const calls: string[] = [];
    const base = {
      onOpenDirectory: () => calls.push('open'),
      onOpenRecent: (p: string) => calls.push(`recent:${p}`),
      onNewFile: () => calls.push('file'),
    };
    const without = render(WelcomeScreen, base);
    expect(buttons(without)).toEqual(['New File', 'Open Directory...']);
    expect(without.textContent).toContain('No recent projects yet.');

    const withProject = render(WelcomeScreen, { ...base, onNewProject: () => calls.push('project') });
    expect(buttons(withProject)).toEqual(['New Project', 'New File', 'Open Directory...']);
    for (const b of withProject.querySelectorAll<HTMLButtonElement>('.actions button')) b.click();
    expect(calls).toEqual(['project', 'file', 'open']);
  });

  it('opens a recent project by its path instead of the empty state', async () => {
    const opened: string[] = [];
    core.list = [{ path: '/home/u/novel', name: 'Novel', last_opened: '1', pinned: false, sort_order: null }];
    const target = render(WelcomeScreen, {
      onOpenDirectory: () => {},
      onNewFile: () => {},
      onOpenRecent: (p: string) => opened.push(p),
    });
    await vi.waitFor(() => expect(target.querySelector('.recent')).not.toBeNull());
    core.list = [];
    expect(target.textContent).not.toContain('No recent projects yet.');
    target.querySelector<HTMLButtonElement>('.recent button')!.click();
    expect(opened).toEqual(['/home/u/novel']);
  });
});
