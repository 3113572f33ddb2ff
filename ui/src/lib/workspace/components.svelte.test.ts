import { mkdirSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { DiskCommands } from './testSupport/diskCommands';
import { render, settle, unmountAll } from './testSupport/mounting';

const hoisted = vi.hoisted(() => ({ disk: null as null | { commands: Record<string, unknown> } }));
vi.mock('../bindings', () => ({
  // Commands outside the workspace (the theme's window appearance) answer nothing.
  commands: new Proxy(
    {},
    { get: (_t, name: string) => hoisted.disk?.commands[name] ?? (async () => ({ status: 'ok', data: null })) },
  ),
}));
vi.mock('../ipc', () => ({
  saveDialog: vi.fn(async () => null),
  message: vi.fn(async () => {}),
  ask: vi.fn(async () => false),
}));

import { i18n } from '../i18n';
import { savePrompt } from './savePrompt.svelte';
import type { FileEntry } from '../bindings';
import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from './tabsStore.svelte';
import ConflictDialog from './ConflictDialog.svelte';
import FileTree from './FileTree.svelte';
import FileTreeRow from './FileTreeRow.svelte';
import TabBar from './TabBar.svelte';

let d: DiskCommands;

function dragEvent(type: string, data: Record<string, string>): Event {
  const e = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(e, 'dataTransfer', {
    value: { types: Object.keys(data), getData: (k: string) => data[k] ?? '', setData() {}, dropEffect: 'none' },
  });
  return e;
}

async function openProject(): Promise<void> {
  const listing = await d.commands.listDirectory(d.root, false);
  projectStore.setProject(d.root, null, (listing as { data: FileEntry[] }).data);
}

async function openFileTab(rel: string, text: string, paneId = 'pane-1'): Promise<string> {
  const path = d.write(rel, text);
  tabsStore.openTabInPane(paneId, path, text);
  return path;
}

beforeEach(() => {
  i18n.locale = 'en';
  d = new DiskCommands();
  hoisted.disk = d;
  tabsStore.closeAll();
  projectStore.close();
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
  while (savePrompt.pending) savePrompt.answer('cancel');
  d.remove();
  vi.restoreAllMocks();
});

describe('file tree', () => {
  beforeEach(() => {
    mkdirSync(d.path('资料'));
    d.write('资料/map.md', '');
    for (const name of ['第10章.md', '第2章.md', 'cover.png', 'board.canvas']) d.write(name, '');
  });

  it('draws folders first, chapters in numeric order, greyed files that do not open', async () => {
    await openProject();
    const el = render(FileTree);
    const rows = [...el.querySelectorAll('.rows > .row')] as HTMLElement[];
    expect(rows.map((r) => r.querySelector('.name')?.textContent)).toEqual(['资料', '第2章', '第10章', 'board.canvas', 'cover.png']);
    expect(rows.map((r) => r.querySelector('.ext')?.textContent ?? null)).toEqual([null, '.md', '.md', '.canvas', null]);
    expect(rows[0].getAttribute('role')).toBe('treeitem');
    expect(rows[1].tagName).toBe('BUTTON');
    expect(rows[4].classList.contains('greyed')).toBe(true);
    expect([rows[0].style.paddingLeft, rows[1].style.paddingLeft]).toEqual(['6px', '22px']);
  });

  it('lists a folder when it is opened and shows its rows one level deeper', async () => {
    await openProject();
    const el = render(FileTree);
    const folder = el.querySelector('[role="treeitem"]') as HTMLElement;
    expect(folder.getAttribute('aria-expanded')).toBe('false');
    folder.click();
    await settle();
    expect(folder.getAttribute('aria-expanded')).toBe('true');
    expect(folder.querySelector('.toggle')?.getAttribute('aria-label')).toBe('Collapse');
    const child = el.querySelector(`[data-path="${d.path('资料', 'map.md')}"]`) as HTMLElement;
    expect(child.style.paddingLeft).toBe('34px');
    folder.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    flushSync();
    expect(el.querySelector(`[data-path="${d.path('资料', 'map.md')}"]`)).toBeNull();
  });

  it('opens a clicked file in a tab, registers it and marks its row active', async () => {
    await openProject();
    const el = render(FileTree);
    const row = el.querySelector(`[data-path="${d.path('第2章.md')}"]`) as HTMLElement;
    row.click();
    await settle();
    expect(tabsStore.activeTab?.fileName).toBe('第2章.md');
    expect(d.named('registerOpenFile')).toEqual([[d.path('第2章.md')]]);
    expect(row.classList.contains('active')).toBe(true);
    (el.querySelector(`[data-path="${d.path('cover.png')}"]`) as HTMLElement).click();
    await settle();
    expect(tabsStore.allTabs.length).toBe(1);
  });
});

describe('tree row handlers', () => {
  const node = (name: string, is_dir = false) => ({
    name,
    path: `/p/${name}`,
    is_dir,
    size: 0,
    mtime: null,
    ctime: null,
    expanded: false,
    loading: false,
  });

  it.each([
    ['第3章.md', false, [0, 3]],
    ['notes.v2', true, [0, 8]],
    ['.gitignore', false, [0, 10]],
  ])('the rename field of %s selects the part before the extension', async (name, isDir, range) => {
    const calls: unknown[] = [];
    const el = render(FileTreeRow, {
      node: node(name, isDir),
      depth: 1,
      renamingPath: `/p/${name}`,
      renameValue: name,
      isTextFile: () => true,
      onRenameInput: (text: string) => calls.push(['input', text]),
      onRenameKeydown: (e: KeyboardEvent) => calls.push(['key', e.key]),
      onRenameBlur: () => calls.push(['blur']),
    });
    const input = el.querySelector('input')!;
    await new Promise((r) => requestAnimationFrame(() => r(null)));
    expect([document.activeElement, input.selectionStart, input.selectionEnd]).toEqual([input, ...range]);
    input.value = 'x';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    input.blur();
    expect(calls).toEqual([['input', 'x'], ['key', 'Enter'], ['blur']]);
  });

  it('asks for a rename on a double click and hands the context menu to the sidebar, greyed rows included', () => {
    const calls: string[] = [];
    const el = render(FileTreeRow, {
      node: node('cover.png'),
      depth: 0,
      isTextFile: () => false,
      onRenameRequest: (n: { name: string }) => calls.push(`rename ${n.name}`),
      onContextMenu: (_e: Event, n: { name: string }) => calls.push(`menu ${n.name}`),
      onFileOpen: () => calls.push('open'),
    });
    const row = el.querySelector('.greyed') as HTMLElement;
    row.click();
    row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true }));
    expect(calls).toEqual(['rename cover.png', 'menu cover.png']);
    expect(row.getAttribute('draggable')).toBeNull();
  });
});

describe('tab bar', () => {
  it('shows each tab with its dirty mark and closes from the mark or the middle button', async () => {
    await openFileTab('a.md', 'a');
    await openFileTab('b.md', 'b');
    const el = render(TabBar, { paneId: 'pane-1' });
    tabsStore.markDirty(tabsStore.tabs[0].id);
    flushSync();
    expect(el.querySelector('[data-testid="tab-a.md"] .dirty-dot')?.getAttribute('title')).toBe('Unsaved changes');
    expect(el.querySelector('[data-testid="tab-b.md"]')?.classList.contains('tab-active')).toBe(true);
    (el.querySelector('[data-testid="tab-close-b.md"]') as HTMLElement).click();
    await settle();
    expect(tabsStore.tabs.map((t) => t.fileName)).toEqual(['a.md']);
    // A dirty tab is asked about, not dropped.
    el.querySelector('[data-testid="tab-a.md"]')!.dispatchEvent(new MouseEvent('auxclick', { button: 1, bubbles: true }));
    await settle();
    expect(savePrompt.pending?.fileNames).toBe('a.md');
    savePrompt.answer('discard');
    await settle();
    expect(tabsStore.tabs).toEqual([]);
  });

  it('activates a clicked tab and its pane', async () => {
    await openFileTab('a.md', 'a');
    tabsStore.toggleSplit();
    await openFileTab('b.md', 'b', 'pane-2');
    await openFileTab('c.md', 'c', 'pane-2');
    const el = render(TabBar, { paneId: 'pane-2' });
    (el.querySelector('[data-testid="tab-b.md"]') as HTMLElement).click();
    flushSync();
    expect([tabsStore.activePaneId, tabsStore.activeTab?.fileName]).toEqual(['pane-2', 'b.md']);
  });

  it('takes a tab dropped from the other pane or a tree file, but not its own tab', async () => {
    await openFileTab('a.md', 'a');
    tabsStore.toggleSplit();
    const el = render(TabBar, { paneId: 'pane-2' });
    const bar = el.querySelector('[data-testid="tab-bar"]')!;
    const id = tabsStore.getPaneTabs('pane-1')[0].id;
    bar.dispatchEvent(dragEvent('drop', { 'quillory/tab-id': id, 'quillory/source-pane': 'pane-2' }));
    expect(tabsStore.getPaneTabs('pane-2')).toEqual([]);
    bar.dispatchEvent(dragEvent('drop', { 'quillory/tab-id': id, 'quillory/source-pane': 'pane-1' }));
    flushSync();
    expect(tabsStore.getPaneTabs('pane-2').map((t) => t.fileName)).toEqual(['a.md']);

    const tree = d.write('b.md', 'bee');
    const over = dragEvent('dragover', { 'Application/X-Quillory-Path': tree });
    bar.dispatchEvent(over);
    expect(over.defaultPrevented).toBe(true);
    bar.dispatchEvent(dragEvent('drop', { 'application/x-quillory-path': tree }));
    await settle();
    expect(tabsStore.getPaneTabs('pane-2').map((t) => [t.fileName, t.content])).toEqual([
      ['a.md', 'a'],
      ['b.md', 'bee'],
    ]);
    expect(tabsStore.activePaneId).toBe('pane-2');
  });
});

describe('conflict dialog', () => {
  it('names the file and closes only through its two answers, each started before the close', () => {
    const calls: string[] = [];
    // Like the shell's wiring: the handlers read the conflict path that closing clears.
    let current: string | null = 'C:\\book\\ch1.md';
    const el = render(ConflictDialog, {
      filePath: current,
      onKeepMine: () => calls.push(`mine ${current}`),
      onLoadTheirs: () => calls.push(`theirs ${current}`),
      onClose: () => {
        calls.push('close');
        current = null;
      },
    });
    expect(el.querySelector('#conflict-dialog-title')?.textContent).toBe('External Change Detected');
    expect(el.querySelector('p')?.textContent).toBe(
      'File ch1.md was changed externally. You have unsaved changes. What would you like to do?',
    );
    const buttons = [...el.querySelectorAll('button')];
    expect(buttons.map((b) => b.textContent?.trim())).toEqual(['Keep Mine', 'Load Theirs']);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    (el.querySelector('.backdrop') as HTMLElement).click();
    expect(calls).toEqual([]);
    buttons[0].click();
    expect(calls).toEqual(['mine C:\\book\\ch1.md', 'close']);
  });
});
