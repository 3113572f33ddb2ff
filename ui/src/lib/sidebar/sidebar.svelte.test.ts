import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { render, settle, unmountAll } from '../workspace/testSupport/mounting';
import { SidebarDisk } from './testSupport/sidebarDisk';

const hoisted = vi.hoisted(() => ({ disk: null as null | { commands: Record<string, unknown> }, picked: null as string | null }));
vi.mock('../bindings', () => ({
  commands: new Proxy(
    {},
    { get: (_t, name: string) => hoisted.disk?.commands[name] ?? (async () => ({ status: 'ok', data: null })) },
  ),
}));
vi.mock('../ipc', () => ({
  saveDialog: vi.fn(async () => null),
  message: vi.fn(async () => {}),
  ask: vi.fn(async () => false),
  openDialog: vi.fn(async () => hoisted.picked),
}));

import { i18n } from '../i18n';
import NewFileSettings from '../settings/NewFileSettings.svelte';
import { savePrompt } from '../workspace/savePrompt.svelte';
import type { FileEntry } from '../bindings';
import { projectStore, type TreeNode } from '../projects/projectStore.svelte';
import { tabsStore } from '../workspace/tabsStore.svelte';
import { uiStore } from '../shell/uiStore.svelte';
import { newFileNaming, newFileSettings } from '../workspace/namingSettings.svelte';
import { viewSettings } from '../projects/viewSettings.svelte';
import { deleteEntry, newFileInProject, relativePath } from './fileActions';
import MoveFilePalette from './MoveFilePalette.svelte';
import { detectPlatform, revealLabelKey } from './platform';
import Sidebar from './Sidebar.svelte';

let d: SidebarDisk;

async function openProject(): Promise<void> {
  const listing = await d.commands.listDirectory(d.root, projectStore.showHiddenFiles);
  projectStore.setProject(d.root, null, (listing as { data: FileEntry[] }).data);
}

const names = (rel = ''): string[] => readdirSync(d.path(rel)).sort();
const row = (el: HTMLElement, path: string): HTMLElement => el.querySelector(`[data-path="${path}"]`) as HTMLElement;
const rowNames = (el: HTMLElement): string[] =>
  [...el.querySelectorAll('[data-testid="file-tree"] .row .name')].map((n) => n.textContent ?? '');

function key(target: Element, k: string): void {
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
}

function typeInto(input: HTMLInputElement, text: string): void {
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

function contextMenu(target: Element): void {
  target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 50 }));
  flushSync();
}

function menuItem(label: string): HTMLElement {
  const found = [...document.querySelectorAll('.context-menu .menu-item')].find((b) => b.textContent === label);
  if (!found) throw new Error(`no menu item ${label}`);
  return found as HTMLElement;
}

/** A drag event whose data transfer records what was set. */
function drag(type: string, store: Map<string, string>): DragEvent {
  const e = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
  Object.defineProperty(e, 'dataTransfer', {
    value: {
      get types() {
        return [...store.keys()];
      },
      setData: (k: string, v: string) => store.set(k, v),
      getData: (k: string) => store.get(k) ?? '',
      dropEffect: 'none',
      effectAllowed: 'all',
    },
  });
  return e;
}

async function dragOnto(from: HTMLElement, to: HTMLElement): Promise<void> {
  const data = new Map<string, string>();
  from.dispatchEvent(drag('dragstart', data));
  to.dispatchEvent(drag('dragover', data));
  to.dispatchEvent(drag('drop', data));
  window.dispatchEvent(drag('dragend', data));
  await settle(8);
}

beforeEach(() => {
  i18n.locale = 'en';
  d = new SidebarDisk();
  hoisted.disk = d;
  tabsStore.closeAll();
  projectStore.close();
  viewSettings.reset();
  newFileSettings.reset();
  mkdirSync(d.path('notes'));
  mkdirSync(d.path('notes', 'old'));
  d.write('notes/a.md', '# A');
  d.write('第1章-开端.md', '# 开端');
  d.write('.obsidian', '');
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
  while (savePrompt.pending) savePrompt.answer('cancel');
  d.remove();
  vi.restoreAllMocks();
});

describe('new files', () => {
  it('creates the next chapter of the root, opens it and leaves hidden entries in the tree', async () => {
    await viewSettings.source.writeView({ show_hidden_files: true });
    await openProject();
    await newFileInProject();
    await settle(8);
    expect(names()).toEqual(['.obsidian', 'notes', '第1章-开端.md', '第2章-Untitled.md']);
    expect(tabsStore.activeTab?.filePath).toBe(d.path('第2章-Untitled.md'));
    expect(tabsStore.activeTab?.justCreated).toBe(true);
    expect(projectStore.files.map((f) => f.name)).toContain('.obsidian');
    expect(newFileSettings.source.effective.new_file.last_used_dir).toBe(d.root);
  });

  it('goes to the last-used folder, and back to the root when that folder is gone', async () => {
    await openProject();
    await newFileSettings.source.recordLastUsedDir(d.path('notes'));
    await newFileInProject();
    expect(names('notes')).toContain('第1章-Untitled.md');
    await newFileSettings.source.recordLastUsedDir(d.path('gone'));
    await newFileInProject();
    expect(names()).toContain('第2章-Untitled.md');
  });

  it('proposes the name in the header field; Escape creates nothing, leaving the field creates the file', async () => {
    await openProject();
    const el = render(Sidebar);
    (el.querySelector('[data-testid="sidebar-new-file"]') as HTMLElement).click();
    await settle(8);
    const field = el.querySelector('[data-testid="sidebar-create-field"]') as HTMLInputElement;
    expect(field.value).toBe('第2章-Untitled.md');
    key(field, 'Escape');
    flushSync();
    expect(el.querySelector('[data-testid="sidebar-create-field"]')).toBeNull();

    (el.querySelector('[data-testid="sidebar-new-file"]') as HTMLElement).click();
    await settle(8);
    // Taken meanwhile: the core numbers the name and the created file opens.
    d.write('第2章-Untitled.md', '');
    const again = el.querySelector('[data-testid="sidebar-create-field"]') as HTMLInputElement;
    again.dispatchEvent(new FocusEvent('blur'));
    await settle(8);
    expect(names()).toContain('第2章-Untitled 2.md');
    expect(tabsStore.activeTab?.fileName).toBe('第2章-Untitled 2.md');
  });

  it('"New File in Folder" lists a never-listed folder and puts the new row into rename mode without a tab', async () => {
    await openProject();
    const el = render(Sidebar);
    contextMenu(row(el, d.path('notes')));
    menuItem('New File in Folder').click();
    await settle(8);
    expect(names('notes')).toEqual(['a.md', 'old', '第1章-Untitled.md']);
    expect(projectStore.findFolder(d.path('notes'))?.expanded).toBe(true);
    const field = el.querySelector('.rename-field') as HTMLInputElement;
    expect(field.value).toBe('第1章-Untitled.md');
    expect(tabsStore.allTabs).toEqual([]);
  });

  it('offers plugin types only for handlers with extensions; the file takes the first one', async () => {
    const { sidebarSources } = await import('./sidebarSources.svelte');
    sidebarSources.connectFileHandlers(() => [
      { pluginId: 'mind', label: 'Mind Map', fileExtensions: ['.mm', '.mind'] },
      { pluginId: 'none', label: 'Viewer', fileExtensions: [] },
    ]);
    await openProject();
    const el = render(Sidebar);
    contextMenu(row(el, d.path('notes')));
    expect(() => menuItem('New Viewer in Folder')).toThrow();
    menuItem('New Mind Map in Folder').click();
    await settle(8);
    expect(names('notes')).toContain('第1章-Untitled.mm');
    sidebarSources.connectFileHandlers(() => []);
  });
});

describe('rename in place', () => {
  it('sends the trimmed text, moves the file on disk and re-points its tab', async () => {
    await openProject();
    const el = render(Sidebar);
    const path = d.path('第1章-开端.md');
    tabsStore.openTab(path, '# 开端');
    row(el, path).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    const field = el.querySelector('.rename-field') as HTMLInputElement;
    typeInto(field, ' 序章.md');
    key(field, 'Enter');
    await settle(8);
    expect(d.named('renameItem')).toEqual([[path, '序章.md', null]]);
    expect(names()).toEqual(['.obsidian', 'notes', '序章.md']);
    expect(tabsStore.activeTab?.filePath).toBe(d.path('序章.md'));
    expect(rowNames(el)).toContain('序章');
  });

  it('re-points the tabs of every file inside a renamed folder', async () => {
    await openProject();
    const el = render(Sidebar);
    tabsStore.openTab(d.path('notes', 'a.md'), '# A');
    row(el, d.path('notes')).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    const field = el.querySelector('.rename-field') as HTMLInputElement;
    typeInto(field, 'drafts');
    field.dispatchEvent(new FocusEvent('blur'));
    await settle(8);
    expect(existsSync(d.path('drafts', 'a.md'))).toBe(true);
    expect(tabsStore.activeTab?.filePath).toBe(d.path('drafts', 'a.md'));
  });

  it('keeps the old name when the new one is taken, and does nothing for an unchanged name', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    d.write('b.md', '');
    await openProject();
    const el = render(Sidebar);
    for (const text of ['b.md', '第1章-开端.md']) {
      row(el, d.path('第1章-开端.md')).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      flushSync();
      const field = el.querySelector('.rename-field') as HTMLInputElement;
      typeInto(field, text);
      key(field, 'Enter');
      await settle(8);
    }
    expect(d.named('renameItem').length).toBe(1);
    expect(log).toHaveBeenCalledWith('Failed to rename:', expect.stringContaining('Already exists'));
    expect(names()).toEqual(['.obsidian', 'b.md', 'notes', '第1章-开端.md']);
  });
});

describe('entry menu', () => {
  // The shell's confirm() answers with a promise that settles once the user has answered the
  // native question; a plain page's confirm() answers at once.
  it.each(['at once', 'with a promise'])(
    'deletes after confirmation (answered %s) and closes the tab; Cancel leaves everything',
    async (how) => {
      await openProject();
      const el = render(Sidebar);
      const path = d.path('第1章-开端.md');
      tabsStore.openTab(path, '# 开端');
      const confirm = vi.spyOn(window, 'confirm');
      const answerDelete = async (yes: boolean): Promise<void> => {
        let reply: (yes: boolean) => void = () => {};
        if (how === 'at once') confirm.mockReturnValueOnce(yes);
        else confirm.mockReturnValueOnce(new Promise<boolean>((r) => (reply = r)) as unknown as boolean);
        contextMenu(row(el, path));
        menuItem('Delete').click();
        await settle(8);
        if (how === 'with a promise') {
          // Nothing happens while the question is open.
          expect(existsSync(path)).toBe(true);
          expect(tabsStore.allTabs.length).toBe(1);
          reply(yes);
          await settle(8);
        }
      };

      await answerDelete(false);
      expect(confirm).toHaveBeenCalledWith('Delete "第1章-开端.md"? This cannot be undone.');
      expect(existsSync(path)).toBe(true);
      expect(tabsStore.allTabs.length).toBe(1);

      await answerDelete(true);
      expect(existsSync(path)).toBe(false);
      expect(tabsStore.allTabs).toEqual([]);
      expect(row(el, path)).toBeNull();
    },
  );

  it('does not delete a file whose unsaved tab the user keeps open', async () => {
    await openProject();
    const path = d.path('第1章-开端.md');
    tabsStore.openTab(path, '# 开端');
    tabsStore.markDirty(tabsStore.activeTab!.id);
    const node = projectStore.files.find((f) => f.path === path) as TreeNode;
    const done = deleteEntry(node, () => true);
    await settle(8);
    savePrompt.answer('cancel');
    await done;
    expect(existsSync(path)).toBe(true);
    expect(tabsStore.allTabs.length).toBe(1);
  });

  it('duplicates a file and opens the copy; opens a file in the other pane', async () => {
    await openProject();
    const el = render(Sidebar);
    const path = d.path('第1章-开端.md');
    contextMenu(row(el, path));
    menuItem('Duplicate').click();
    await settle(8);
    expect(names()).toContain('第1章-开端 copy.md');
    expect(tabsStore.activeTab?.fileName).toBe('第1章-开端 copy.md');

    contextMenu(row(el, path));
    menuItem('Open in Other Pane').click();
    await settle(8);
    expect(tabsStore.splitActive).toBe(true);
    expect(tabsStore.getPaneTabs('pane-2').map((t) => t.filePath)).toEqual([path]);
  });

  it('shows folder actions only on folders and reveal on every entry', async () => {
    await openProject();
    const el = render(Sidebar);
    const labels = (): string[] => [...document.querySelectorAll('.context-menu .menu-item')].map((b) => b.textContent ?? '');
    contextMenu(row(el, d.path('notes')));
    expect(labels()).toEqual([
      'New File in Folder', 'New Folder in Folder', 'Expand All', 'Collapse All',
      'Show in File Manager', 'Copy Path', 'Copy Relative Path', 'Rename', 'Delete',
    ]);
    contextMenu(row(el, d.path('第1章-开端.md')));
    expect(labels()).toEqual([
      'Open in Other Pane', 'Show in File Manager', 'Copy Path', 'Copy Relative Path', 'Duplicate', 'Rename', 'Delete',
    ]);
  });

  it('toggles hidden files from the background menu and re-lists the root', async () => {
    await openProject();
    const el = render(Sidebar);
    contextMenu(el.querySelector('[data-testid="file-tree"]')!);
    menuItem('Show hidden files').click();
    await settle(8);
    expect(projectStore.files.map((f) => f.name)).toContain('.obsidian');
    contextMenu(el.querySelector('[data-testid="file-tree"]')!);
    expect(() => menuItem('Hide hidden files')).not.toThrow();
  });

  it.each<[string, string | null, string]>([
    ['C:\\proj\\notes\\a.md', 'C:\\proj', 'notes\\a.md'],
    ['/p/notes/a.md', '/p', 'notes/a.md'],
    ['/elsewhere/a.md', '/p', '/elsewhere/a.md'],
    ['/p/a.md', null, '/p/a.md'],
  ])('relative path of %s in %s is %s', (path, root, expected) => {
    expect(relativePath(path, root)).toBe(expected);
  });

  it.each<[string, string]>([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'sidebar.revealInFinder'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0)', 'sidebar.revealInFinder'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'sidebar.revealInExplorer'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'sidebar.revealInFileManager'],
  ])('user agent %s reveals with %s', (ua, labelKey) => {
    expect(revealLabelKey(detectPlatform(ua))).toBe(labelKey);
  });
});

describe('tree drag and drop', () => {
  it('moves a file from a folder to the root and re-points its tab', async () => {
    await openProject();
    await projectStore.expandFolder(d.path('notes'));
    const el = render(Sidebar);
    const inner = d.path('notes', 'a.md');
    tabsStore.openTab(inner, '# A');
    const tree = el.querySelector('[data-testid="file-tree"]') as HTMLElement;
    await dragOnto(row(el, inner), tree);
    expect(names()).toContain('a.md');
    expect(tabsStore.activeTab?.filePath).toBe(d.path('a.md'));
    expect(uiStore.sidebarFileDragActive).toBe(false);
  });

  it('dropping on a file row moves to the root; a folder onto itself, its child or a file onto its own parent moves nothing', async () => {
    await openProject();
    await projectStore.expandFolder(d.path('notes'));
    const el = render(Sidebar);
    await dragOnto(row(el, d.path('notes')), row(el, d.path('notes', 'old')));
    await dragOnto(row(el, d.path('notes')), row(el, d.path('notes')));
    await dragOnto(row(el, d.path('notes', 'a.md')), row(el, d.path('notes')));
    await dragOnto(row(el, d.path('第1章-开端.md')), el.querySelector('[data-testid="file-tree"]') as HTMLElement);
    expect(d.named('moveItem')).toEqual([]);
    await dragOnto(row(el, d.path('notes', 'a.md')), row(el, d.path('第1章-开端.md')));
    expect(d.named('moveItem')).toEqual([[d.path('notes', 'a.md'), d.root]]);
  });

  it('moves a root file into a folder row and marks the row while over it', async () => {
    await openProject();
    const el = render(Sidebar);
    const data = new Map<string, string>();
    const file = row(el, d.path('第1章-开端.md'));
    file.dispatchEvent(drag('dragstart', data));
    expect(data.get('application/x-quillory-path')).toBe(d.path('第1章-开端.md'));
    expect(data.get('text/plain')).toBe(d.path('第1章-开端.md'));
    expect(uiStore.sidebarFileDragActive).toBe(true);
    row(el, d.path('notes')).dispatchEvent(drag('dragover', data));
    flushSync();
    expect(row(el, d.path('notes')).classList.contains('drag-over')).toBe(true);
    row(el, d.path('notes')).dispatchEvent(drag('drop', data));
    await settle(8);
    expect(names('notes')).toEqual(['a.md', 'old', '第1章-开端.md']);
  });
});

describe('move palette', () => {
  async function openPalette(active: string): Promise<{ el: HTMLElement; onClose: ReturnType<typeof vi.fn> }> {
    await openProject();
    await projectStore.expandFolder(d.path('notes'));
    tabsStore.openTab(active, '');
    const onClose = vi.fn();
    return { el: render(MoveFilePalette, { onClose }), onClose };
  }
  const items = (el: HTMLElement): string[] => [...el.querySelectorAll('.item')].map((i) => i.textContent ?? '');

  it('offers the folders except the active file’s own, filtered in any letter case', async () => {
    const { el } = await openPalette(d.path('notes', 'a.md'));
    expect(items(el)).toEqual(['/ (project root)', 'notes/old']);
    typeInto(el.querySelector('.query') as HTMLInputElement, 'OLD');
    expect(items(el)).toEqual(['notes/old']);
    typeInto(el.querySelector('.query') as HTMLInputElement, 'zzz');
    expect(el.textContent).toContain('No matching folders.');
  });

  it('keeps the last item selected past the end and moves the file there on Enter', async () => {
    const path = d.path('第1章-开端.md');
    const { el, onClose } = await openPalette(path);
    const query = el.querySelector('.query') as HTMLInputElement;
    for (let i = 0; i < 5; i++) key(query, 'ArrowDown');
    flushSync();
    expect(el.querySelector('.item.selected')?.textContent).toBe('notes/old');
    key(query, 'Enter');
    await settle(8);
    expect(existsSync(d.path('notes', 'old', '第1章-开端.md'))).toBe(true);
    expect(tabsStore.activeTab?.filePath).toBe(d.path('notes', 'old', '第1章-开端.md'));
    expect(onClose).toHaveBeenCalled();
  });
});

describe('new-file settings block', () => {
  it('previews the template, shows an invalid one only after leaving the field, and stores presets', async () => {
    const el = render(NewFileSettings);
    const preview = (): string | null => el.querySelector('[data-testid="settings-newfile-preview"]')?.textContent ?? null;
    expect(preview()).toBe('Preview: 第1章-Untitled.md, 第2章-Untitled.md, 第3章-Untitled.md');
    const field = el.querySelector('[data-testid="settings-newfile-template"]') as HTMLInputElement;
    typeInto(field, '{N}-{N}');
    expect(preview()).toBeNull();
    expect(el.querySelector('[data-testid="settings-newfile-error"]')).toBeNull();
    field.dispatchEvent(new FocusEvent('blur'));
    flushSync();
    expect(el.querySelector('[data-testid="settings-newfile-error"]')?.textContent).toBe('Invalid template: {N}-{N}');
    expect(newFileNaming.template).toBe('第{N}章-{title}');

    const select = el.querySelector('[data-testid="settings-newfile-preset"]') as HTMLSelectElement;
    select.value = '';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    flushSync();
    expect(field.value).toBe('{N}-{N}');
    select.value = 'Chapter {rN}';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await settle(8);
    expect(newFileNaming.template).toBe('Chapter {rN}');
    expect(preview()).toBe('Preview: Chapter I.md, Chapter II.md, Chapter III.md');
  });

  it('pins and resets the default folder', async () => {
    const el = render(NewFileSettings);
    const row = el.querySelector('[data-testid="settings-newfile-defaultdir"]') as HTMLElement;
    expect((row.querySelector('input') as HTMLInputElement).value).toBe('(follows last-used folder)');
    expect([...row.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Choose…']);
    hoisted.picked = '/books/drafts';
    (row.querySelector('button') as HTMLElement).click();
    await settle(8);
    expect(newFileSettings.source.effective.new_file.default_dir).toBe('/books/drafts');
    expect((row.querySelector('input') as HTMLInputElement).value).toBe('/books/drafts');
    [...row.querySelectorAll('button')].find((b) => b.textContent === 'Reset')!.click();
    await settle(8);
    expect(newFileSettings.source.effective.new_file.default_dir).toBeNull();
    hoisted.picked = null;
  });
});
