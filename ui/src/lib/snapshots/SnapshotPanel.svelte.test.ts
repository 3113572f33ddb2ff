// The snapshot panel mounted with the real project store against snapshot commands kept in
// memory: naming and taking snapshots, the two-step restore, delete, and the error line.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

const store = vi.hoisted(() => ({
  snapshots: [] as { id: string; name: string; timestamp: number; file_count: number; total_bytes: number }[],
  calls: [] as [string, Record<string, unknown>][],
  fail: new Map<string, string>(),
  hold: null as null | { release: () => void },
  clock: 1700000000,
}));
vi.mock('../ipc', () => ({
  invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
    store.calls.push([cmd, args]);
    if (store.hold) await new Promise<void>((r) => (store.hold!.release = r));
    const failure = store.fail.get(cmd);
    if (failure) throw failure;
    switch (cmd) {
      case 'list_snapshots':
        return [...store.snapshots];
      case 'create_snapshot': {
        const meta = { id: `snap-${++store.clock}`, name: args.name as string, timestamp: store.clock, file_count: 2, total_bytes: 1536 };
        store.snapshots.unshift(meta);
        return meta;
      }
      case 'delete_snapshot':
        store.snapshots = store.snapshots.filter((s) => s.id !== args.snapshotId);
        return null;
      default:
        return null;
    }
  }),
}));

import { projectStore } from '../projects/projectStore.svelte';
import SnapshotPanel from './SnapshotPanel.svelte';

let target: HTMLElement;
let panel: ReturnType<typeof mount> | null = null;

function show(): void {
  target = document.createElement('div');
  document.body.append(target);
  panel = mount(SnapshotPanel, { target, props: {} });
  flushSync();
}
function hide(): void {
  if (panel) unmount(panel);
  panel = null;
  target?.remove();
}

const q = <T extends Element = HTMLElement>(id: string) => target.querySelector<T>(`[data-testid="${id}"]`);
const rows = () => [...target.querySelectorAll<HTMLElement>('[data-testid="snapshot-row"]')];
const rowOf = (name: string) => rows().find((r) => r.querySelector('.name')!.textContent === name)!;
const click = (el: Element | null) => {
  (el as HTMLElement).click();
  flushSync();
};
const settle = async () => {
  for (let i = 0; i < 6; i++) await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
function typeName(text: string): void {
  const input = q<HTMLInputElement>('snapshot-name')!;
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}
const pressEnter = () => {
  q('snapshot-name')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  flushSync();
};

beforeEach(() => {
  store.snapshots = [
    { id: 'snap-300', name: 'Second', timestamp: 300, file_count: 4, total_bytes: 3 * 1024 * 1024 },
    { id: 'snap-100', name: 'First', timestamp: 100, file_count: 1, total_bytes: 1023 },
  ];
  store.calls = [];
  store.fail.clear();
  store.hold = null;
  projectStore.dirPath = '/book';
});
afterEach(() => {
  hide();
  projectStore.dirPath = null;
});

describe('SnapshotPanel', () => {
  it('lists the snapshots as received with their date, file count and size', async () => {
    show();
    await settle();
    expect(store.calls).toEqual([['list_snapshots', { projectDir: '/book' }]]);
    expect(rows().map((r) => r.querySelector('.name')!.textContent)).toEqual(['Second', 'First']);
    expect(rows().map((r) => r.querySelector('.detail')!.textContent)).toEqual([
      `${new Date(300000).toLocaleString()} \u00b7 4 files \u00b7 3.0 MB`,
      `${new Date(100000).toLocaleString()} \u00b7 1 files \u00b7 1023 B`,
    ]);
  });

  it('without a project shows the empty text and does nothing', async () => {
    projectStore.dirPath = null;
    show();
    await settle();
    expect(q('snapshot-empty')!.textContent).toBe('No snapshots yet');
    typeName('Draft');
    pressEnter();
    click(q('snapshot-create'));
    await settle();
    expect(store.calls).toEqual([]);
  });

  it('takes a snapshot under the trimmed name, empties the field and shows it first', async () => {
    show();
    await settle();
    typeName('   ');
    expect(q<HTMLButtonElement>('snapshot-create')!.disabled).toBe(true);
    pressEnter();
    await settle();
    expect(store.calls.filter(([c]) => c === 'create_snapshot')).toEqual([]);

    typeName('  Before the rewrite  ');
    expect(q<HTMLButtonElement>('snapshot-create')!.disabled).toBe(false);
    click(q('snapshot-create'));
    expect(q<HTMLButtonElement>('snapshot-create')!.disabled).toBe(true); // busy
    await settle();
    expect(store.calls.filter(([c]) => c === 'create_snapshot')).toEqual([
      ['create_snapshot', { projectDir: '/book', name: 'Before the rewrite' }],
    ]);
    expect(q<HTMLInputElement>('snapshot-name')!.value).toBe('');
    expect(rows()[0].querySelector('.name')!.textContent).toBe('Before the rewrite');
  });

  it('Enter starts another create while one is running; the button does not', async () => {
    show();
    await settle();
    store.hold = { release: () => {} };
    typeName('Twice');
    pressEnter();
    await settle();
    const firstRelease = store.hold.release;
    pressEnter();
    click(q('snapshot-create'));
    await settle();
    expect(store.calls.filter(([c]) => c === 'create_snapshot')).toHaveLength(2);
    store.hold = null;
    firstRelease();
  });

  it('shows a failed create in the error line and clears it when the next one starts', async () => {
    show();
    await settle();
    store.fail.set('create_snapshot', 'IO error: No space left on device (os error 28)');
    typeName('Full');
    pressEnter();
    await settle();
    expect(q('snapshot-error')!.textContent).toBe('IO error: No space left on device (os error 28)');
    expect(q<HTMLInputElement>('snapshot-name')!.value).toBe('Full');
    expect(q<HTMLButtonElement>('snapshot-create')!.disabled).toBe(false);
    store.fail.clear();
    pressEnter();
    expect(q('snapshot-error')).toBeNull();
  });

  it('restores after a confirmation in one row at a time, and keeps the list as it was', async () => {
    show();
    await settle();
    click(rowOf('Second').querySelector('[data-testid="snapshot-restore"]'));
    expect(rowOf('Second').textContent).toContain('Restore will overwrite current files. Continue?');
    click(rowOf('First').querySelector('[data-testid="snapshot-restore"]'));
    expect(rowOf('Second').querySelector('[data-testid="snapshot-yes-restore"]')).toBeNull();
    expect(rowOf('First').querySelector('[data-testid="snapshot-yes-restore"]')).not.toBeNull();
    click(rowOf('First').querySelector('[data-testid="snapshot-cancel"]'));
    expect(target.querySelector('[data-testid="snapshot-yes-restore"]')).toBeNull();

    store.fail.set('restore_snapshot', 'Snapshot not found: snap-100');
    click(rowOf('First').querySelector('[data-testid="snapshot-restore"]'));
    click(rowOf('First').querySelector('[data-testid="snapshot-yes-restore"]'));
    await settle();
    expect(q('snapshot-error')!.textContent).toBe('Snapshot not found: snap-100');
    expect(rowOf('First').querySelector('[data-testid="snapshot-yes-restore"]')).not.toBeNull();

    store.fail.clear();
    const listsBefore = store.calls.filter(([c]) => c === 'list_snapshots').length;
    click(rowOf('First').querySelector('[data-testid="snapshot-yes-restore"]'));
    await settle();
    expect(store.calls.at(-1)).toEqual(['restore_snapshot', { projectDir: '/book', snapshotId: 'snap-100' }]);
    expect(q('snapshot-error')).toBeNull();
    expect(rowOf('First').querySelector('[data-testid="snapshot-restore"]')).not.toBeNull();
    expect(store.calls.filter(([c]) => c === 'list_snapshots')).toHaveLength(listsBefore);
  });

  it('deletes at once and reloads; a failure shows, and a later success leaves the error line', async () => {
    show();
    await settle();
    store.fail.set('delete_snapshot', 'IO error: Permission denied (os error 13)');
    click(rowOf('Second').querySelector('[data-testid="snapshot-delete"]'));
    await settle();
    expect(q('snapshot-error')!.textContent).toBe('IO error: Permission denied (os error 13)');
    store.fail.clear();
    click(rowOf('Second').querySelector('[data-testid="snapshot-delete"]'));
    await settle();
    expect(rows().map((r) => r.querySelector('.name')!.textContent)).toEqual(['First']);
    expect(q('snapshot-error')!.textContent).toBe('IO error: Permission denied (os error 13)');
  });

  it('a failed load keeps the list and only tells the console', async () => {
    const errors: unknown[][] = [];
    vi.spyOn(console, 'error').mockImplementation((...a: unknown[]) => void errors.push(a));
    store.fail.set('list_snapshots', 'IO error: Permission denied (os error 13)');
    show();
    await settle();
    expect(errors).toEqual([['Failed to list snapshots:', 'IO error: Permission denied (os error 13)']]);
    expect(q('snapshot-empty')).not.toBeNull();
    expect(q('snapshot-error')).toBeNull();
    vi.restoreAllMocks();
  });

  it('starts afresh each time it is shown and follows the project', async () => {
    show();
    await settle();
    typeName('half typed');
    click(rowOf('First').querySelector('[data-testid="snapshot-restore"]'));
    hide();
    show();
    await settle();
    expect(q<HTMLInputElement>('snapshot-name')!.value).toBe('');
    expect(target.querySelector('[data-testid="snapshot-yes-restore"]')).toBeNull();

    projectStore.dirPath = '/other';
    flushSync();
    await settle();
    expect(store.calls.at(-1)).toEqual(['list_snapshots', { projectDir: '/other' }]);
    // Closing the project keeps what the list held.
    projectStore.dirPath = null;
    flushSync();
    await settle();
    expect(rows()).toHaveLength(2);
    expect(store.calls.at(-1)).toEqual(['list_snapshots', { projectDir: '/other' }]);
  });
});
