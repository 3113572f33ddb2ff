import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCloseGuard, installCloseGuard, type CloseGuardDeps } from './closeGuard';
import { SavePrompt, type SaveAnswer } from '../workspace/savePrompt.svelte';
import { nothingOpen, type WorkspaceTab, type WorkspaceView } from './workspace.svelte';

const tab = (fileName: string, isDirty = true): WorkspaceTab => ({ id: fileName, fileName, filePath: `/p/${fileName}`, isDirty });

function setup(opts: { dirty?: WorkspaceTab[]; closingTab?: boolean; saveOk?: boolean | Error } = {}) {
  const calls = { asked: [] as [string, string][], saved: 0, destroyed: 0 };
  const prompt = new SavePrompt();
  const view: WorkspaceView = {
    ...nothingOpen,
    isOpen: true,
    dirtyTabs: opts.dirty ?? [],
    isClosingTab: opts.closingTab ?? false,
    saveAllDirty: async () => {
      calls.saved++;
      if (opts.saveOk instanceof Error) throw opts.saveOk;
      return opts.saveOk ?? true;
    },
  };
  const deps: CloseGuardDeps = {
    view: () => view,
    ask: (names, label) => {
      calls.asked.push([names, label]);
      return prompt.ask(names, label);
    },
    saveLabel: () => 'Save',
    destroy: async () => void calls.destroyed++,
  };
  return { guard: createCloseGuard(deps), prompt, calls };
}

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe('close guard', () => {
  it('lets a window without unsaved tabs go at once', async () => {
    const { guard, calls } = setup({ dirty: [] });
    expect(await guard.handleCloseRequest()).toBe('closed');
    expect(calls).toEqual({ asked: [], saved: 0, destroyed: 1 });
  });

  it('refuses while a tab close is running, without asking', async () => {
    const { guard, calls } = setup({ dirty: [tab('a.md')], closingTab: true });
    expect(await guard.handleCloseRequest()).toBe('busy');
    expect(calls).toEqual({ asked: [], saved: 0, destroyed: 0 });
  });

  it.each<{ answer: SaveAnswer; saveOk?: boolean; outcome: string; saved: number; destroyed: number; confirmed: boolean }>([
    { answer: 'cancel', outcome: 'kept', saved: 0, destroyed: 0, confirmed: false },
    { answer: 'discard', outcome: 'closed', saved: 0, destroyed: 1, confirmed: true },
    { answer: 'save', saveOk: true, outcome: 'closed', saved: 1, destroyed: 1, confirmed: true },
    { answer: 'save', saveOk: false, outcome: 'kept', saved: 1, destroyed: 0, confirmed: false },
  ])('answers "$answer" (saves ok: $saveOk) with $outcome', async ({ answer, saveOk, outcome, saved, destroyed, confirmed }) => {
    const { guard, prompt, calls } = setup({ dirty: [tab('one.md'), tab('two.md')], saveOk });
    const pending = guard.handleCloseRequest();
    await Promise.resolve();
    expect(prompt.pending).toEqual({ fileNames: 'one.md, two.md', saveLabel: 'Save' });
    prompt.answer(answer);
    expect(await pending).toBe(outcome);
    expect(prompt.pending).toBeNull();
    expect([calls.saved, calls.destroyed, guard.confirmed]).toEqual([saved, destroyed, confirmed]);
  });

  it('passes later requests without asking once the user has answered', async () => {
    const { guard, prompt, calls } = setup({ dirty: [tab('a.md')] });
    const first = guard.handleCloseRequest();
    await Promise.resolve();
    prompt.answer('discard');
    await first;
    expect(await guard.handleCloseRequest()).toBe('closed');
    expect(calls.asked).toHaveLength(1);
    expect(calls.destroyed).toBe(2);
  });

  it('asks again after a cancel, and only once while the question is open', async () => {
    const { guard, prompt, calls } = setup({ dirty: [tab('a.md')] });
    const first = guard.handleCloseRequest();
    expect(await guard.handleCloseRequest()).toBe('busy');
    await Promise.resolve();
    prompt.answer('cancel');
    expect(await first).toBe('kept');
    const second = guard.handleCloseRequest();
    await Promise.resolve();
    prompt.answer('discard');
    expect(await second).toBe('closed');
    expect(calls.asked).toHaveLength(2);
  });

  it('keeps the window open and logs when saving throws', async () => {
    const { guard, prompt, calls } = setup({ dirty: [tab('a.md')], saveOk: new Error('disk full') });
    const pending = guard.handleCloseRequest();
    await Promise.resolve();
    prompt.answer('save');
    expect(await pending).toBe('kept');
    expect(calls.destroyed).toBe(0);
    expect(console.error).toHaveBeenCalledWith('[lifecycle] close-request handling failed:', expect.any(Error));
    // The next request may ask again.
    const again = guard.handleCloseRequest();
    await Promise.resolve();
    expect(prompt.pending).not.toBeNull();
    prompt.answer('cancel');
    await again;
  });
});

describe('installing the close guard', () => {
  const guard = { confirmed: false, handleCloseRequest: vi.fn(async () => 'closed' as const) };

  it('routes each close request to the guard', async () => {
    let handler = () => {};
    const remove = vi.fn();
    const off = await installCloseGuard(guard, async (h) => {
      handler = h;
      return remove;
    });
    handler();
    expect(guard.handleCloseRequest).toHaveBeenCalledTimes(1);
    off();
    expect(remove).toHaveBeenCalled();
  });

  it.each([
    ['[lifecycle] failed to register close handler:', () => Promise.reject(new Error('no events'))],
    [
      '[lifecycle] close handler setup failed:',
      () => {
        throw new Error('no window');
      },
    ],
  ])('logs "%s" and leaves closing alone', async (message, register) => {
    const off = await installCloseGuard(guard, register as never);
    expect(console.error).toHaveBeenCalledWith(message, expect.any(Error));
    expect(() => off()).not.toThrow();
  });
});

describe('save prompt queue', () => {
  it('shows one question at a time, in order, each answer to its own asker', async () => {
    const prompt = new SavePrompt();
    const a = prompt.ask('a.md', 'Save');
    const b = prompt.ask('b.md', 'Save');
    expect(prompt.pending?.fileNames).toBe('a.md');
    prompt.answer('cancel');
    expect(prompt.pending?.fileNames).toBe('b.md');
    prompt.answer('discard');
    expect(await Promise.all([a, b])).toEqual(['cancel', 'discard']);
    expect(prompt.pending).toBeNull();
    expect(() => prompt.answer('save')).not.toThrow();
  });
});
