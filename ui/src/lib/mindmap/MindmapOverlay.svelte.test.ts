// The overlay mounted with markmap's view replaced by a recorder (jsdom cannot lay out SVG):
// which tree each view gets, the level buttons and keys, and the ways it closes.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

interface Recorded {
  opts: Record<string, unknown>;
  data: unknown[];
  calls: string[];
}
const views = vi.hoisted(() => ({ made: [] as Recorded[] }));
vi.mock('markmap-view', () => ({
  Markmap: {
    create: (_svg: SVGElement, opts: Record<string, unknown>) => {
      const rec: Recorded = { opts, data: [], calls: [] };
      views.made.push(rec);
      return {
        setData: async (tree: unknown) => {
          rec.data.push(structuredClone(tree));
        },
        fit: async () => void rec.calls.push('fit'),
        rescale: async (s: number) => void rec.calls.push(`rescale ${s}`),
        destroy: () => void rec.calls.push('destroy'),
      };
    },
  },
}));

import MindmapOverlay from './MindmapOverlay.svelte';

interface Node {
  content: string;
  payload?: { fold?: number };
  children?: Node[];
}
const folded = (n: Node): string[] => [...(n.payload?.fold ? [n.content] : []), ...(n.children ?? []).flatMap(folded)];

const DOC = '# Book\n## Part\n### Chapter\n- scene\n';
let target: HTMLElement;
let overlay: ReturnType<typeof mount> | null = null;
const props = $state({ content: DOC, onClose: vi.fn() });

const settle = async () => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const main = () => views.made.find((v) => v.opts.zoom === true)!;
const mini = () => views.made.find((v) => v.opts.zoom === false)!;
const last = (v: Recorded) => v.data[v.data.length - 1] as Node;
const q = (id: string) => target.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;
const press = (key: string, ctrlKey = false) => {
  const e = new KeyboardEvent('keydown', { key, ctrlKey, bubbles: true, cancelable: true });
  window.dispatchEvent(e);
  flushSync();
  return e;
};

beforeEach(async () => {
  views.made = [];
  props.content = DOC;
  props.onClose = vi.fn();
  target = document.createElement('div');
  document.body.append(target);
  overlay = mount(MindmapOverlay, { target, props });
  flushSync();
  await settle();
});
afterEach(() => {
  if (overlay) unmount(overlay);
  overlay = null;
  target.remove();
});

describe('MindmapOverlay', () => {
  it('makes a panning main view and a still, self-fitting mini-map, both showing everything at first', () => {
    expect(main().opts).toMatchObject({ autoFit: false, duration: 250, zoom: true, pan: true });
    expect(mini().opts).toMatchObject({ autoFit: true, duration: 0, zoom: false, pan: false });
    expect(folded(last(main()))).toEqual([]);
    expect(last(main()).content).toBe('Book');
    expect(main().calls).toContain('fit');
    expect(q('mindmap-level-∞').classList.contains('active')).toBe(true);
  });

  it('folds to a level from its button or Ctrl+digit, while the mini-map stays unfolded', async () => {
    q('mindmap-level-1').click();
    await settle();
    expect(folded(last(main()))).toEqual(['Part', 'Chapter']);
    const e = press('2', true);
    await settle();
    expect(e.defaultPrevented).toBe(true);
    expect(folded(last(main()))).toEqual(['Chapter']);
    expect(q('mindmap-level-2').classList.contains('active')).toBe(true);
    expect(q('mindmap-level-1').classList.contains('active')).toBe(false);
    expect(folded(last(mini()))).toEqual([]);
  });

  it('rebuilds with the current level when the content changes, and shows an empty text as one empty heading', async () => {
    press('1', true);
    props.content = '# New\n## A\n### B\n';
    await settle();
    expect(last(main()).content).toBe('New');
    expect(folded(last(main()))).toEqual(['A']);
    props.content = '';
    await settle();
    expect(last(main())).toMatchObject({ content: '', children: [] });
  });

  it('fits on Ctrl+0 and resets the scale before fitting', async () => {
    main().calls = [];
    press('0', true);
    q('mindmap-level-∞').closest('header')!.querySelector<HTMLButtonElement>('button[title="Reset view"]')!.click();
    await settle();
    await new Promise((r) => requestAnimationFrame(() => r(null)));
    expect(main().calls).toEqual(['fit', 'rescale 1', 'fit']);
  });

  it('closes on Escape, the close button and a click beside the frame, not on a click inside it', () => {
    q('mindmap-main').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(props.onClose).not.toHaveBeenCalled();
    press('Escape');
    q('mindmap-close').click();
    q('mindmap-overlay').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(props.onClose).toHaveBeenCalledTimes(3);
  });

  it('drops the mini-map with its toggle and destroys both views when it closes', async () => {
    const miniView = mini();
    target.querySelector<HTMLButtonElement>('button[title="Mini map"]')!.click();
    flushSync();
    expect(target.querySelector('[data-testid="mindmap-mini"]')).toBeNull();
    expect(miniView.calls).toContain('destroy');
    unmount(overlay!);
    overlay = null;
    expect(main().calls).toContain('destroy');
  });
});
