import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';

// Every command is held until the test answers it, except the ones answered at once.
interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}
const channel = vi.hoisted(() => ({ calls: [] as Call[], pandoc: null as unknown }));
vi.mock('../ipc', () => ({
  invoke: vi.fn((cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === 'check_pandoc') return Promise.resolve(channel.pandoc);
    return new Promise((resolve, reject) => channel.calls.push({ cmd, args, resolve, reject }));
  }),
  saveDialog: vi.fn((options: unknown) => new Promise((resolve, reject) => channel.calls.push({ cmd: 'save-dialog', args: { options }, resolve, reject }))),
  listen: vi.fn(async () => () => {}),
}));

import { projectStore } from '../projects/projectStore.svelte';
import type { TreeNode } from '../projects';
import ExportDialog from './ExportDialog.svelte';

let target: HTMLElement;
let dialog: ReturnType<typeof mount> | null = null;
let onClose: ReturnType<typeof vi.fn>;

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await tick();
    await Promise.resolve();
  }
  flushSync();
}

async function render(pandoc: unknown): Promise<void> {
  channel.pandoc = pandoc;
  target = document.createElement('div');
  document.body.append(target);
  onClose = vi.fn();
  dialog = mount(ExportDialog, { target, props: { onClose } });
  await settle();
}

const q = <T extends Element = HTMLElement>(id: string) => target.querySelector<T & HTMLElement>(`[data-testid="${id}"]`);
const pending = (cmd: string) => channel.calls.find((c) => c.cmd === cmd);

beforeEach(() => {
  channel.calls = [];
  const node = (name: string, is_dir = false) => ({ name, path: `/novel/${name}`, is_dir, size: 0, mtime: null, ctime: null }) as TreeNode;
  projectStore.files = [node('01.md'), node('art', true), node('02.markdown'), node('todo.txt')];
});

afterEach(() => {
  if (dialog) unmount(dialog);
  dialog = null;
  target?.remove();
});

describe('ExportDialog', () => {
  it('without Pandoc says so and keeps Export disabled', async () => {
    await render({ available: false, version: null });
    expect(q('export-pandoc-status')!.textContent).toContain('✗ Pandoc not found');
    expect(q('export-pandoc-status')!.textContent).toContain('Install pandoc from pandoc.org/installing.html to enable export.');
    expect(q<HTMLButtonElement>('export-run')!.disabled).toBe(true);
  });

  it('offers the theme option for HTML and EPUB only', async () => {
    await render({ available: true, version: 'pandoc 2.17.1.1', resolved_path: 'pandoc' });
    expect(q('export-pandoc-status')!.textContent).toMatch(/✓ Pandoc available\s*— pandoc 2\.17\.1\.1/);
    const shown: Record<string, boolean> = {};
    for (const f of ['html', 'pdf', 'docx', 'epub']) {
      q(`export-format-${f}`)!.click();
      flushSync();
      shown[f] = q('export-include-theme') !== null;
      expect(q(`export-format-${f}`)!.classList.contains('chosen')).toBe(true);
    }
    expect(shown).toEqual({ html: true, pdf: false, docx: false, epub: true });
  });

  it('exports the top-level Markdown files and shows progress, then the outcome', async () => {
    await render({ available: true, version: 'pandoc 2.17.1.1', resolved_path: 'pandoc' });
    q('export-format-docx')!.click();
    flushSync();
    q('export-run')!.click();
    await settle();
    pending('save-dialog')!.resolve('/out/book.docx');
    await settle();

    const run = pending('export_project')!;
    expect(run.args).toEqual({ inputFiles: ['/novel/01.md', '/novel/02.markdown'], outputPath: '/out/book.docx', format: 'docx', extraArgs: [] });
    expect(q('export-run')!.textContent).toBe('Exporting...');
    expect(q<HTMLButtonElement>('export-run')!.disabled).toBe(true);
    expect(q('export-status')!.textContent).toBe('Exporting 2 files...…');

    run.resolve('Export complete: /out/book.docx');
    await settle();
    expect(q('export-status')!.textContent).toBe('Export complete: /out/book.docx');
    expect(q('export-run')!.textContent).toBe('Export');

    // Choosing a format clears the outcome.
    q('export-format-pdf')!.click();
    flushSync();
    expect(q('export-status')).toBeNull();
  });

  it('shows an export error verbatim', async () => {
    await render({ available: true, version: 'pandoc 2.17.1.1', resolved_path: 'pandoc' });
    q('export-format-epub')!.click();
    flushSync();
    q('export-run')!.click();
    await settle();
    pending('save-dialog')!.resolve('/out/book.epub');
    await settle();
    pending('export_project')!.reject('Pandoc error: could not fetch resource\n');
    await settle();
    expect(q('export-status')!.textContent).toBe('Pandoc error: could not fetch resource\n');
    expect(q('export-status')!.classList.contains('err')).toBe(true);
  });

  it('closes on Escape and on Close, not on a click beside the box', async () => {
    await render({ available: false, version: null });
    q('export-dialog-backdrop')!.click();
    expect(onClose).not.toHaveBeenCalled();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    q('export-close')!.click();
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
