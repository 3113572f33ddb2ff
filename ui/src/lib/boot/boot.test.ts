import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boot, type BootDeps } from './boot';
import { StartupRecorder } from './startupPhases';

interface Harness {
  deps: BootDeps;
  logged: string[];
  shown: number;
  focused: number;
  mounted: Element[];
  resolveI18n: () => void;
}

function harness(overrides: Partial<BootDeps> = {}, i18nHangs = false): Harness {
  const h = { logged: [] as string[], shown: 0, focused: 0, mounted: [] as Element[] } as Harness;
  let resolveI18n = () => {};
  const i18nDone = new Promise<void>((r) => (resolveI18n = r));
  if (!i18nHangs) resolveI18n();
  h.resolveI18n = resolveI18n;
  const target = document.createElement('div');
  h.deps = {
    recorder: new StartupRecorder(async (name) => void h.logged.push(name), () => 0),
    page: new EventTarget() as unknown as Window,
    initTranslations: () => i18nDone,
    preloadTranslations: async () => {},
    findTarget: () => target,
    mountShell: (t) => void h.mounted.push(t),
    showWindow: async () => void h.shown++,
    focusWindow: async () => void h.focused++,
    nextFrame: (cb) => void setTimeout(cb, 0),
    setTimer: (cb, ms) => setTimeout(cb, ms),
    clearTimer: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
    ...overrides,
  };
  return h;
}

const mainPhases = (logged: string[]) => logged.filter((n) => n.startsWith('frontend.main.'));

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'table').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('boot', () => {
  it('sends the six phases in order, mounts once, then shows and focuses the window', async () => {
    const h = harness();
    await boot(h.deps);
    expect(mainPhases(h.logged)).toEqual([
      'frontend.main.start',
      'frontend.main.before-i18n',
      'frontend.main.i18n-ready',
      'frontend.main.before-mount',
      'frontend.main.mounted',
      'frontend.main.window-shown',
    ]);
    expect(h.mounted).toHaveLength(1);
    expect([h.shown, h.focused]).toEqual([1, 1]);
    expect(console.info).toHaveBeenCalledWith('[startup] frontend.main.before-mount {"hasTarget":true}');
  });

  it('shows the window after 3 s when the translations hang, and mounts only once they arrive', async () => {
    vi.useFakeTimers();
    const h = harness({}, true);
    const done = boot(h.deps);
    await vi.advanceTimersByTimeAsync(2999);
    expect(h.shown).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.shown).toBe(1);
    expect(h.logged).toContain('frontend.main.force-show-timeout');
    expect(h.logged).not.toContain('frontend.main.mounted');

    h.resolveI18n();
    await vi.advanceTimersByTimeAsync(10);
    await done;
    expect(h.logged.slice(-2)).toEqual(['frontend.main.mounted', 'frontend.main.window-shown']);
    expect(h.shown).toBe(2);
  });

  it('never fires the force-show timer after a normal boot', async () => {
    vi.useFakeTimers();
    const h = harness();
    const done = boot(h.deps);
    await vi.advanceTimersByTimeAsync(10);
    await done;
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.logged).not.toContain('frontend.main.force-show-timeout');
    expect(h.shown).toBe(1);
  });

  it.each([
    {
      what: 'a page without #app',
      overrides: { findTarget: () => null },
      failure: 'frontend.main.boot-failed:#app target not found',
    },
    {
      what: 'a shell that throws a plain string',
      overrides: {
        mountShell: () => {
          throw 'no shell';
        },
      },
      failure: 'frontend.main.boot-failed:no shell',
    },
    {
      what: 'a long error, cut as a whole to 120 characters',
      overrides: {
        mountShell: () => {
          throw new Error('x'.repeat(300));
        },
      },
      failure: `frontend.main.boot-failed:${'x'.repeat(120 - 'frontend.main.boot-failed:'.length)}`,
    },
  ])('logs the failure of $what and still shows the window', async ({ overrides, failure }) => {
    const h = harness(overrides as Partial<BootDeps>);
    await boot(h.deps);
    expect(h.logged).toContain(failure);
    expect(h.logged).not.toContain('frontend.main.mounted');
    expect(h.logged.at(-1)).toBe('frontend.main.window-shown');
    expect([h.shown, h.focused]).toEqual([1, 1]);
  });

  it('logs before-mount with hasTarget false when #app is missing', async () => {
    const h = harness({ findTarget: () => null });
    await boot(h.deps);
    expect(console.info).toHaveBeenCalledWith('[startup] frontend.main.before-mount {"hasTarget":false}');
  });

  it('goes on when every logging call and every window call fails', async () => {
    const h = harness({
      showWindow: () => Promise.reject(new Error('no window')),
      focusWindow: () => {
        throw new Error('no focus');
      },
    });
    h.deps.recorder = new StartupRecorder(() => Promise.reject('channel closed'), () => 0);
    await boot(h.deps);
    expect(h.mounted).toHaveLength(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(console.error).toHaveBeenCalledWith('[startup] window.show failed', expect.any(Error));
    expect(console.error).toHaveBeenCalledWith('[startup] window.setFocus failed', expect.any(Error));
    expect(console.error).toHaveBeenCalledWith('[startup] invoke(log_startup_phase) failed', 'channel closed');
  });
});
