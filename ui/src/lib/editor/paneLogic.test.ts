import { describe, expect, it } from 'vitest';
import type { Tab } from '../workspace/tabsStore.svelte';
import { autoSavePeriodMs, autoSaveTick } from './autoSave';
import { chunkName, splitIntoParts, writeChunks, type ChunkIo } from './chunks';
import { documentFigures, lineCount, paneMode, sizeForMode, sizeInMB } from './paneMode';
import { mdState } from './testing';
import { worthRecording, WritingSession } from './writingSession';

describe('mode choice', () => {
  it.each([
    ['just under large: live preview', 1048575, 10, { wysiwyg: true, readOnly: false, largeFile: false, tallDoc: false }],
    ['large', 1048576, 10, { wysiwyg: false, largeFile: true, readOnly: false }],
    ['just under read-only', 3670015, 10, { largeFile: true, readOnly: false }],
    ['read-only', 3670016, 10, { readOnly: true, largeFile: false }],
    ['exactly 5000 lines is not tall', 100, 5000, { tallDoc: false, wysiwyg: true }],
    ['5001 lines is tall', 100, 5001, { tallDoc: true, wysiwyg: false }],
  ])('%s', (_n, size, lines, expected) => {
    expect(paneMode(size, lines, false).options).toMatchObject(expected);
  });

  it('zen reaches only the full sets', () => {
    expect(paneMode(10, 10, true).options.zen).toBe(true);
    expect(paneMode(10, 6000, true).options.zen).toBe(true);
    expect(paneMode(2_000_000, 10, true).options.zen).toBe(false);
  });

  it('sizes a root-level file by its listing, any other by its UTF-16 length', () => {
    const files = [{ path: '/p/big.md', size: 2_000_000 }];
    const chinese = '字'.repeat(700_000);
    expect(sizeForMode('/p/big.md', chinese, files)).toBe(2_000_000);
    expect(sizeForMode('/p/sub/big.md', chinese, files)).toBe(700_000);
    expect(paneMode(sizeForMode('/p/sub/big.md', chinese, files), 1, false).options.wysiwyg).toBe(true);
  });

  it('counts lines by LF and gives the banner size to one decimal', () => {
    expect([lineCount(''), lineCount('a\nb'), lineCount('a\r\nb\n')]).toEqual([1, 2, 3]);
    expect(sizeInMB(3670016)).toBe('3.5');
  });

  it('estimates words and skips headings above 5000 lines', () => {
    const tall = mdState('# H\n' + 'word\n'.repeat(5000));
    expect(documentFigures(tall)).toEqual({ wordCount: Math.round(tall.doc.length / 4), headings: null });
    const small = mdState('# H\nsome words here');
    expect(documentFigures(small)).toEqual({ wordCount: 5, headings: [{ level: 1, text: 'H', from: 0 }] });
  });
});

describe('writing session', () => {
  const MIN = 60000;

  it('adds growth only: deleting 10 words then typing 4 adds 4', () => {
    const s = new WritingSession();
    s.count(100);
    s.open(0);
    s.count(90);
    s.count(94);
    expect(s.flush(3 * MIN, 94)).toEqual({ words: 4, minutes: 3 });
  });

  it('deleting and retyping within one count window adds nothing', () => {
    const s = new WritingSession();
    s.count(100);
    s.open(0);
    s.count(100);
    expect(s.flush(5 * MIN, null)).toEqual({ words: 0, minutes: 5 });
  });

  it.each([
    [10_000, 1, false],
    [89_999, 1, false],
    [90_000, 2, true],
  ])('an empty session of %i ms is %i minute(s), recorded: %s', (ms, minutes, recorded) => {
    const s = new WritingSession();
    s.open(0);
    const r = s.flush(ms, null)!;
    expect(r).toEqual({ words: 0, minutes });
    expect(worthRecording(r)).toBe(recorded);
  });

  it('flush without a session gives nothing, and a flush closes it', () => {
    const s = new WritingSession();
    expect(s.flush(1000, 5)).toBeNull();
    s.open(0);
    s.flush(1000, 5);
    expect(s.flush(2000, 5)).toBeNull();
  });
});

describe('chunk split', () => {
  it('cuts at level-1 headings, the first part starting with line 1', () => {
    expect(splitIntoParts('# One\na\n# Two\nb')).toEqual([
      { name: 'part-001', content: '# One\na\n' },
      { name: 'part-002', content: '# Two\nb\n' },
    ]);
  });

  it('cuts a document whose only heading is its first line into 5000-line runs', () => {
    const text = ['# Only', ...Array.from({ length: 10_001 }, (_, i) => `l${i}`)].join('\n');
    const parts = splitIntoParts(text);
    expect(parts.map((p) => p.name)).toEqual(['part-001', 'part-002', 'part-003']);
    expect(parts.map((p) => p.content.split('\n').length - 1)).toEqual([5000, 5000, 2]);
  });

  it('keeps every digit above 999', () => {
    expect([chunkName(1), chunkName(999), chunkName(1000)]).toEqual(['part-001', 'part-999', 'part-1000']);
  });

  function fakeIo(failures: { dir?: string; file?: string; write?: string } = {}) {
    const written = new Map<string, string>();
    const io: ChunkIo = {
      createDirectory: async (parent, name) =>
        failures.dir ? { status: 'error', error: failures.dir } : { status: 'ok', data: `${parent}/${name} 2` },
      createFile: async (parent, name) =>
        failures.file && name.startsWith(failures.file) ? { status: 'error', error: 'taken' } : { status: 'ok', data: `${parent}/${name}` },
      writeFile: async (path, content) => {
        if (failures.write && path.endsWith(failures.write)) return { status: 'error', error: 'disk full' };
        written.set(path, content);
        return { status: 'ok', data: null };
      },
    };
    return { io, written };
  }

  it('writes into the folder the core returned and reports each failed part', async () => {
    const { io, written } = fakeIo({ write: 'part-002.md' });
    const parts = splitIntoParts('# A\nx\n# B\ny\n# C\nz');
    const result = await writeChunks(io, '/p', 'book', parts);
    expect(result).toEqual({ folder: '/p/book-chunks 2', written: 2, errors: ['part-002.md: disk full'] });
    expect([...written.keys()]).toEqual(['/p/book-chunks 2/part-001.md', '/p/book-chunks 2/part-003.md']);
  });

  it('stops when the folder cannot be made', async () => {
    const { io, written } = fakeIo({ dir: 'Permission denied' });
    expect(await writeChunks(io, '/p', 'book', splitIntoParts('a'))).toEqual({ error: 'Permission denied' });
    expect(written.size).toBe(0);
  });
});

describe('auto-save tick', () => {
  function tab(id: string, filePath: string, content: string, isDirty: boolean): Tab {
    return { id, filePath, fileName: filePath, content, isDirty, scrollPosition: 0, cursorPosition: 0, version: 0, justCreated: false, lastSyncedH1: '' };
  }

  function harness(tabs: Tab[], opts: { failPath?: string; live?: Record<string, string> } = {}) {
    const writes: [string, string][] = [];
    const deps = {
      paneTabs: () => tabs,
      syncFromView: () => {},
      findByPath: (p: string) => tabs.find((t) => t.filePath === p),
      write: async (p: string, c: string) => {
        if (p === opts.failPath) return false;
        writes.push([p, c]);
        return true;
      },
      tryRenameAfterSave: async (p: string) => p,
      markSaved: (id: string) => {
        const t = tabs.find((x) => x.id === id);
        if (t) t.isDirty = false;
      },
      liveText: (id: string) => opts.live?.[id] ?? null,
    };
    return { deps, writes };
  }

  it('writes each dirty tab once and leaves a failed one dirty', async () => {
    const tabs = [tab('1', '/a.md', 'A', true), tab('2', '/b.md', 'B', false), tab('3', '/c.md', 'C', true)];
    const { deps, writes } = harness(tabs, { failPath: '/c.md' });
    await autoSaveTick(deps);
    expect(writes).toEqual([['/a.md', 'A']]);
    expect(tabs.map((t) => t.isDirty)).toEqual([false, false, true]);
  });

  it('keeps a tab dirty when its view changed during the write', async () => {
    const tabs = [tab('1', '/a.md', 'A', true)];
    const { deps, writes } = harness(tabs, { live: { '1': 'A typed more' } });
    await autoSaveTick(deps);
    expect(writes).toEqual([['/a.md', 'A']]);
    expect(tabs[0].isDirty).toBe(true);
  });

  it.each([
    [5, 300000],
    [0, null],
    [-1, null],
  ])('%i minutes gives a period of %s', (minutes, period) => {
    expect(autoSavePeriodMs(minutes)).toBe(period);
  });
});
