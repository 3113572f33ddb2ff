import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installErrorHooks } from './errorHooks';
import { firstChars, StartupRecorder } from './startupPhases';

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'table').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function recorderAt(times: number[]) {
  const sent: [string, number][] = [];
  let i = 0;
  const recorder = new StartupRecorder(
    async (name, ms) => void sent.push([name, ms]),
    () => times[Math.min(i++, times.length - 1)],
  );
  return { recorder, sent };
}

describe('startup report', () => {
  it('sends each mark once, timed from the first mark and rounded to one decimal', () => {
    const { recorder, sent } = recorderAt([100.04, 150.26, 151.33]);
    recorder.markStartupPhase('a');
    recorder.markStartupPhase('b');
    recorder.markStartupPhase('c');
    const rows = recorder.reportStartupPhases();
    expect(rows).toEqual([
      { phase: 'a', 'since_start (ms)': 0, 'delta (ms)': 0 },
      { phase: 'b', 'since_start (ms)': 50.2, 'delta (ms)': 50.2 },
      { phase: 'c', 'since_start (ms)': 51.3, 'delta (ms)': 1.1 },
    ]);
    expect(sent).toEqual([
      ['a', 0],
      ['b', 50.2],
      ['c', 51.3],
    ]);
    expect(recorder.reportStartupPhases()).toEqual([]);
    expect(sent).toHaveLength(3);
  });

  it('counts as made even with nothing to report', () => {
    const { recorder, sent } = recorderAt([1]);
    recorder.reportStartupPhases();
    recorder.markStartupPhase('late');
    recorder.reportStartupPhases();
    expect(sent).toEqual([]);
  });

  it('sends a boot phase at once with the time since the page began', () => {
    const { recorder, sent } = recorderAt([10, 42.5]);
    recorder.bootPhase('frontend.main.start');
    expect(sent).toEqual([['frontend.main.start', 42.5]]);
    expect(recorder.marks.map((m) => m.name)).toEqual(['frontend.main.start']);
  });
});

describe('error hooks', () => {
  function hooked() {
    const page = new EventTarget() as unknown as Window;
    const { recorder, sent } = recorderAt([5]);
    const remove = installErrorHooks(page, recorder);
    return { page, sent, remove };
  }

  function rejection(reason: unknown): Event {
    const e = new Event('unhandledrejection');
    Object.defineProperty(e, 'reason', { value: reason });
    return e;
  }

  it.each([
    { what: 'an error object', init: { error: new Error('boom'), message: 'Uncaught Error: boom' }, name: 'frontend.error:boom' },
    { what: 'only an event message', init: { message: 'Script error.' }, name: 'frontend.error:Script error.' },
    { what: 'nothing at all', init: {}, name: 'frontend.error:unknown' },
    {
      what: 'a long message, of which only the message is cut',
      init: { error: new Error('m'.repeat(500)) },
      name: `frontend.error:${'m'.repeat(120)}`,
    },
  ])('log an uncaught error with $what', ({ init, name }) => {
    const { page, sent } = hooked();
    page.dispatchEvent(new ErrorEvent('error', init));
    expect(sent.map(([n]) => n)).toEqual([name]);
  });

  it.each([
    { reason: 'r'.repeat(400), name: `frontend.reject:${'r'.repeat(120)}` },
    { reason: new Error('lost'), name: 'frontend.reject:Error: lost' },
    { reason: undefined, name: 'frontend.reject:undefined' },
    { reason: Object.create(null), name: 'frontend.reject:[object Object]' },
  ])('log an unhandled rejection of $reason', ({ reason, name }) => {
    const { page, sent } = hooked();
    page.dispatchEvent(rejection(reason));
    expect(sent.map(([n]) => n)).toEqual([name]);
  });

  it('stay for later errors and ignore a failing log call', () => {
    const page = new EventTarget() as unknown as Window;
    const recorder = new StartupRecorder(() => Promise.reject(new Error('closed')), () => 0);
    installErrorHooks(page, recorder);
    expect(() => page.dispatchEvent(new ErrorEvent('error', { message: 'late' }))).not.toThrow();
    expect(console.error).toHaveBeenCalledWith('[startup] window.error', 'late');
  });
});

describe('firstChars', () => {
  it('never splits a character made of two UTF-16 units', () => {
    expect(firstChars('😀'.repeat(3), 2)).toBe('😀😀');
    expect(firstChars('abc', 5)).toBe('abc');
  });
});
