import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

// Every command waits for the test, except the tag list and the clipboard, answered at once.
interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}
const core = vi.hoisted(() => ({ calls: [] as Call[], tags: [] as string[], clipboard: null as unknown, opened: [] as string[] }));
vi.mock('../ipc', () => ({
  invoke: vi.fn((cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === 'list_publish_tags') return Promise.resolve(core.tags);
    if (cmd === 'read_clipboard_image') {
      const c = core.clipboard as { error?: string };
      return c && c.error ? Promise.reject(c.error) : Promise.resolve(c);
    }
    return new Promise((resolve, reject) => core.calls.push({ cmd, args, resolve, reject }));
  }),
  openUrl: vi.fn(async (url: string) => {
    core.opened.push(url);
  }),
  listen: vi.fn(async () => () => {}),
}));

import PublishDialog from './PublishDialog.svelte';

const ghost = { id: 'g1', name: 'My Ghost', platform: 'ghost' as const, admin_url: 'https://g.example', api_key: 'abc:def' };
const medium = { id: 'm1', name: 'Med', platform: 'medium' as const, token: 't' };

let target: HTMLElement;
let dialog: ReturnType<typeof mount> | null = null;
let onClose: ReturnType<typeof vi.fn>;

async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) {
    await tick();
    await Promise.resolve();
  }
  flushSync();
}

async function render(channel: typeof ghost | typeof medium, text: string): Promise<void> {
  target = document.createElement('div');
  document.body.append(target);
  onClose = vi.fn();
  dialog = mount(PublishDialog, { target, props: { channel, source: { dir: '/docs', text }, onClose } });
  await settle();
}

const q = <T extends HTMLElement = HTMLElement>(id: string) => target.querySelector<T>(`[data-testid="${id}"]`);
const el = <T extends HTMLElement = HTMLInputElement>(id: string) => document.getElementById(id) as T;
function type(id: string, value: string): void {
  el(id).value = value;
  el(id).dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
function key(id: string, k: string): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
  el(id).dispatchEvent(e);
  flushSync();
  return e;
}
const pills = () => Array.from(target.querySelectorAll('.pill.selected')).map((p) => p.firstChild!.textContent);

beforeEach(() => {
  core.calls = [];
  core.tags = [];
  core.clipboard = null;
  core.opened = [];
});

afterEach(() => {
  if (dialog) unmount(dialog);
  dialog = null;
  target?.remove();
});

describe('PublishDialog', () => {
  it('opens with the first heading as title, its slug, and the platform\'s first status', async () => {
    await render(medium, '## Intro\n# The Long Road\nBody');
    expect(el('pub-title').value).toBe('The Long Road');
    expect(el('pub-slug').value).toBe('the-long-road');
    expect(el<HTMLSelectElement>('pub-status').value).toBe('public');
    expect(Array.from(el<HTMLSelectElement>('pub-status').options).map((o) => o.textContent)).toEqual(['Draft', 'Unlisted', 'Public']);
    expect(target.textContent).toContain('https://medium.com');
  });

  it('commits tags on Enter and comma, once each and case-sensitively, and Backspace takes the last', async () => {
    await render(ghost, 'text');
    type('pub-tags', 'Travel');
    expect(key('pub-tags', ',').defaultPrevented).toBe(true);
    type('pub-tags', ' Travel ');
    key('pub-tags', 'Enter');
    type('pub-tags', 'travel');
    key('pub-tags', 'Enter');
    expect(pills()).toEqual(['Travel', 'travel']);
    expect(el('pub-tags').value).toBe('');
    key('pub-tags', 'Backspace');
    expect(pills()).toEqual(['Travel']);
  });

  it('suggests the channel\'s tags filtered by the input', async () => {
    core.tags = ['News', 'Travel', 'travelogue'];
    await render(ghost, 'text');
    expect(q('publish-tags-toggle')).not.toBeNull();
    type('pub-tags', 'TRAV');
    expect(q('publish-suggestions')!.textContent).toContain('Available tags (2)');
    const first = q('publish-suggestions')!.querySelector('button')!;
    first.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    flushSync();
    expect(pills()).toEqual(['Travel']);
  });

  it('refuses an empty title without sending anything', async () => {
    await render(ghost, 'no heading here');
    q('publish-run')!.click();
    await settle();
    expect(q('publish-error')!.textContent).toBe('Title is required.');
    expect(core.calls).toEqual([]);
  });

  it.each([
    ['text only', { error: 'no image on clipboard: The clipboard contents were not available in the requested format or the clipboard is empty.' }, 'No image found in the clipboard.'],
    ['another failure', { error: 'png header: Zero width not allowed' }, 'Could not read from clipboard: png header: Zero width not allowed'],
  ])('shows a clipboard paste of %s', async (_name, answer, shown) => {
    core.clipboard = answer;
    await render(ghost, '# T');
    q('publish-paste')!.click();
    await settle();
    expect(q('publish-error')!.textContent).toBe(shown);
    expect(q('publish-remove-cover')).toBeNull();
  });

  it('publishes with the pasted cover, stays open while busy, then opens only a web address', async () => {
    core.clipboard = { bytes: [137, 80, 78, 71], mime: 'image/png', width: 1, height: 1 };
    await render(ghost, '# Hello\nBody');
    q('publish-paste')!.click();
    await settle();
    expect(q('publish-remove-cover')).not.toBeNull();
    type('pub-excerpt', '  short  ');
    q('publish-run')!.click();
    await settle();
    expect(q('publish-error')?.textContent ?? '').toBe('');
    expect(q('publish-run')!.textContent).toBe('Publishing…');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    q('publish-backdrop')!.click();
    expect(onClose).not.toHaveBeenCalled();

    // The cover file is read by a FileReader, which answers on a later turn.
    const cover = await vi.waitFor(() => {
      const call = core.calls.find((c) => c.cmd === 'upload_post_image_ghost');
      if (!call) throw new Error('no upload yet');
      return call;
    });
    expect(cover.args).toMatchObject({ bytes: [137, 80, 78, 71], filename: 'clipboard.png', mime: 'image/png' });
    cover.resolve({ url: 'https://g.example/c.png', attachment_id: 0 });
    await settle();
    core.calls.find((c) => c.cmd === 'convert_markdown_to_html')!.resolve('<h1>Hello</h1>');
    await settle();
    const post = core.calls.find((c) => c.cmd === 'publish_to_ghost')!;
    expect(post.args.input).toEqual({
      title: 'Hello',
      body: '<h1>Hello</h1>',
      body_format: 'html',
      tags: [],
      slug: 'hello',
      excerpt: 'short',
      status: 'draft',
      feature_image_url: 'https://g.example/c.png',
    });
    post.resolve({ url: 'javascript:alert(1)', remote_id: '7' });
    await settle();
    expect(q('publish-success')!.textContent).toContain('Published successfully.');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    q('publish-open')!.click();
    await settle();
    expect(core.opened).toEqual([]);
    expect(logged.mock.calls[0][0]).toBe('[publish] shell.open failed:');
    logged.mockRestore();
    q('publish-close')!.click();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows the flow\'s error and lets the user try again', async () => {
    await render(medium, '# Hi\n![p](pic.png)');
    q('publish-run')!.click();
    await settle();
    core.calls.find((c) => c.cmd === 'read_image_bytes')!.reject('File not found: /docs/pic.png');
    await settle();
    expect(q('publish-error')!.textContent).toBe('Read failed for pic.png: File not found: /docs/pic.png');
    expect(q('publish-run')!.textContent).toBe('Publish');
    expect(q<HTMLButtonElement>('publish-run')!.disabled).toBe(false);
  });
});
