// The outline panel and the zen overlay mounted in jsdom: the heading list, clicks, the
// drag protocol as the browser sends its events, and the zen word display's timer.
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import { uiStore } from '../shell';
import { render, unmountAll } from '../workspace/testSupport/mounting';
import type { HeadingEntry } from './headings';
import Outline from './Outline.svelte';
import ZenMode from './ZenMode.svelte';

beforeEach(() => {
  i18n.locale = 'en';
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
  vi.useRealTimers();
});

const HEADINGS: HeadingEntry[] = [
  { level: 1, text: 'Book', from: 0 },
  { level: 2, text: 'One', from: 7 },
  { level: 2, text: 'Two', from: 20 },
  { level: 3, text: 'Two, part', from: 30 },
];

function outline(props: { headings?: HeadingEntry[]; move?: boolean } = {}) {
  const navigated: number[] = [];
  const moved: [number, number][] = [];
  const root = render(Outline, {
    headings: props.headings ?? HEADINGS,
    onNavigate: (pos: number) => navigated.push(pos),
    onMoveSection: props.move === false ? undefined : (from: number, to: number) => moved.push([from, to]),
  });
  const items = () => [...root.querySelectorAll<HTMLButtonElement>('.outline-item')];
  return { root, items, navigated, moved };
}

/** A drag event as the browser sends it; jsdom has no DragEvent of its own. */
function drag(target: Element, type: string, relatedTarget: EventTarget | null = null): Event {
  const e = new Event(type, { bubbles: true, cancelable: true });
  const data = new Map<string, string>();
  Object.assign(e, {
    relatedTarget,
    dataTransfer: { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k), effectAllowed: '', dropEffect: '' },
  });
  target.dispatchEvent(e);
  flushSync();
  return e;
}

describe('the outline panel', () => {
  it('lists the headings indented by level, and jumps to the one clicked', () => {
    const { root, items, navigated } = outline();
    expect(root.querySelector('[data-testid="outline-panel"]')?.className).toContain('outline-panel');
    expect(root.querySelector('.outline-header')?.textContent).toBe('OUTLINE');
    expect(items().map((b) => [b.textContent, b.style.paddingLeft])).toEqual([
      ['Book', '8px'],
      ['One', '24px'],
      ['Two', '24px'],
      ['Two, part', '40px'],
    ]);
    items()[2].click();
    expect(navigated).toEqual([20]);
  });

  it('says so when there are no headings', () => {
    const { root, items } = outline({ headings: [] });
    expect(root.querySelector('.outline-empty')?.textContent).toBe('No headings found');
    expect(items()).toEqual([]);
  });

  it('moves the dragged heading in front of the one it is dropped on, marking both while dragging', () => {
    const { root, items, moved } = outline();
    const li = () => [...root.querySelectorAll('.outline-list li')];
    const start = drag(items()[2], 'dragstart') as Event & { dataTransfer: { getData: (k: string) => string; effectAllowed: string } };
    expect(start.dataTransfer.getData('text/plain')).toBe('Two');
    expect(start.dataTransfer.effectAllowed).toBe('move');
    expect(items()[2].classList.contains('dragging')).toBe(true);

    const over = drag(li()[1], 'dragover');
    expect(over.defaultPrevented).toBe(true);
    expect(li().map((l) => l.classList.contains('drag-over'))).toEqual([false, true, false, false]);
    // Into a child of the item the target stays; out of it, it goes.
    drag(li()[1], 'dragleave', items()[1]);
    expect(li()[1].classList.contains('drag-over')).toBe(true);
    drag(li()[1], 'dragleave', root);
    expect(li()[1].classList.contains('drag-over')).toBe(false);

    drag(li()[1], 'dragenter');
    const dropped = drag(li()[1], 'drop');
    expect(dropped.defaultPrevented).toBe(true);
    expect(moved).toEqual([[20, 7]]);
    expect(root.querySelectorAll('.dragging, .drag-over')).toHaveLength(0);
  });

  it('does nothing for a drop on the dragged heading itself or after the drag ended', () => {
    const { root, items, moved } = outline();
    const li = () => [...root.querySelectorAll('.outline-list li')];
    drag(items()[1], 'dragstart');
    drag(li()[1], 'dragover');
    expect(li()[1].classList.contains('drag-over')).toBe(false);
    drag(li()[1], 'drop');
    drag(items()[0], 'dragstart');
    drag(items()[0], 'dragend');
    drag(li()[2], 'drop');
    expect(moved).toEqual([]);
  });

  it('makes nothing draggable without a section move', () => {
    const { items } = outline({ move: false });
    expect(items().map((b) => b.draggable)).toEqual([false, false, false, false]);
    expect(outline().items()[0].draggable).toBe(true);
  });
});

describe('the zen overlay', () => {
  it('shows the grouped word count, hides it 3 s after the last mouse move or key, and shows it again', () => {
    vi.useFakeTimers();
    const root = render(ZenMode, { wordCount: 12345 });
    const overlay = root.querySelector<HTMLElement>('[data-testid="zen-mode"]')!;
    expect(overlay.getAttribute('role')).toBe('presentation');
    const hud = () => root.querySelector('.zen-hud')?.textContent ?? null;
    expect(hud()).toBe('12,345 words');
    vi.advanceTimersByTime(2000);
    overlay.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
    vi.advanceTimersByTime(2999);
    flushSync();
    expect(hud()).toBe('12,345 words');
    vi.advanceTimersByTime(1);
    flushSync();
    expect(hud()).toBeNull();
    overlay.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    flushSync();
    expect(hud()).toBe('12,345 words');
  });

  it('leaves zen mode from its exit button', () => {
    uiStore.zenMode = true;
    const root = render(ZenMode, {});
    const exit = root.querySelector<HTMLButtonElement>('.zen-exit-btn')!;
    expect(exit.textContent).toBe('Exit Zen Mode (Esc)');
    expect(root.querySelector('.zen-hud')?.textContent).toBe('0 words');
    exit.click();
    expect(uiStore.zenMode).toBe(false);
  });
});
