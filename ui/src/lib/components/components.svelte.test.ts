import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { i18n } from '../i18n';
import { nothingOpen, type WorkspaceView } from '../shell/workspace.svelte';
import BoundaryFixture from './fixtures/BoundaryFixture.svelte';
import LaterFault from './fixtures/LaterFault.svelte';
import StatusBar from './StatusBar.svelte';
import { formatFileSize, goalPercent } from './statusFormat';
import WelcomeScreen from './WelcomeScreen.svelte';

// The welcome screen loads its own recent list from the core.
const recent = vi.hoisted(() => ({ list: [] as unknown[] }));
vi.mock('../bindings', () => ({
  commands: { getRecentProjects: async () => ({ status: 'ok', data: recent.list }) },
}));

let mounted: ReturnType<typeof mount>[] = [];
function render<P extends Record<string, unknown>>(component: unknown, props: P): HTMLElement {
  const target = document.createElement('div');
  document.body.append(target);
  mounted.push(mount(component as never, { target, props } as never));
  flushSync();
  return target;
}

beforeEach(() => {
  i18n.locale = 'en';
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  for (const m of mounted) unmount(m);
  mounted = [];
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function viewWith(over: Partial<WorkspaceView>): WorkspaceView {
  return { ...nothingOpen, ...over };
}

describe('status bar figures', () => {
  it.each([
    [1500, 2000, 75],
    [2600, 2000, 100],
    [0, 2000, 0],
    [10, 0, 0],
    [10, -5, 0],
    [1, 2000, 0],
    [9, 1000, 1],
  ])('%i words against %i give %i%%', (words, goal, percent) => {
    expect(goalPercent(words, goal)).toBe(percent);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [null, ''],
    [undefined, ''],
  ])('%s bytes read "%s"', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe('StatusBar', () => {
  const tab = { id: 't1', fileName: 'chapter-1.md', filePath: '/p/chapter-1.md', isDirty: false };

  it.each([
    {
      what: 'no tab: only the cursor on the right, no separator',
      props: { view: nothingOpen },
      text: '0 words Ln 1, Col 1',
    },
    {
      what: 'progress against the default goal',
      props: { wordCount: 1500, cursorLine: 3, cursorCol: 7, view: nothingOpen },
      text: '1500 words · 75% of 2000 Ln 3, Col 7',
    },
    {
      what: 'the project goal, one word in the singular',
      props: { wordCount: 1, view: viewWith({ dailyGoal: 100 }) },
      text: '1 word · 1% of 100 Ln 1, Col 1',
    },
    {
      what: 'a goal of 0 hides the progress',
      props: { wordCount: 500, view: viewWith({ dailyGoal: 0 }) },
      text: '500 words Ln 1, Col 1',
    },
    {
      what: 'the active file with its listed size',
      props: { view: viewWith({ activeTab: tab, files: [{ path: '/p/chapter-1.md', size: 1536 }] }) },
      text: '0 words chapter-1.md · 1.5 KB · Ln 1, Col 1',
    },
    {
      what: 'the active file without a listing entry hides the size',
      props: { view: viewWith({ activeTab: tab, files: [{ path: '/p/other.md', size: 10 }] }) },
      text: '0 words chapter-1.md · Ln 1, Col 1',
    },
  ])('shows $what', ({ props, text }) => {
    const target = render(StatusBar, props);
    const parts = [...target.querySelectorAll('[data-testid="status-bar"] > span')]
      .map((s) => s.textContent?.trim())
      .filter(Boolean);
    expect(parts.join(' ')).toBe(text);
  });

  it('follows the language', async () => {
    await i18n.setLocale('zh-CN');
    const target = render(StatusBar, { wordCount: 1500, view: nothingOpen });
    expect(target.textContent).toContain('每日目标的 75%');
    expect(target.textContent).toContain('第 1 行，第 1 列');
    await i18n.setLocale('en');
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
    recent.list = [{ path: '/home/u/novel', name: 'Novel', last_opened: '1', pinned: false, sort_order: null }];
    const target = render(WelcomeScreen, {
      onOpenDirectory: () => {},
      onNewFile: () => {},
      onOpenRecent: (p: string) => opened.push(p),
    });
    await vi.waitFor(() => expect(target.querySelector('.recent')).not.toBeNull());
    recent.list = [];
    expect(target.textContent).not.toContain('No recent projects yet.');
    target.querySelector<HTMLButtonElement>('.recent button')!.click();
    expect(opened).toEqual(['/home/u/novel']);
  });
});

describe('ErrorBoundary', () => {
  it.each([
    { thrown: 'plain text failure', shown: 'plain text failure' },
    { thrown: new TypeError('bad state'), shown: 'bad state' },
    { thrown: 42, shown: '42' },
  ])('shows the error view with $shown and keeps the rest of the window working', ({ thrown, shown }) => {
    const fault = { value: thrown as unknown, renders: 0 };
    const target = render(BoundaryFixture, { fault });
    const view = target.querySelector('[data-testid="error-view"]');
    expect(view?.querySelector('h2')?.textContent).toBe('Something went wrong');
    expect(view?.querySelector('pre')?.textContent).toBe(shown);
    expect(target.querySelector('[data-testid="faulty"]')).toBeNull();

    const sibling = target.querySelector<HTMLButtonElement>('[data-testid="sibling"]')!;
    sibling.click();
    flushSync();
    expect(sibling.textContent).toBe('1');
  });

  it('renders the view anew on Try Again', () => {
    const fault = { value: 'once' as unknown, renders: 0 };
    const target = render(BoundaryFixture, { fault });
    expect(target.querySelector('[data-testid="error-view"]')).not.toBeNull();
    fault.value = undefined;
    const retry = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Try Again')!;
    retry.click();
    flushSync();
    expect(target.querySelector('[data-testid="error-view"]')).toBeNull();
    expect(target.querySelector('[data-testid="faulty"]')?.textContent).toBe('rendered');
    expect(fault.renders).toBe(2);
  });

  it('catches a failure in a later update of the view', () => {
    const control = $state({ value: null as string | null });
    const target = render(LaterFault, { control });
    expect(target.querySelector('[data-testid="later"]')?.textContent).toBe('fine');
    control.value = 'broke on update';
    flushSync();
    expect(target.querySelector('[data-testid="error-view"] pre')?.textContent).toBe('broke on update');
  });

  it('is invisible while nothing fails', () => {
    const target = render(BoundaryFixture, { fault: { value: undefined, renders: 0 } });
    expect(target.querySelector('[data-testid="faulty"]')).not.toBeNull();
    expect(target.querySelector('[data-testid="error-view"]')).toBeNull();
  });
});
