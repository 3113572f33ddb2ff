import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

// Commands answer from a small fake settings store; verification waits for the test.
interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}
const core = vi.hoisted(() => ({
  calls: [] as Call[],
  stored: null as unknown,
  saveFails: null as string | null,
  saved: [] as unknown[],
}));
vi.mock('../ipc', () => ({
  invoke: vi.fn((cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === 'check_pandoc') return Promise.resolve({ available: true, version: 'pandoc 3', resolved_path: 'pandoc' });
    if (cmd === 'get_publish_settings') return core.stored === null ? Promise.reject('IO error: gone') : Promise.resolve(core.stored);
    if (cmd === 'set_publish_settings') {
      if (core.saveFails) return Promise.reject(core.saveFails);
      core.saved.push(JSON.parse(JSON.stringify(args.settings)));
      return Promise.resolve(null);
    }
    return new Promise((resolve, reject) => core.calls.push({ cmd, args, resolve, reject }));
  }),
  openUrl: vi.fn(async () => {}),
  listen: vi.fn(async () => () => {}),
}));

import PublishSection from './PublishSection.svelte';

const ghost = { id: 'g1', name: 'My Ghost', platform: 'ghost', admin_url: 'https://g.example', api_key: 'abc:def' };
const medium = { id: 'm1', name: 'Med', platform: 'medium', token: 'tok-1' };

let target: HTMLElement;
let page: ReturnType<typeof mount> | null = null;

async function settle(): Promise<void> {
  for (let i = 0; i < 6; i++) {
    await tick();
    await Promise.resolve();
  }
  flushSync();
}

async function render(stored: unknown): Promise<void> {
  core.stored = stored;
  target = document.createElement('div');
  document.body.append(target);
  page = mount(PublishSection, { target });
  await settle();
}

const q = <T extends HTMLElement = HTMLElement>(id: string) => target.querySelector<T>(`[data-testid="${id}"]`);
const input = (id: string) => document.getElementById(id) as HTMLInputElement;
function type(id: string, value: string): void {
  const el = input(id);
  el.value = value;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
async function click(id: string): Promise<void> {
  q(id)!.click();
  await settle();
}

beforeEach(() => {
  core.calls = [];
  core.saved = [];
  core.saveFails = null;
});

afterEach(() => {
  if (page) unmount(page);
  page = null;
  target?.remove();
});

describe('PublishSection', () => {
  it.each([
    ['a settings file without a publish section', { channels: [] }],
    ['an answer without channels', {}],
    ['a failed read', null],
  ])('shows the empty line for %s, with no error', async (_name, stored) => {
    await render(stored);
    expect(q('publish-empty')!.textContent).toBe('No publish channel configured yet. Add one below.');
    expect(q('publish-save-error')).toBeNull();
  });

  it('adds a Medium channel with a fresh UUID, its label as name and an empty token, at the end', async () => {
    await render({ channels: [ghost] });
    await click('add-medium');
    expect(q('channel-form')!.querySelector('h3')!.textContent).toBe('Add Medium channel');
    expect(input('ch-token').type).toBe('password');
    await click('channel-submit');
    expect(q('channel-form')).toBeNull();
    const [saved] = core.saved as { channels: Record<string, string>[] }[];
    expect(saved.channels[0]).toEqual(ghost);
    expect(Object.keys(saved.channels[1])).toEqual(['id', 'name', 'platform', 'token']);
    expect(saved.channels[1]).toMatchObject({ name: 'Medium', platform: 'medium', token: '' });
    expect(saved.channels[1].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('never shows a stored secret; an empty secret keeps it, a typed one replaces it, and the channel keeps its place', async () => {
    await render({ channels: [ghost, medium] });
    await click('edit-g1');
    expect(q('channel-form')!.querySelector('h3')!.textContent).toBe('Edit Ghost channel');
    expect(input('ch-api_key').value).toBe('');
    expect(target.innerHTML).not.toContain('abc:def');
    type('ch-name', 'Renamed');
    await click('channel-submit');
    expect((core.saved[0] as { channels: unknown[] }).channels).toEqual([{ ...ghost, name: 'Renamed' }, medium]);

    await click('edit-g1');
    type('ch-api_key', 'new:key');
    await click('reveal-api_key');
    expect(input('ch-api_key').type).toBe('text');
    expect(q('reveal-api_key')!.getAttribute('aria-label')).toBe('Hide');
    await click('channel-submit');
    expect((core.saved[1] as { channels: unknown[] }).channels).toEqual([{ ...ghost, name: 'Renamed', api_key: 'new:key' }, medium]);
  });

  it.each([
    ['Cancel', async () => click('channel-cancel')],
    ['a click on the backdrop', async () => click('channel-form-backdrop')],
    ['Escape', async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      await settle();
    }],
  ])('%s closes the form without a change', async (_name, close) => {
    await render({ channels: [ghost] });
    await click('edit-g1');
    type('ch-name', 'Changed');
    type('ch-admin_url', 'https://elsewhere');
    await close();
    expect(q('channel-form')).toBeNull();
    expect(core.saved).toEqual([]);
    expect(q('channel-g1')!.textContent).toContain('My Ghost');
    await click('edit-g1');
    expect(input('ch-admin_url').value).toBe('https://g.example');
  });

  it('deletes at once and shows a failed save with its text, keeping the change', async () => {
    await render({ channels: [ghost, medium] });
    core.saveFails = 'IO error: disk full';
    await click('delete-g1');
    expect(q('channel-g1')).toBeNull();
    expect(q('publish-save-error')!.textContent).toBe('Failed to save: IO error: disk full');
    core.saveFails = null;
    await click('delete-m1');
    expect(q('publish-save-error')).toBeNull();
    expect(core.saved).toEqual([{ channels: [] }]);
  });

  it('tests the listed channel without id and name; the last answer replaces the badge and detail', async () => {
    await render({ channels: [ghost] });
    await click('test-g1');
    expect(q('channel-g1')!.textContent).toContain('Testing…');
    const first = core.calls.find((c) => c.cmd === 'verify_publish_channel')!;
    expect(first.args).toEqual({ config: { platform: 'ghost', admin_url: 'https://g.example', api_key: 'abc:def' } });
    first.reject('Auth: Ghost rejected the admin key');
    await settle();
    expect(q('test-badge')!.textContent).toBe('✗ test failed');
    expect(q('test-detail')!.textContent).toBe('Auth: Ghost rejected the admin key');
    expect(q('test-detail')!.classList.contains('detail-err')).toBe(true);

    await click('test-g1');
    core.calls.at(-1)!.resolve('Connected to My Site');
    await settle();
    expect(q('test-badge')!.textContent).toBe('✓ test ok');
    expect(q('test-detail')!.textContent).toBe('Connected to My Site');
    expect(q('test-detail')!.classList.contains('detail-err')).toBe(false);
  });
});
