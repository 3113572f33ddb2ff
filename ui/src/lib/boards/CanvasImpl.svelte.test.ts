// The canvas view mounted on the real tabs store and the real node-graph component, against
// files kept in memory: one write per burst, a dragged group carrying only the cards inside
// it, unreadable files left alone, and the waiting write when the view goes away.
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
    readFile: async (path: string) =>
      disk.files.has(path) ? { status: 'ok', data: disk.files.get(path) } : { status: 'error', error: 'not found' },
    registerOpenFile: async () => ({ status: 'ok', data: null }),
    setWindowAppearance: async () => null,
  },
}));

import { tabsStore } from '../workspace';
import CanvasImpl from './CanvasImpl.svelte';
import { SAVE_DELAY_MS } from './boardSave';

// jsdom lays nothing out: the component only needs the observers and measures to exist.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;
window.matchMedia ??= ((query: string) =>
  ({ matches: false, media: query, addEventListener() {}, removeEventListener() {}, onchange: null }) as unknown as MediaQueryList) as typeof window.matchMedia;
globalThis.DOMMatrixReadOnly ??= class {
  m22 = 1;
  constructor() {}
} as unknown as typeof DOMMatrixReadOnly;

// The flow's container gets a window-sized box, so a drag inside it never pans the view.
const measure = Element.prototype.getBoundingClientRect;
Element.prototype.getBoundingClientRect = function (this: Element) {
  return this.classList.contains('svelte-flow') ? new DOMRect(0, 0, 1000, 800) : measure.call(this);
};

let target: HTMLElement;
let view: ReturnType<typeof mount> | null = null;

const written = (path: string) => JSON.parse(disk.files.get(path) ?? 'null');
const nodeEl = (id: string) => target.querySelector<HTMLElement>(`.svelte-flow__node[data-id="${id}"]`)!;
const buttonTitled = (title: string) => [...target.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.title === title)!;

function show(path: string, content: string): void {
  tabsStore.openTab(path, content);
  target = document.createElement('div');
  document.body.append(target);
  view = mount(CanvasImpl, { target, props: { paneId: 'pane-1' } });
  flushSync();
}

function mouseAt(type: string, x: number, y: number, on: EventTarget): void {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 });
  // The drag follows the pointer on the event's window, which jsdom's constructor will not take.
  Object.defineProperty(event, 'view', { value: window });
  on.dispatchEvent(event);
  flushSync();
}

/** A drag with the mouse, in steps of the given offsets from the press; the first step starts it. */
function mouseDrag(el: HTMLElement, steps: Array<[number, number]>, release = true): void {
  mouseAt('mousedown', 100, 100, el);
  for (const [dx, dy] of steps) mouseAt('mousemove', 100 + dx, 100 + dy, window);
  const [lx, ly] = steps[steps.length - 1];
  if (release) mouseAt('mouseup', 100 + lx, 100 + ly, window);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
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

const board = {
  nodes: [
    { id: 'g', x: 0, y: 0, width: 400, height: 300, type: 'group', label: 'Act I', color: '#22c55e' },
    { id: 'inside', x: 50, y: 50, width: 100, height: 100, type: 'text', text: 'in' },
    // Its centre (425, 150) lies outside the group although the card overlaps it.
    { id: 'overlapping', x: 350, y: 100, width: 150, height: 100, type: 'text', text: 'edge' },
    { id: 'outside', x: 600, y: 600, width: 100, height: 100, type: 'text', text: 'out' },
  ],
  edges: [{ id: 'e', from: 'inside', to: 'outside' }],
};

describe('CanvasImpl', () => {
  it('moves a dragged group and the cards whose centres it held, and writes once after the drag', async () => {
    show('/p/b.canvas', JSON.stringify(board));
    expect(target.querySelectorAll('.svelte-flow__node')).toHaveLength(4);

    mouseDrag(nodeEl('g').querySelector<HTMLElement>('.body')!, [
      [10, 5],
      [30, 20],
      [40, 30],
    ]);
    expect(disk.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(disk.writes).toEqual(['/p/b.canvas']);
    const at = Object.fromEntries(written('/p/b.canvas').nodes.map((n: { id: string; x: number; y: number }) => [n.id, [n.x, n.y]]));
    // The drag begins at its first step; the group and its member follow the pointer from there.
    expect(at).toEqual({ g: [30, 25], inside: [80, 75], overlapping: [350, 100], outside: [600, 600] });
    expect(tabsStore.activeTab?.isDirty).toBe(false);
  });

  it('writes one document for a burst of additions less than the delay apart', async () => {
    show('/p/new.canvas', '');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toEqual([]);

    buttonTitled('Add text card').click();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 100);
    buttonTitled('Add group').click();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 100);
    expect(disk.writes).toEqual([]);
    expect(tabsStore.activeTab?.isDirty).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    expect(disk.writes).toEqual(['/p/new.canvas']);

    const text = disk.files.get('/p/new.canvas')!;
    expect(text.startsWith('{\n  "nodes": [')).toBe(true);
    expect(text.endsWith('\n')).toBe(false);
    const doc = JSON.parse(text);
    expect(Object.keys(doc)).toEqual(['nodes', 'edges']);
    expect(doc.nodes.map((n: { type: string; width: number; height: number }) => [n.type, n.width, n.height])).toEqual([
      ['group', 360, 240],
      ['text', 220, 120],
    ]);
    expect(doc.nodes[1].text).toBe('New note');
    expect(doc.nodes[0].label).toBe('Group');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toHaveLength(1);
  });

  it.each([
    ['broken JSON', '{"nodes": [ {"id": "a"'],
    ['a JSON list', '[1, 2]'],
  ])('opens %s read-only with a notice and never writes it', async (_what, text) => {
    show('/p/odd.canvas', text);
    expect(target.querySelector('[data-testid="canvas-unreadable"]')?.textContent).toBe(
      'This file is not a readable canvas. It is shown read-only and will not be changed.',
    );
    expect(target.querySelectorAll('button')).toHaveLength(0);
    unmount(view!);
    view = null;
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toEqual([]);
    expect(tabsStore.activeTab?.content).toBe(text);
    expect(tabsStore.activeTab?.isDirty).toBe(false);
  });

  it('writes a waiting change when the view goes away before the delay ends', async () => {
    show('/p/c.canvas', JSON.stringify(board));
    mouseDrag(nodeEl('outside'), [
      [5, 0],
      [25, 0],
    ]);
    await vi.advanceTimersByTimeAsync(0);
    unmount(view!);
    view = null;
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.writes).toEqual(['/p/c.canvas']);
    expect(written('/p/c.canvas').nodes.find((n: { id: string }) => n.id === 'outside').x).toBe(620);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(disk.writes).toHaveLength(1);
  });

  it('tints the group under a dragged card while it is dragged, and clears it at the drop', async () => {
    show('/p/h.canvas', JSON.stringify(board));
    const tinted = () => nodeEl('g').querySelector('[data-testid="canvas-group-node"]')!.classList.contains('highlight');
    // The card's centre (650, 650) ends inside the group (0..400, 0..300) after moving by (-400, -450).
    mouseDrag(nodeEl('outside'), [
      [-5, -5],
      [-405, -455],
    ], false);
    expect(tinted()).toBe(true);
    mouseAt('mousemove', 100 - 5, 100 - 5, window);
    expect(tinted()).toBe(false);
    mouseAt('mouseup', 100 - 5, 100 - 5, window);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(tinted()).toBe(false);
    expect(disk.writes).toEqual(['/p/h.canvas']);
  });

  it.each([
    ['Escape', false],
    ['blur', true],
  ])('edits a card text in place; leaving with %s stores it: %s', async (how, stored) => {
    show('/p/t.canvas', JSON.stringify(board));
    const card = nodeEl('inside').querySelector<HTMLElement>('[data-testid="canvas-text-node"]')!;
    card.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    const area = card.querySelector('textarea')!;
    area.value = 'rewritten\nline two';
    if (how === 'Escape') area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    else area.dispatchEvent(new FocusEvent('blur'));
    flushSync();
    expect(card.querySelector('textarea')).toBeNull();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    if (!stored) {
      expect(disk.writes).toEqual([]);
      expect(card.textContent?.trim()).toBe('in');
      return;
    }
    expect(written('/p/t.canvas').nodes.find((n: { id: string }) => n.id === 'inside').text).toBe('rewritten\nline two');
  });

  it('previews a linked note, says when it is unavailable, and opens it from its header', async () => {
    disk.files.set('/p/notes/long.md', '# Long\n' + 'x'.repeat(3000));
    show(
      '/p/f.canvas',
      JSON.stringify({
        nodes: [
          { id: 'a', type: 'file', file: '/p/notes/long.md' },
          { id: 'b', type: 'file', file: '/p/gone.md', x: 300 },
        ],
      }),
    );
    await vi.waitFor(() => expect(nodeEl('b').textContent).toContain('File unavailable'));
    const preview = nodeEl('a').querySelector('.preview')!.textContent!.trim();
    expect(preview.length).toBe(1500);
    expect(nodeEl('a').querySelector('.header')!.textContent).toContain('long.md');

    nodeEl('b').querySelector<HTMLButtonElement>('.header')!.click();
    nodeEl('a').querySelector<HTMLButtonElement>('.header')!.click();
    await vi.waitFor(() => expect(tabsStore.activeTab?.filePath).toBe('/p/notes/long.md'));
    expect(tabsStore.allTabs.map((tab) => tab.filePath)).toEqual(['/p/f.canvas', '/p/notes/long.md']);
  });
});
