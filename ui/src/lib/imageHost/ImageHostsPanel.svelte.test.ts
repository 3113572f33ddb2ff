// The image-host settings panel in a real DOM: the host list and the active host, the form
// with its fields and masked secrets, the saves after each change, the test upload.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import type { ImageHostSettings } from '../bindings';

const core = vi.hoisted(() => ({
  stored: null as unknown,
  readError: null as string | null,
  saveError: null as string | null,
  saves: [] as unknown[],
  uploads: [] as { cmd: string; args: unknown[] }[],
}));
vi.mock('../bindings', () => ({
  commands: {
    getImageHostSettings: async () => (core.readError ? { status: 'error', error: core.readError } : { status: 'ok', data: structuredClone(core.stored) }),
    setImageHostSettings: async (s: unknown) => {
      core.saves.push(JSON.parse(JSON.stringify(s)));
      return core.saveError ? { status: 'error', error: core.saveError } : { status: 'ok', data: null };
    },
    uploadImageCustom: async (...args: unknown[]) => {
      core.uploads.push({ cmd: 'custom', args });
      return { status: 'ok', data: { url: 'https://custom.example/t.png' } };
    },
    uploadImageImgur: async (...args: unknown[]) => {
      core.uploads.push({ cmd: 'imgur', args });
      return { status: 'error', error: 'Authentication rejected: Invalid client_id' };
    },
  },
}));

import { i18n } from '../i18n';
import ImageHostsPanel from './ImageHostsPanel.svelte';

let component: ReturnType<typeof mount> | null = null;
let target: HTMLElement;

async function open(stored: ImageHostSettings = { hosts: [], auto_on_paste: false }): Promise<void> {
  core.stored = stored;
  target = document.createElement('div');
  document.body.append(target);
  component = mount(ImageHostsPanel, { target });
  flushSync();
  await vi.waitFor(() => expect(target.textContent).not.toContain('…'));
  flushSync();
}

const q = <T extends HTMLElement = HTMLElement>(id: string) => document.querySelector<T>(`[data-testid="${id}"]`);
const all = (id: string) => [...document.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const click = (el: HTMLElement | null) => {
  el!.click();
  flushSync();
};
function type(id: string, text: string): void {
  const input = q<HTMLInputElement>(id)!;
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
const lastSave = () => core.saves.at(-1) as ImageHostSettings;
const hostNames = () => [...target.querySelectorAll('.host .name')].map((n) => n.textContent);
const activeRadio = () => [...target.querySelectorAll<HTMLInputElement>('input[name="active-host"]')].map((r) => r.checked);
const settle = () => new Promise((r) => setTimeout(r, 0)).then(() => flushSync());

const CUSTOM = { id: 'c1', name: 'Mine', provider: 'custom', post_url: 'https://up.example/u', bearer: 'tok' } as const;
const IMGUR = { id: 'i1', name: 'Pics', provider: 'imgur', client_id: 'cid' } as const;

beforeEach(() => {
  i18n.locale = 'en';
  core.readError = null;
  core.saveError = null;
  core.saves = [];
  core.uploads = [];
});
afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
});

describe('image-host panel', () => {
  it('lays out the empty section: switch, empty text and one add button per provider', async () => {
    await open();
    expect(q('image-hosts-empty')!.textContent).toBe('No image host configured yet. Add one below.');
    expect(PROVIDER_BUTTONS()).toEqual(['Qiniu', 'Aliyun OSS', 'Amazon S3', 'imgur', 'sm.ms', 'Custom']);
    click(q('image-hosts-auto'));
    await settle();
    expect(core.saves).toEqual([{ hosts: [], auto_on_paste: true }]);
  });

  it('the first host added becomes active; a second does not take over', async () => {
    await open();
    click(q('image-host-add-s3'));
    expect(q('image-host-form')!.querySelector('h4')!.textContent).toBe('Add Amazon S3 host');
    expect(q<HTMLInputElement>('image-host-field-region')!.value).toBe('us-east-1');
    click(q('image-host-form-commit'));
    await settle();
    const first = lastSave();
    expect(first.hosts).toHaveLength(1);
    expect(first.hosts[0]).toMatchObject({ name: 'Amazon S3', provider: 's3', access_key_id: '', secret_access_key: '', bucket: '', region: 'us-east-1' });
    expect(first.hosts[0].id).toMatch(/^[0-9a-f-]{36}$/);
    expect(first.active_host_id).toBe(first.hosts[0].id);

    click(q('image-host-add-smms'));
    expect([...q('image-host-form')!.querySelectorAll('label span:first-child')].map((l) => l.textContent!.trim())).toEqual(['Name', 'API token\u00a0(opt)']);
    click(q('image-host-form-commit'));
    await settle();
    expect(lastSave().hosts.map((h) => h.provider)).toEqual(['s3', 'smms']);
    expect(Object.keys(lastSave().hosts[1]).sort()).toEqual(['id', 'name', 'provider']);
    expect(lastSave().active_host_id).toBe(first.hosts[0].id);
    expect(activeRadio()).toEqual([true, false]);
  });

  it('edits a copy: cancel by button, backdrop or Escape leaves the host and saves nothing', async () => {
    await open({ hosts: [{ ...CUSTOM }], active_host_id: 'c1', auto_on_paste: true });
    let dialogKeys = 0;
    const onKey = () => dialogKeys++;
    window.addEventListener('keydown', onKey);
    try {
      for (const cancel of [
        () => click(q('image-host-form-cancel')),
        () => click(q('image-host-form-backdrop')),
        () => {
          window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
          flushSync();
        },
      ]) {
        click(q('image-host-edit'));
        expect(q('image-host-form')!.querySelector('h4')!.textContent).toBe('Edit Custom host');
        type('image-host-field-name', 'Changed');
        type('image-host-field-post_url', 'https://other.example/');
        cancel();
        expect(q('image-host-form')).toBeNull();
        expect(hostNames()).toEqual(['Mine']);
      }
      expect(dialogKeys).toBe(0);
    } finally {
      window.removeEventListener('keydown', onKey);
    }
    await settle();
    expect(core.saves).toEqual([]);
  });

  it('saves an edit in place; an optional field typed and cleared is kept as empty text', async () => {
    await open({ hosts: [{ id: 'o1', name: 'Oss', provider: 'aliyun_oss', access_key_id: 'a', access_key_secret: 's', bucket: 'b', endpoint: 'e' }, { ...IMGUR }], active_host_id: 'i1', auto_on_paste: false });
    click(all('image-host-edit')[0]);
    type('image-host-field-custom_domain', 'https://img.example');
    type('image-host-field-custom_domain', '');
    type('image-host-field-name', 'Renamed');
    expect(q('image-host-form-commit')!.textContent).toBe('Save');
    click(q('image-host-form-commit'));
    await settle();
    expect(lastSave().hosts[0]).toEqual({ id: 'o1', name: 'Renamed', provider: 'aliyun_oss', access_key_id: 'a', access_key_secret: 's', bucket: 'b', endpoint: 'e', custom_domain: '' });
    expect(lastSave().hosts[1]).toEqual(IMGUR);
    expect(lastSave().active_host_id).toBe('i1');
    expect(hostNames()).toEqual(['Renamed', 'Pics']);
  });

  it('masks secret fields until revealed; the reveal holds per field key while the panel is open', async () => {
    await open({ hosts: [{ ...CUSTOM }, { id: 'c2', name: 'Other', provider: 'custom', post_url: '', bearer: null }], active_host_id: 'c1', auto_on_paste: false });
    click(all('image-host-edit')[0]);
    const bearer = () => q<HTMLInputElement>('image-host-field-bearer')!;
    const reveal = () => q('image-host-reveal-bearer')!;
    expect(bearer().type).toBe('password');
    expect(bearer().value).toBe('tok');
    expect(q<HTMLInputElement>('image-host-field-post_url')!.type).toBe('text');
    expect([reveal().title, reveal().getAttribute('aria-label')]).toEqual(['显示', '显示']);
    click(reveal());
    expect(bearer().type).toBe('text');
    expect([reveal().title, reveal().getAttribute('aria-label')]).toEqual(['隐藏', '隐藏']);
    click(q('image-host-form-cancel'));
    click(all('image-host-edit')[1]);
    expect(bearer().type).toBe('text');
    expect(bearer().value).toBe('');
  });

  it.each([
    ['the active host: the first remaining takes over', 'c1', { active: 'i1', hosts: ['Pics'] }],
    ['another host: the active one stays', 'i1', { active: 'c1', hosts: ['Mine'] }],
  ])('deletes %s', async (_what, id, after) => {
    await open({ hosts: [{ ...CUSTOM }, { ...IMGUR }], active_host_id: 'c1', auto_on_paste: false });
    click(all('image-host-delete')[id === 'c1' ? 0 : 1]);
    await settle();
    expect(lastSave().active_host_id).toBe(after.active);
    expect(hostNames()).toEqual(after.hosts);
  });

  it('deleting the last host leaves no active host, and the key leaves the saved section', async () => {
    await open({ hosts: [{ ...CUSTOM }, { ...CUSTOM }], active_host_id: 'c1', auto_on_paste: false });
    click(all('image-host-delete')[0]);
    await settle();
    expect(lastSave()).toEqual({ hosts: [], auto_on_paste: false });
    expect(q('image-hosts-empty')).not.toBeNull();
  });

  it('the radio makes a host active', async () => {
    await open({ hosts: [{ ...CUSTOM }, { ...IMGUR }], active_host_id: 'c1', auto_on_paste: false });
    const radio = target.querySelector<HTMLInputElement>('input[aria-label="Set Pics as active host"]')!;
    radio.click();
    flushSync();
    await settle();
    expect(lastSave().active_host_id).toBe('i1');
  });

  it('tests any host, active or not, with the one-pixel PNG, and shows the outcome', async () => {
    await open({ hosts: [{ ...CUSTOM }, { ...IMGUR }], active_host_id: 'c1', auto_on_paste: false });
    click(all('image-host-test')[1]);
    click(all('image-host-test')[0]);
    await vi.waitFor(() => expect(all('image-host-status').map((s) => s.textContent)).toEqual(['✓ test ok', '✗ test failed']));
    expect(all('image-host-status').map((s) => s.title)).toEqual(['https://custom.example/t.png', 'Authentication rejected: Invalid client_id']);
    const imgur = core.uploads.find((u) => u.cmd === 'imgur')!;
    const [bytes, filename, mime, config] = imgur.args as [number[], string, string, unknown];
    expect([bytes.length, bytes.slice(0, 8), filename, mime]).toEqual([68, [137, 80, 78, 71, 13, 10, 26, 10], 'quillory-test.png', 'image/png']);
    expect(config).toEqual({ provider: 'imgur', client_id: 'cid' });
    expect(core.saves).toEqual([]);
  });

  it('a failed save shows its text and keeps the change', async () => {
    core.saveError = 'Credential store unavailable: no secret service';
    await open({ hosts: [{ ...CUSTOM }], active_host_id: 'c1', auto_on_paste: false });
    click(q('image-host-delete'));
    await settle();
    expect(q('image-hosts-save-error')!.textContent).toBe('Failed to save: Credential store unavailable: no secret service');
    expect(q('image-hosts-empty')).not.toBeNull();
  });

  it('after a failed first read shows the error and refuses changes, so the stored section is never replaced', async () => {
    core.readError = 'settings.json does not read: expected value at line 1';
    await open();
    expect(q('image-hosts-read-error')!.textContent).toBe('settings.json does not read: expected value at line 1');
    expect(q<HTMLInputElement>('image-hosts-auto')!.disabled).toBe(true);
    expect(q<HTMLButtonElement>('image-host-add-custom')!.disabled).toBe(true);
    click(q('image-hosts-auto'));
    await settle();
    expect(core.saves).toEqual([]);
  });
});

function PROVIDER_BUTTONS(): string[] {
  return [...target.querySelectorAll('.providers button')].map((b) => b.textContent!.trim());
}
