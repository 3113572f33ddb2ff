import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { UiStore } from './uiStore.svelte';
import { beginDrag, rightPanelWidthAt, sidebarWidthAt, splitRatioAt } from './resizeDrag';
import { contextMenuAction, rootZoom, startsWindowDrag } from './windowInput';

const mouse = (type: string, clientX: number, clientY = 100) => new MouseEvent(type, { clientX, clientY, cancelable: true });

beforeEach(() => localStorage.clear());

describe('resize drags', () => {
  function drag(startX: number, moves: number[], spec: Parameters<typeof beginDrag<number>>[1]) {
    const down = mouse('mousedown', startX);
    const started = beginDrag(down, spec);
    for (const x of moves) window.dispatchEvent(mouse('mousemove', x));
    window.dispatchEvent(mouse('mouseup', moves.at(-1) ?? startX));
    return { started, prevented: down.defaultPrevented };
  }

  it.each([
    { what: 'sidebar', startX: 240, to: 2000, expected: 480, field: 'sidebarWidth' },
    { what: 'sidebar', startX: 240, to: 100, expected: 160, field: 'sidebarWidth' },
    { what: 'sidebar', startX: 240, to: 300, expected: 300, field: 'sidebarWidth' },
    { what: 'right panel', startX: 1000, to: 0, expected: 500, field: 'rightPanelWidth' },
    { what: 'right panel', startX: 1000, to: 1900, expected: 180, field: 'rightPanelWidth' },
    { what: 'right panel', startX: 1000, to: 950, expected: 330, field: 'rightPanelWidth' },
  ] as const)('keeps the $what within its limits: to x=$to gives $expected', ({ startX, to, expected, field }) => {
    const store = new UiStore();
    const active: boolean[] = [];
    const isSidebar = field === 'sidebarWidth';
    const { started, prevented } = drag(startX, [startX + 5, to], {
      start: () => (isSidebar ? store.sidebarWidth : store.rightPanelWidth),
      move: (e, w) =>
        isSidebar
          ? store.setSidebarWidth(sidebarWidthAt(w, startX, e.clientX))
          : store.setRightPanelWidth(rightPanelWidthAt(w, startX, e.clientX)),
      setActive: (a) => active.push(a),
    });
    expect([started, prevented]).toEqual([true, true]);
    expect(store[field]).toBe(expected);
    expect(active).toEqual([true, false]);
  });

  it('keeps the split ratio within 0.2-0.8 and refuses to start while unsplit', () => {
    const store = new UiStore();
    const spec = (split: boolean) => ({
      canStart: () => split,
      start: () => 0,
      move: (e: MouseEvent) => store.setSplitRatio(splitRatioAt(e.clientX, 100, 1000)),
      setActive: () => {},
    });
    expect(drag(600, [1090], spec(true)).started).toBe(true);
    expect(store.splitRatio).toBe(0.8);
    drag(600, [400], spec(true));
    expect(store.splitRatio).toBeCloseTo(0.3);
    const refused = drag(600, [150], spec(false));
    expect(refused).toEqual({ started: false, prevented: false });
    expect(store.splitRatio).toBeCloseTo(0.3);
  });

  it('stops following the pointer after mouse-up', () => {
    const seen: number[] = [];
    beginDrag(mouse('mousedown', 0), { start: () => 0, move: (e) => seen.push(e.clientX), setActive: () => {} });
    window.dispatchEvent(mouse('mousemove', 10));
    window.dispatchEvent(mouse('mouseup', 10));
    window.dispatchEvent(mouse('mousemove', 20));
    expect(seen).toEqual([10]);
  });
});

describe('window input', () => {
  let host: HTMLElement;
  beforeEach(() => {
    host = document.createElement('div');
    host.innerHTML = `
      <div data-window-drag><span id="title">Quillory</span><button id="btn"><i id="icon"></i></button>
        <ul><li draggable="true"><span id="card">a recent project</span></li></ul></div>
      <div role="tablist" id="tabs"><div role="tab" draggable="true"><span id="tab">a.md</span></div></div>
      <div role="menu"><div role="menuitem" id="item">Delete</div></div>
      <div role="tree"><div role="treeitem"><span id="folder">notes</span></div></div>
      <div id="plain"></div>
      <div class="cm-editor"><div class="cm-content" id="editor"><span id="word">w</span></div></div>
      <input id="input"><textarea id="area"></textarea><div contenteditable="true" id="editable"></div>`;
    document.body.append(host);
  });
  afterEach(() => host.remove());
  const el = (id: string) => document.getElementById(id);

  it.each([
    ['title', 300, true],
    ['icon', 300, false],
    ['plain', 10, true],
    ['plain', 38, false],
    ['card', 300, false],
    ['tabs', 10, true],
    ['tab', 10, false],
    ['item', 10, false],
    ['folder', 10, false],
    ['word', 10, false],
    ['input', 10, false],
    ['editable', 10, false],
  ])('a mouse-down on #%s at y=%i starts the window drag: %s', (id, y, drags) => {
    expect(startsWindowDrag(el(id), y)).toBe(drags);
  });

  it.each([
    ['word', 'editor'],
    ['input', 'native'],
    ['area', 'native'],
    ['editable', 'native'],
    ['plain', 'suppress'],
  ])('a right-click on #%s: %s', (id, action) => {
    expect(contextMenuAction(el(id))).toBe(action);
  });

  it('reads the interface zoom from the root transform', () => {
    const root = document.createElement('html');
    expect(rootZoom(root)).toBe(1);
    root.style.transform = 'scale(1.2)';
    expect(rootZoom(root)).toBe(1.2);
  });
});
