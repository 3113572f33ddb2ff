// The welcome screen's buttons and its recent list, which it loads from the core itself.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const recent = vi.hoisted(() => ({ list: [] as unknown[] }));
vi.mock('../bindings', () => ({
  commands: { getRecentProjects: async () => ({ status: 'ok', data: recent.list }) },
}));

import { i18n } from '../i18n';
import { render, unmountAll } from '../workspace/testSupport/mounting';
import WelcomeScreen from './WelcomeScreen.svelte';

beforeEach(() => {
  i18n.locale = 'en';
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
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
