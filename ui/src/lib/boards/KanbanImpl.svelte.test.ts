// The kanban board mounted on the real tabs store against files kept in memory: the default
// board of an empty file, the column and card operations through their controls, read-only
// unreadable files, and the waiting write when the view goes away.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const disk = vi.hoisted(() => ({ files: new Map<string, string>(), writes: [] as string[] }));
vi.mock('../bindings', () => ({
  commands: {
    registerWriteIgnore: async () => ({ status: 'ok', data: null }),
    writeFile: async (path: string, content: string) => {
      disk.writes.push(path);
      disk.files.set(path, content);
      return { status: 'ok', data: null };
    },
  },
}));

import { tabsStore } from '../workspace';
import KanbanImpl from './KanbanImpl.svelte';
import { SAVE_DELAY_MS } from './boardSave';

// jsdom has no Web Animations; the lists' flip animation only needs the calls to exist.
Element.prototype.getAnimations ??= () => [];
Element.prototype.animate ??= function () {
  const animation = { cancel() {}, finish() {}, onfinish: null as null | (() => void), finished: Promise.resolve() };
  queueMicrotask(() => animation.onfinish?.());
  return animation as unknown as Animation;
};

let target: HTMLElement;
let view: ReturnType<typeof mount> | null = null;

const all = (id: string) => [...target.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const columnNames = () => all('kanban-column-name').map((n) => n.textContent);
const written = (path: string) => JSON.parse(disk.files.get(path) ?? 'null');
const buttonNamed = (root: ParentNode, text: string) =>
  [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text || b.title === text)!;

function show(path: string, content: string): void {
  tabsStore.openTab(path, content);
  target = document.createElement('div');
  document.body.append(target);
  view = mount(KanbanImpl, { target, props: { paneId: 'pane-1' } });
  flushSync();
}

function key(el: HTMLElement, k: string, extra: KeyboardEventInit = {}): void {
  el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
  flushSync();
}

beforeEach(() => {
  vi.useFakeTimers();
  disk.files.clear();
  disk.writes = [];
});
afterEach(() => {
  if (view) unmount(view);
  view = null;
  target?.remove();
  tabsStore.closeAll();
  vi.useRealTimers();
});

describe('KanbanImpl', () => {
  it('shows the default board for an empty file and writes nothing until the first change', async () => {
    show('/p/empty.kanban', '');
    expect(columnNames()).toEqual(['To Do', 'Doing', 'Done']);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toEqual([]);

    buttonNamed(target, '+ Add column').click();
    flushSync();
    expect(tabsStore.activeTab?.isDirty).toBe(true);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(disk.writes).toEqual(['/p/empty.kanban']);
    expect(written('/p/empty.kanban').columns.map((c: { name: string }) => c.name)).toEqual(['To Do', 'Doing', 'Done', 'New Column']);
    expect(tabsStore.activeTab?.isDirty).toBe(false);
    expect(tabsStore.activeTab?.content).toBe(disk.files.get('/p/empty.kanban'));
  });

  it('renames, adds and deletes through the controls, one write for the burst', async () => {
    show('/p/b.kanban', JSON.stringify({ columns: [{ id: 'a', name: 'Ideas', cards: [{ id: 'k', text: 'old card' }] }, { id: 'b', name: 'Later', cards: [] }] }));

    // Renaming to nothing gives "Column"; Escape keeps the old name; an unchanged name stores nothing.
    all('kanban-column-name')[0].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    const rename = target.querySelector<HTMLInputElement>('input.rename')!;
    rename.value = 'ignored';
    key(rename, 'Escape');
    expect(columnNames()).toEqual(['Ideas', 'Later']);
    all('kanban-column-name')[0].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    key(target.querySelector<HTMLInputElement>('input.rename')!, 'Enter');
    expect(tabsStore.activeTab?.isDirty).toBe(false);
    all('kanban-column-name')[0].dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    const again = target.querySelector<HTMLInputElement>('input.rename')!;
    again.value = '';
    key(again, 'Enter');
    expect(columnNames()).toEqual(['Column', 'Later']);

    // A card of spaces adds nothing; Enter adds the trimmed text; Shift+Enter does not add.
    const second = all('kanban-column')[1];
    buttonNamed(second, '+ Add card').click();
    flushSync();
    let field = second.querySelector('textarea')!;
    field.value = '   ';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    key(field, 'Enter');
    expect(second.querySelectorAll('[data-testid="kanban-card"]')).toHaveLength(0);
    buttonNamed(second, '+ Add card').click();
    flushSync();
    field = second.querySelector('textarea')!;
    field.value = '  new card ';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    key(field, 'Enter', { shiftKey: true });
    expect(second.querySelector('textarea')).not.toBeNull();
    key(field, 'Enter');
    expect(all('kanban-card').map((c) => c.querySelector('.text')?.textContent)).toEqual(['old card', 'new card']);

    buttonNamed(all('kanban-card')[0], 'Delete card').click();
    flushSync();
    expect(disk.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(disk.writes).toEqual(['/p/b.kanban']);
    const doc = written('/p/b.kanban');
    expect(doc.columns.map((c: { name: string; cards: { text: string }[] }) => [c.name, c.cards.map((k) => k.text)])).toEqual([
      ['Column', []],
      ['Later', ['new card']],
    ]);

    buttonNamed(all('kanban-column')[0], 'Delete column').click();
    flushSync();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(written('/p/b.kanban').columns.map((c: { id: string }) => c.id)).toEqual(['b']);
  });

  it('stores a card moved to another column when it is dropped, not while it is dragged', async () => {
    show('/p/d.kanban', JSON.stringify({ columns: [{ id: 'a', name: 'A', cards: [{ id: 'k', text: 'move me' }] }, { id: 'b', name: 'B', cards: [] }] }));
    const zones = [...target.querySelectorAll<HTMLElement>('.cards')];
    const send = (zone: HTMLElement, type: string, items: unknown[]) => {
      zone.dispatchEvent(new CustomEvent(type, { detail: { items, info: {} } }));
      flushSync();
    };
    send(zones[0], 'consider', []);
    send(zones[1], 'consider', [{ id: 'k', text: 'move me' }]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toEqual([]);
    send(zones[1], 'finalize', [{ id: 'k', text: 'move me' }]);
    send(zones[0], 'finalize', []);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(disk.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.writes).toEqual(['/p/d.kanban']);
    expect(written('/p/d.kanban')).toEqual({ columns: [{ id: 'a', name: 'A', cards: [] }, { id: 'b', name: 'B', cards: [{ id: 'k', text: 'move me' }] }] });
  });

  it.each([
    ['broken JSON', '{"columns": [ {"name": "Plot"'],
    ['a null card', '{"columns": [{"name": "Plot", "cards": [null]}]}'],
  ])('opens %s read-only with a notice and never writes it', async (_what, text) => {
    show('/p/odd.kanban', text);
    expect(all('kanban-unreadable')).toHaveLength(1);
    expect(target.querySelectorAll('button')).toHaveLength(0);
    unmount(view!);
    view = null;
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toEqual([]);
    expect(tabsStore.activeTab?.content).toBe(text);
    expect(tabsStore.activeTab?.isDirty).toBe(false);
  });

  it('writes a waiting change when the view goes away before the delay ends', async () => {
    show('/p/c.kanban', '');
    buttonNamed(target, '+ Add column').click();
    flushSync();
    unmount(view!);
    view = null;
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.writes).toEqual(['/p/c.kanban']);
    expect(written('/p/c.kanban').columns).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toHaveLength(1);
  });

  it('writes the waiting change of the old tab when the pane turns to another board', async () => {
    show('/p/first.kanban', '');
    buttonNamed(target, '+ Add column').click();
    flushSync();
    tabsStore.openTab('/p/second.kanban', '{"columns": []}');
    flushSync();
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.writes).toEqual(['/p/first.kanban']);
    expect(columnNames()).toEqual([]);
  });
});
