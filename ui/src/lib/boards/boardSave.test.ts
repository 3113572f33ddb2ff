// The board save cycle against tabs and files kept in memory: one write per burst, the tab's
// marks, failures, and what happens to a waiting change when the view goes away.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BoardSave, SAVE_DELAY_MS } from './boardSave';

interface FakeTab {
  path: string;
  content: string;
  dirty: boolean;
}

function setup(opts: { failWrite?: boolean } = {}) {
  const tabs = new Map<string, FakeTab>([['t1', { path: '/p/a.kanban', content: 'old', dirty: false }]]);
  const log: string[] = [];
  const files = new Map<string, string>();
  const save = new BoardSave(
    {
      markDirty: (id) => {
        const tab = tabs.get(id);
        if (tab) tab.dirty = true;
      },
      updateContent: (id, text) => {
        const tab = tabs.get(id);
        if (tab) Object.assign(tab, { content: text, dirty: true });
      },
      markSaved: (id) => {
        const tab = tabs.get(id);
        if (tab) tab.dirty = false;
      },
      pathOf: (id) => tabs.get(id)?.path ?? null,
    },
    {
      registerWriteIgnore: async (path) => {
        log.push(`ignore ${path}`);
        return { status: 'ok', data: null };
      },
      writeFile: async (path, content) => {
        log.push(`write ${path} ${content}`);
        if (opts.failWrite) return { status: 'error', error: 'IO error: disk full' };
        files.set(path, content);
        return { status: 'ok', data: null };
      },
    },
  );
  return { tabs, log, files, save, tab: () => tabs.get('t1')! };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('BoardSave', () => {
  it('writes a burst of changes once, 400 ms after the last, and marks the tab saved', async () => {
    const { save, log, tab } = setup();
    save.change('t1', 'one');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    save.change('t1', 'two');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    save.change('t1', 'three');
    expect(tab()).toEqual({ path: '/p/a.kanban', content: 'three', dirty: true });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(log).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(log).toEqual(['ignore /p/a.kanban', 'write /p/a.kanban three']);
    expect(tab()).toEqual({ path: '/p/a.kanban', content: 'three', dirty: false });
  });

  it('leaves the tab dirty when the write fails', async () => {
    const { save, log, tab } = setup({ failWrite: true });
    save.change('t1', 'new');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(log).toEqual(['ignore /p/a.kanban', 'write /p/a.kanban new']);
    expect(tab().dirty).toBe(true);
  });

  it('marks the tab dirty but writes nothing without a tab or a path', async () => {
    const { save, log, tabs, tab } = setup();
    tab().path = '';
    save.change('t1', 'x');
    save.change(null, 'y');
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(log).toEqual([]);
    expect(tab().dirty).toBe(true);
    expect(tabs.size).toBe(1);
  });

  it('writes a waiting change at once when flushed, and only once', async () => {
    const { save, log, tab } = setup();
    save.change('t1', 'last edit');
    await save.flush();
    expect(log).toEqual(['ignore /p/a.kanban', 'write /p/a.kanban last edit']);
    expect(tab().dirty).toBe(false);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    await save.flush();
    expect(log).toHaveLength(2);
  });

  it('writes to the file the tab has now, after a rename', async () => {
    const { save, log, tab } = setup();
    save.change('t1', 'moved');
    tab().path = '/p/b.kanban';
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(log).toEqual(['ignore /p/b.kanban', 'write /p/b.kanban moved']);
  });

  it('drops a waiting change whose tab was closed (the close guard already chose)', async () => {
    const { save, log, tabs } = setup();
    save.change('t1', 'discarded');
    tabs.delete('t1');
    await save.flush();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(log).toEqual([]);
  });

  it('keeps the tab dirty when a change arrives while an earlier write is in flight', async () => {
    const { save, tab } = setup();
    save.change('t1', 'first');
    const writing = save.flush();
    save.change('t1', 'second');
    await writing;
    expect(tab()).toEqual({ path: '/p/a.kanban', content: 'second', dirty: true });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(tab()).toEqual({ path: '/p/a.kanban', content: 'second', dirty: false });
  });
});
