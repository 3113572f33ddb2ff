// The sidebar's project switcher: numbering, the open project's row, pin and remove, the
// trigger that opens it, and the last row.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { RecentProject } from '../bindings';

const core = vi.hoisted(() => ({ calls: [] as unknown[][], fail: false }));
vi.mock('../bindings', () => ({
  commands: {
    setProjectPinned: async (...a: unknown[]) => (core.calls.push(['pin', ...a]), { status: 'ok', data: null }),
    removeRecentProject: async (...a: unknown[]) => (
      core.calls.push(['remove', ...a]), core.fail ? { status: 'error', error: 'IO error: x' } : { status: 'ok', data: null }
    ),
  },
}));

import { i18n } from '../i18n';
import ProjectSwitcher from './ProjectSwitcher.svelte';

const list: RecentProject[] = Array.from({ length: 12 }, (_, i) => ({
  path: `/p${i}`,
  name: `P${i}`,
  last_opened: '1',
  pinned: i === 0,
  sort_order: null,
}));

let component: ReturnType<typeof mount> | null = null;
let target: HTMLElement;
let events: string[];
const props = $state({ openSwitcherTrigger: 0 });

function show(currentDir: string | null = '/p1'): void {
  target = document.createElement('div');
  document.body.append(target);
  component = mount(ProjectSwitcher, {
    target,
    props: {
      recentProjects: list,
      get openSwitcherTrigger() {
        return props.openSwitcherTrigger;
      },
      currentDir,
      onOpenProjectFromPath: (p: string) => events.push(`open ${p}`),
      onRemoveRecentProject: (p: string) => events.push(`removed ${p}`),
      onRefreshRecentProjects: () => events.push('refresh'),
      onPickFolder: () => events.push('pick'),
    },
  });
  flushSync();
}

const popup = () => target.querySelector<HTMLElement>('[data-testid="project-switcher"]');
const rows = () => [...popup()!.querySelectorAll<HTMLElement>('.row')];
const toggle = () => {
  target.querySelector<HTMLButtonElement>('[data-testid="sidebar-switch-btn"]')!.click();
  flushSync();
};

beforeEach(() => {
  i18n.locale = 'en';
  core.calls = [];
  core.fail = false;
  events = [];
  props.openSwitcherTrigger = 0;
});
afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
});

describe('project switcher', () => {
  it('numbers the first nine rows and marks the open project, which a click only closes', () => {
    show('/p1');
    expect(popup()).toBeNull();
    toggle();
    const badges = rows().map((r) => r.querySelector('.badge')!.textContent);
    expect(badges).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '·', '·', '·', '+']);
    expect(rows()[1].classList.contains('active')).toBe(true);
    expect(rows()[1].textContent).toContain('✓');
    rows()[1].click();
    flushSync();
    expect(popup()).toBeNull();
    expect(events).toEqual([]);
    toggle();
    rows()[3].click();
    expect(events).toEqual(['open /p3']);
  });

  it('pins and removes without closing, removing even when the core refuses', async () => {
    core.fail = true;
    show();
    toggle();
    target.querySelector<HTMLButtonElement>('[data-testid="project-switcher-pin-0"]')!.click();
    rows()[2].querySelector<HTMLButtonElement>('.remove')!.click();
    await vi.waitFor(() => expect(events).toEqual(['refresh', 'removed /p2']));
    expect(core.calls).toEqual([['pin', '/p0', false], ['remove', '/p2']]);
    expect(popup()).not.toBeNull();
  });

  // A pictograph needs a colour-emoji font, which many desktops lack: it shows as a
  // missing-glyph box there. The icon is drawn instead.
  it.each<[string | null, string]>([
    ['/home/u/Saga', 'Saga'],
    [null, 'Project'],
  ])('the toggle for %s shows a drawn folder icon and the name %s', (dir, name) => {
    show(dir);
    const button = target.querySelector('[data-testid="sidebar-switch-btn"]')!;
    expect(button.querySelector('svg')).not.toBeNull();
    expect(/\p{Extended_Pictographic}/u.test(button.textContent!)).toBe(false);
    expect(button.textContent!.replace(/\s+/g, ' ').trim()).toBe(`${name} ▾`);
  });

  it('opens on a trigger increase, and its last row picks a folder', () => {
    show();
    props.openSwitcherTrigger = 1;
    flushSync();
    expect(popup()).not.toBeNull();
    rows().at(-1)!.click();
    flushSync();
    expect(events).toEqual(['pick']);
    expect(popup()).toBeNull();
    expect(target.querySelector('[data-testid="sidebar-switch-btn"]')!.getAttribute('title')).toBe('Switch Project (Ctrl+1~9)');
  });
});
