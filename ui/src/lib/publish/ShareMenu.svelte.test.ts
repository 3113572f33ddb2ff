// The share menu of a pane's tab row: the channel list read afresh on each opening, the
// picture upload run by its command id, a channel choice that publishes the active tab
// as saved on disk (not as it stands in the editor), and a press outside that closes it.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

const core = vi.hoisted(() => ({
  channels: [] as unknown[],
  files: {} as Record<string, string>,
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
}));
vi.mock('../ipc', () => ({
  holdUntilListened: () => {},
  invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    core.calls.push({ cmd, args });
    if (cmd === 'get_publish_settings') return { channels: core.channels };
    if (cmd === 'read_file') {
      const text = core.files[args.path as string];
      if (text === undefined) throw 'File not found';
      return text;
    }
    if (cmd === 'list_publish_tags') return [];
    return null;
  }),
  openUrl: vi.fn(),
  listen: vi.fn(async () => () => {}),
}));

import { commandRegistry } from '../actions';
import { tabsStore } from '../workspace';
import ShareMenu from './ShareMenu.svelte';

const ghost = { id: 'g1', name: 'My Ghost', platform: 'ghost', admin_url: 'https://g.example', api_key: 'a:b' };
const medium = { id: 'm1', name: 'Med', platform: 'medium', token: 't' };

let target: HTMLElement;
let menu: ReturnType<typeof mount> | null = null;

async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) {
    await tick();
    await Promise.resolve();
  }
  flushSync();
}

async function render(): Promise<void> {
  target = document.createElement('div');
  document.body.append(target);
  menu = mount(ShareMenu, { target });
  await settle();
}

const q = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const cmds = () => core.calls.map((c) => c.cmd);

async function click(id: string): Promise<void> {
  q(id)!.click();
  await settle();
}

afterEach(() => {
  if (menu) unmount(menu);
  menu = null;
  target?.remove();
  tabsStore.closeAll();
  core.calls = [];
  core.channels = [];
  core.files = {};
  vi.restoreAllMocks();
});

describe('the share menu', () => {
  it('reads the channels again each time it opens', async () => {
    await render();
    await click('share-btn');
    expect(q('share-menu')!.textContent).toContain('No publish channels configured');
    expect(q('share-channel-g1')).toBeNull();

    await click('share-btn');
    expect(q('share-menu')).toBeNull();
    core.channels = [ghost, medium];
    await click('share-btn');
    expect(q('share-channel-g1')!.textContent).toContain('My Ghost');
    expect(q('share-channel-m1')!.textContent).toContain('medium');
    expect(cmds().filter((c) => c === 'get_publish_settings').length).toBeGreaterThanOrEqual(3);
  });

  it('runs the picture upload by its command id and closes', async () => {
    const execute = vi.spyOn(commandRegistry, 'execute').mockImplementation(() => {});
    await render();
    await click('share-btn');
    await click('share-upload-images');
    expect(execute).toHaveBeenCalledWith('image-host.upload-all');
    expect(q('share-menu')).toBeNull();
  });

  it('publishes the active tab as saved on disk', async () => {
    core.channels = [ghost];
    core.files['/books/saga/ch1.md'] = '# On Disk\n\nsaved text';
    tabsStore.openTab('/books/saga/ch1.md', '# In The Editor\n\nunsaved');
    await render();
    await click('share-btn');
    await click('share-channel-g1');
    expect(core.calls.find((c) => c.cmd === 'read_file')!.args).toEqual({ path: '/books/saga/ch1.md' });
    expect(q('share-menu')).toBeNull();
    expect((document.getElementById('pub-title') as HTMLInputElement | null)?.value).toBe('On Disk');
  });

  it('opens no dialog when the file cannot be read or no tab is active', async () => {
    core.channels = [ghost];
    await render();
    await click('share-btn');
    await click('share-channel-g1');
    expect(cmds()).not.toContain('read_file');

    tabsStore.openTab('/books/gone.md', 'x');
    await click('share-btn');
    await click('share-channel-g1');
    expect(cmds()).toContain('read_file');
    expect(document.getElementById('pub-title')).toBeNull();
  });

  it('closes on a press outside, not on one inside', async () => {
    await render();
    await click('share-btn');
    q('share-menu')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    flushSync();
    expect(q('share-menu')).not.toBeNull();
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    flushSync();
    expect(q('share-menu')).toBeNull();
  });
});
