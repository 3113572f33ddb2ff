// The sync section in a real DOM with a stand-in core: loading once, saving on blur and
// switch, the test button sending the project so the core can use the stored password, the
// "Syncing..." label and the run's errors; and the automatic sync's timer and unload run.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

const core = vi.hoisted(() => ({
  calls: [] as [string, Record<string, unknown>][],
  config: { enabled: false, webdav_url: '', username: '', password: '****', interval_minutes: 30 } as Record<string, unknown> | null,
  syncAnswer: null as null | { resolve: (v: unknown) => void },
}));
vi.mock('../ipc', () => ({
  invoke: async (cmd: string, args: Record<string, unknown>) => {
    core.calls.push([cmd, args]);
    if (cmd === 'get_sync_config') return core.config && { ...core.config };
    if (cmd === 'test_sync_connection') return args.password === '****' && args.projectDir === '/p/Book';
    if (cmd === 'sync_now') return new Promise((resolve) => (core.syncAnswer = { resolve }));
    return null;
  },
}));

import { nothingOpen, workspace } from '../shell';
import { armAutoSync, installAutoSync } from './autoSync';
import SyncSection from './SyncSection.svelte';

const settle = async () => {
  flushSync();
  for (let i = 0; i < 3; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};

describe('sync section', () => {
  let component: ReturnType<typeof mount> | null = null;
  let target: HTMLElement;
  const q = <T extends Element>(sel: string) => target.querySelector<T>(sel);

  beforeEach(() => {
    core.calls = [];
    core.config = { enabled: false, webdav_url: '', username: '', password: '****', interval_minutes: 30 };
    target = document.createElement('div');
    document.body.append(target);
  });
  afterEach(() => {
    if (component) unmount(component);
    component = null;
    target.remove();
    workspace.connect(nothingOpen);
  });

  it('asks for a project when none is open and loads nothing', async () => {
    component = mount(SyncSection, { target });
    await settle();
    expect(target.textContent).toContain('Open a project to configure sync.');
    expect(core.calls).toEqual([]);
  });

  it('shows the loaded settings, saves on blur, tests with the project and runs with its label', async () => {
    workspace.connect({ ...nothingOpen, isOpen: true, dirPath: '/p/Book' });
    component = mount(SyncSection, { target });
    await settle();
    expect(q<HTMLInputElement>('#sync-password')!.value).toBe('****');
    expect(q<HTMLSelectElement>('#sync-interval')!.value).toBe('30');
    expect(core.calls.filter(([c]) => c === 'get_sync_config')).toHaveLength(1);

    const url = q<HTMLInputElement>('#sync-webdav-url')!;
    url.value = 'http://127.0.0.1:8080/';
    url.dispatchEvent(new Event('input'));
    url.dispatchEvent(new Event('blur'));
    await settle();
    const save = core.calls.find(([c]) => c === 'save_sync_config')!;
    expect(save[1]).toEqual({
      projectDir: '/p/Book',
      config: { enabled: false, webdav_url: 'http://127.0.0.1:8080/', username: '', password: '****', interval_minutes: 30 },
    });

    q<HTMLButtonElement>('[data-testid="sync-test"]')!.click();
    await settle();
    expect(q('[data-testid="sync-test-result"]')!.textContent).toBe('Connection successful.');

    const button = q<HTMLButtonElement>('[data-testid="sync-now"]')!;
    button.click();
    await settle();
    expect(button.textContent!.trim()).toBe('Syncing...');
    expect(button.disabled).toBe(true);
    core.syncAnswer!.resolve({ last_sync: null, files_uploaded: 0, files_downloaded: 0, errors: ['Sync is not enabled'], in_progress: false });
    await settle();
    expect(button.textContent!.trim()).toBe('Sync Now');
    expect(q('[data-testid="sync-errors"]')!.textContent).toBe('Sync is not enabled');
    expect(q('[data-testid="sync-last"]')).toBeNull();
  });
});

describe('automatic sync', () => {
  beforeEach(() => {
    core.calls = [];
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it('arms for the project open now, runs on each tick and on unload, and re-arms on change', async () => {
    let project: string | null = null;
    core.config = { enabled: true, webdav_url: 'u', username: '', password: '****', interval_minutes: 15 };
    const stop = installAutoSync(() => project);
    await vi.advanceTimersByTimeAsync(0);
    expect(core.calls).toEqual([]);

    project = '/p/Book';
    await armAutoSync();
    await vi.advanceTimersByTimeAsync(15 * 60 * 1000);
    expect(core.calls.filter(([c]) => c === 'sync_now')).toEqual([['sync_now', { projectDir: '/p/Book' }]]);

    window.dispatchEvent(new Event('beforeunload'));
    expect(core.calls.filter(([c]) => c === 'sync_now')).toHaveLength(2);

    core.config = { ...core.config, enabled: false };
    await armAutoSync();
    core.calls = [];
    await vi.advanceTimersByTimeAsync(60 * 60 * 1000);
    expect(core.calls).toEqual([]);

    stop();
    window.dispatchEvent(new Event('beforeunload'));
    expect(core.calls).toEqual([]);
  });

  it('arms nothing, and fails nothing, when the answer holds no settings', async () => {
    core.config = null;
    const stop = installAutoSync(() => '/p/Book');
    await expect(armAutoSync()).resolves.toBeUndefined();
    await vi.advanceTimersByTimeAsync(2 * 60 * 60 * 1000);
    expect(core.calls.filter(([c]) => c === 'sync_now')).toEqual([]);
    stop();
  });
});
