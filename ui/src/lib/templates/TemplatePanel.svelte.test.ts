// The template panel against a stand-in core: its groups with and without a project, the
// row menu, the dialog's save with the free-id rule, and a failed refresh.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';

const core = vi.hoisted(() => ({
  list: [] as unknown[],
  calls: [] as unknown[][],
  failList: false,
}));
vi.mock('../bindings', () => ({
  commands: {
    listTemplateFiles: async (dir: string | null) => {
      core.calls.push(['list', dir]);
      return core.failList ? { status: 'error', error: 'IO error: gone' } : { status: 'ok', data: structuredClone(core.list) };
    },
    writeTemplateFile: async (dir: string, id: string, fm: unknown, body: string) => {
      core.calls.push(['write', dir, id, fm, body]);
      return { status: 'ok', data: { id } };
    },
    readTemplateFile: async (source: string, id: string) => ({
      status: 'ok',
      data: { summary: { ...(core.list.find((s) => (s as { id: string }).id === id) as object), source }, body: 'B' },
    }),
    renameTemplateFile: async (...a: unknown[]) => (core.calls.push(['rename', ...a]), { status: 'ok', data: null }),
  },
}));

import type { TemplateFileSummary } from '../bindings';
import { projectStore } from '../projects';
import { render, settle, unmountAll } from '../workspace/testSupport/mounting';
import TemplatePanel from './TemplatePanel.svelte';

const s = (id: string, source: 'bundled' | 'project', over: Partial<TemplateFileSummary> = {}): TemplateFileSummary => ({
  id,
  source,
  name: id,
  mode: 'insert',
  description: null,
  defaultFilename: null,
  ...over,
});

const q = (el: HTMLElement, id: string) => el.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const text = (el: HTMLElement) => el.textContent ?? '';
const key = (k: string, init: KeyboardEventInit = {}) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, ...init }));
const rightClick = (el: HTMLElement) => el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));

async function panel(onExecute = vi.fn(async () => null)) {
  const el = render(TemplatePanel, { onExecute });
  await settle();
  return el;
}

beforeEach(() => {
  core.list = [s('daily', 'bundled'), s('scene', 'project')];
  core.calls = [];
  core.failList = false;
  projectStore.dirPath = null;
});
afterEach(unmountAll);

describe('TemplatePanel', () => {
  it('without a project shows only the built-in group, with New and Duplicate disabled', async () => {
    core.list = [s('daily', 'bundled')];
    const el = await panel();
    expect(core.calls[0]).toEqual(['list', null]);
    expect(q(el, 'template-row-bundled-daily')).not.toBeNull();
    expect(text(el)).not.toContain('Project');
    expect((q(el, 'template-new') as HTMLButtonElement).disabled).toBe(true);
    rightClick(q(el, 'template-row-bundled-daily')!);
    flushSync();
    expect((document.querySelector('[data-testid="template-menu-duplicate"]') as HTMLButtonElement).disabled).toBe(true);
  });

  it('with a project lists its templates, or says there are none', async () => {
    projectStore.dirPath = '/p';
    core.list = [s('daily', 'bundled')];
    const el = await panel();
    expect(q(el, 'template-empty-project')?.textContent).toBe('No project templates yet.');
  });

  it('runs a row on click and shows the returned message', async () => {
    projectStore.dirPath = '/p';
    const onExecute = vi.fn(async () => 'Open a file first to use an insert template.');
    const el = await panel(onExecute);
    q(el, 'template-row-project-scene')!.click();
    await settle();
    expect(onExecute).toHaveBeenCalledWith(expect.objectContaining({ id: 'scene' }));
    expect(q(el, 'template-error')?.textContent).toBe('Open a file first to use an insert template.');
  });

  it('a failed refresh keeps the last list shown', async () => {
    projectStore.dirPath = '/p';
    const el = await panel();
    core.failList = true;
    projectStore.dirPath = '/q';
    await settle();
    expect(core.calls.at(-1)).toEqual(['list', '/q']);
    expect(q(el, 'template-row-project-scene')).not.toBeNull();
  });

  it('a new template named like an existing one is written under a free id, never over it', async () => {
    projectStore.dirPath = '/p';
    core.list = [s('daily', 'bundled'), s('scene', 'project'), s('scene-2', 'project')];
    const el = await panel();
    q(el, 'template-new')!.click();
    flushSync();
    const name = document.querySelector<HTMLInputElement>('[data-testid="template-dialog-name"]')!;
    name.value = '  Scene ';
    name.dispatchEvent(new Event('input'));
    flushSync();
    key('Enter', { ctrlKey: true });
    await settle();
    expect(core.calls.find((c) => c[0] === 'write')).toEqual([
      'write',
      '/p',
      'scene-3',
      { name: 'Scene', mode: 'insert', description: null, defaultFilename: null },
      '',
    ]);
    expect(document.querySelector('[data-testid="template-dialog"]')).toBeNull();
  });

  it('editing a new-file template opens it filled in and saves under the same id', async () => {
    projectStore.dirPath = '/p';
    core.list = [s('scene', 'project', { mode: 'new-file', defaultFilename: '{date}.md', description: 'D' })];
    const el = await panel();
    rightClick(q(el, 'template-row-project-scene')!);
    flushSync();
    document.querySelector<HTMLElement>('[data-testid="template-menu-edit"]')!.click();
    await settle();
    expect(document.querySelector<HTMLInputElement>('[data-testid="template-dialog-mode-new-file"]')!.checked).toBe(true);
    expect(document.querySelector<HTMLInputElement>('[data-testid="template-dialog-filename"]')!.value).toBe('{date}.md');
    const filename = document.querySelector<HTMLInputElement>('[data-testid="template-dialog-filename"]')!;
    filename.value = ' ';
    filename.dispatchEvent(new Event('input'));
    flushSync();
    expect(document.querySelector<HTMLButtonElement>('[data-testid="template-dialog-save"]')!.disabled).toBe(true);
    filename.value = 'x.md';
    filename.dispatchEvent(new Event('input'));
    flushSync();
    document.querySelector<HTMLElement>('[data-testid="template-dialog-save"]')!.click();
    await settle();
    expect(core.calls.find((c) => c[0] === 'write')?.slice(2, 4)).toEqual([
      'scene',
      { name: 'scene', mode: 'new-file', description: 'D', defaultFilename: 'x.md' },
    ]);
  });

  it('Escape closes the dialog without saving', async () => {
    projectStore.dirPath = '/p';
    const el = await panel();
    q(el, 'template-new')!.click();
    flushSync();
    key('Escape');
    flushSync();
    expect(document.querySelector('[data-testid="template-dialog"]')).toBeNull();
    expect(core.calls.some((c) => c[0] === 'write')).toBe(false);
  });

  it.each([
    ['cancelled', null],
    ['left empty', ''],
    ['unchanged', 'scene'],
  ])('a rename prompt %s calls nothing', async (_label, answer) => {
    projectStore.dirPath = '/p';
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue(answer);
    const el = await panel();
    rightClick(q(el, 'template-row-project-scene')!);
    flushSync();
    document.querySelector<HTMLElement>('[data-testid="template-menu-rename"]')!.click();
    await settle();
    expect(prompt).toHaveBeenCalledWith('New template id (lowercase letters, digits, dashes):', 'scene');
    expect(core.calls.some((c) => c[0] === 'rename')).toBe(false);
    prompt.mockRestore();
  });

  it('opens the dialog from a request of the shell and reports it taken', async () => {
    projectStore.dirPath = '/p';
    const onDialogHandled = vi.fn();
    render(TemplatePanel, { onExecute: async () => null, openDialogRequest: { id: null, prefill: { name: 'chapter-01', body: 'Text' } }, onDialogHandled });
    await settle();
    expect(onDialogHandled).toHaveBeenCalled();
    expect(document.querySelector<HTMLInputElement>('[data-testid="template-dialog-name"]')!.value).toBe('chapter-01');
    expect(document.querySelector<HTMLTextAreaElement>('[data-testid="template-dialog-body"]')!.value).toBe('Text');
  });
});
