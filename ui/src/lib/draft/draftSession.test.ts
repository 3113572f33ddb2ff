// The draft panel's session against a notes store whose reads and writes the test answers
// one by one, so replies can be slow, out of order or failing.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Result } from '../result';
import { DraftSession, SAVE_DELAY_MS, type DraftEditor } from './draftSession.svelte';

interface Pending<T> {
  path: string;
  content?: string;
  answer: (r: Result<T, string>) => void;
  fail: (e: unknown) => void;
}

/** Notes kept in memory; every call waits until the test answers it (or answers at once when `auto`). */
class Notes {
  stored = new Map<string, string>();
  unreadable = new Set<string>();
  failWrites = false;
  auto = true;
  reads: Pending<string | null>[] = [];
  writes: Pending<null>[] = [];
  log: string[] = [];

  readDraftNote = (dir: string, path: string): Promise<Result<string | null, string>> => {
    this.log.push(`read ${path}`);
    return new Promise((resolve, reject) => {
      const answer = () =>
        this.unreadable.has(path)
          ? resolve({ status: 'error', error: 'IO error: stream did not contain valid UTF-8' })
          : resolve({ status: 'ok', data: this.stored.get(`${dir}|${path}`) ?? null });
      if (this.auto) answer();
      else this.reads.push({ path, answer: () => answer(), fail: reject });
    });
  };

  writeDraftNote = (dir: string, path: string, content: string): Promise<Result<null, string>> => {
    this.log.push(`write ${path}: ${content}`);
    return new Promise((resolve, reject) => {
      const answer = () => {
        if (this.failWrites) return resolve({ status: 'error', error: 'IO error: No space left on device (os error 28)' });
        this.stored.set(`${dir}|${path}`, content);
        resolve({ status: 'ok', data: null });
      };
      if (this.auto) answer();
      else this.writes.push({ path, content, answer: () => answer(), fail: reject });
    });
  };

  note(path: string): string | undefined {
    return this.stored.get(`/book|${path}`);
  }
}

/** An editor holding text; `type` stands for the user's edits. */
class FakeEditor implements DraftEditor {
  destroyed = false;
  constructor(
    public content: string,
    private readonly session: () => DraftSession,
  ) {}
  text(): string {
    return this.content;
  }
  destroy(): void {
    this.destroyed = true;
  }
  type(text: string): void {
    this.content += text;
    this.session().edited();
  }
}

let notes: Notes;
let project: string | null;
let editors: FakeEditor[];
let session: DraftSession;
let warnings: unknown[][];

const editor = () => editors.at(-1)!;
const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
  notes = new Notes();
  project = '/book';
  editors = [];
  warnings = [];
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => void warnings.push(args));
  session = new DraftSession({
    api: notes,
    projectDir: () => project,
    makeEditor: (text) => {
      const e = new FakeEditor(text, () => session);
      editors.push(e);
      return e;
    },
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loading notes', () => {
  it("shows the file's note, an empty one when none was written, and nothing without a project", async () => {
    project = null;
    await session.request('/book/a.md');
    expect(editors).toHaveLength(0);
    expect(notes.log).toEqual([]);

    project = '/book';
    notes.stored.set('/book|/book/a.md', 'plans for a');
    await session.request('/book/a.md');
    expect(editor().content).toBe('plans for a');
    expect(session.path).toBe('/book/a.md');
    await session.request('/book/b.md');
    expect(editor().content).toBe('');
    expect(editors[0].destroyed).toBe(true);
    // Asking again for the shown note reads nothing.
    await session.request('/book/b.md');
    expect(notes.log).toEqual(['read /book/a.md', 'read /book/b.md']);
  });

  it('ends on the latest tab whatever order the reads finish in', async () => {
    notes.stored.set('/book|/book/a.md', 'A');
    notes.stored.set('/book|/book/b.md', 'B');
    notes.stored.set('/book|/book/c.md', 'C');
    notes.auto = false;
    const loads = ['a', 'b', 'c'].map((n) => session.request(`/book/${n}.md`));
    await flush();
    expect(notes.reads.map((r) => r.path)).toEqual(['/book/a.md', '/book/b.md', '/book/c.md']);
    notes.reads[2].answer({} as never);
    notes.reads[0].answer({} as never);
    notes.reads[1].answer({} as never);
    await Promise.all(loads);
    expect(editors.map((e) => e.content)).toEqual(['C']);
    expect(session.path).toBe('/book/c.md');
  });

  it('a quick switch back to the shown file overtakes the load in flight', async () => {
    notes.stored.set('/book|/book/a.md', 'A');
    notes.stored.set('/book|/book/b.md', 'B');
    await session.request('/book/a.md');
    notes.auto = false;
    const toB = session.request('/book/b.md');
    const backToA = session.request('/book/a.md');
    await flush();
    for (const r of notes.reads) r.answer({} as never);
    await Promise.all([toB, backToA]);
    expect(session.path).toBe('/book/a.md');
    expect(editor().content).toBe('A');
  });
});

describe('saving notes', () => {
  it('saves 2 s after the last edit and clears the mark', async () => {
    await session.request('/book/a.md');
    editor().type('one');
    vi.advanceTimersByTime(SAVE_DELAY_MS - 1);
    editor().type(' two');
    expect(session.unsaved).toBe(true);
    vi.advanceTimersByTime(SAVE_DELAY_MS - 1);
    expect(notes.note('/book/a.md')).toBeUndefined();
    vi.advanceTimersByTime(1);
    await flush();
    expect(notes.note('/book/a.md')).toBe('one two');
    expect(session.unsaved).toBe(false);
  });

  it('writes typed text under the previous file before the next note is read, and no timer writes into the next', async () => {
    notes.stored.set('/book|/book/b.md', 'B as it was');
    await session.request('/book/a.md');
    editor().type('typed in a');
    await session.request('/book/b.md');
    expect(notes.log).toEqual(['read /book/a.md', 'write /book/a.md: typed in a', 'read /book/b.md']);
    vi.advanceTimersByTime(SAVE_DELAY_MS * 3);
    await flush();
    expect(notes.note('/book/a.md')).toBe('typed in a');
    expect(notes.note('/book/b.md')).toBe('B as it was');
    expect(editor().content).toBe('B as it was');
  });

  it('an emptied note is saved as an empty note', async () => {
    notes.stored.set('/book|/book/a.md', 'old');
    await session.request('/book/a.md');
    editor().content = '';
    session.edited();
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await flush();
    expect(notes.note('/book/a.md')).toBe('');
  });

  it('closing with unsaved text saves it, taking the text at once', async () => {
    await session.request('/book/a.md');
    editor().type('last words');
    const closing = session.close();
    expect(editor().destroyed).toBe(true);
    await closing;
    expect(notes.note('/book/a.md')).toBe('last words');
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await flush();
    expect(notes.log.filter((l) => l.startsWith('write'))).toHaveLength(1);
  });

  // A, then B, then C typed while the first save is still being written: the writes never
  // overlap, the last text lands last, and the mark clears only once it is on disk.
  it('edits while a save is in flight end with the latest text stored', async () => {
    await session.request('/book/a.md');
    notes.auto = false;
    editor().type('A');
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await flush();
    expect(notes.writes.map((w) => w.content)).toEqual(['A']);

    editor().type('B');
    void session.save(); // Mod-s while A is being written
    editor().type('C');
    void session.save();
    await flush();
    expect(notes.writes).toHaveLength(1); // nothing overlaps the write in flight

    notes.writes[0].answer({} as never);
    await flush();
    expect(session.unsaved).toBe(true); // A is stored, ABC is not yet
    expect(notes.writes.map((w) => w.content)).toEqual(['A', 'ABC']);

    vi.advanceTimersByTime(SAVE_DELAY_MS); // the timer of the last edit
    await flush();
    notes.writes[1].answer({} as never);
    await flush();
    notes.writes[2]?.answer({} as never);
    await flush();
    expect(notes.note('/book/a.md')).toBe('ABC');
    expect(session.unsaved).toBe(false);
  });

  it('a failed save keeps the mark, logs it, and the next tab switch tries again', async () => {
    await session.request('/book/a.md');
    notes.failWrites = true;
    editor().type('precious');
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await flush();
    expect(session.unsaved).toBe(true);
    expect(warnings).toContainEqual(['[Draft] save failed:', 'IO error: No space left on device (os error 28)']);

    notes.failWrites = false;
    await session.request('/book/b.md');
    expect(notes.note('/book/a.md')).toBe('precious');
  });

  it('a note that could not be read is never saved over until a read succeeds', async () => {
    notes.stored.set('/book|/book/a.md', 'bytes the store cannot decode');
    notes.unreadable.add('/book/a.md');
    await session.request('/book/a.md');
    expect(editor().content).toBe('');
    editor().type('new text');
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await flush();
    await session.save();
    expect(notes.note('/book/a.md')).toBe('bytes the store cannot decode');
    expect(session.unsaved).toBe(true);
    expect(warnings.some((w) => w[0] === '[Draft] save failed:')).toBe(true);

    // Switching away does not write it either; once the note reads again, saving works.
    await session.request('/book/b.md');
    expect(notes.note('/book/a.md')).toBe('bytes the store cannot decode');
    notes.unreadable.delete('/book/a.md');
    await session.request('/book/a.md');
    expect(editor().content).toBe('bytes the store cannot decode');
    editor().type(' and more');
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await flush();
    expect(notes.note('/book/a.md')).toBe('bytes the store cannot decode and more');
  });

  it('a save needs a project, an editor and a shown path', async () => {
    await session.save();
    await session.request('/book/a.md');
    project = null;
    editor().type('x');
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    await flush();
    expect(notes.log).toEqual(['read /book/a.md']);
  });
});
