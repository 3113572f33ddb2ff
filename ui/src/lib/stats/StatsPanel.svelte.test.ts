// The statistics panel mounted against a channel whose answers the test holds: what it
// shows of one overview, when it loads, and what a failed load leaves on screen.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

const channel = vi.hoisted(() => ({
  calls: [] as { args: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void }[],
}));
vi.mock('../ipc', () => ({
  invoke: vi.fn(
    (cmd: string, args: Record<string, unknown>) =>
      new Promise((resolve, reject) => {
        if (cmd !== 'get_writing_stats') return reject(`unexpected ${cmd}`);
        channel.calls.push({ args, resolve, reject });
      }),
  ),
}));

import type { WritingStatsOverview } from '../bindings';
import StatsPanel from './StatsPanel.svelte';

function overview(over: Partial<WritingStatsOverview> = {}): WritingStatsOverview {
  const daily = Array.from({ length: 30 }, (_, i) => ({ date: `2026-11-${String(i + 1).padStart(2, '0')}`, words_written: 0, time_minutes: 0 }));
  daily[27].words_written = 300;
  daily[28].words_written = -100;
  daily[29] = { date: '2026-11-30', words_written: 1500, time_minutes: 135 };
  return {
    daily,
    total_words: 4000,
    chapters: [
      { file_name: 'one.md', file_path: '/book/one.md', word_count: 1000 },
      { file_name: 'two.md', file_path: '/book/two.md', word_count: 3000 },
    ],
    streak_days: 12,
    today_words: 1500,
    today_minutes: 135,
    ...over,
  };
}

let target: HTMLElement;
let panel: ReturnType<typeof mount> | null = null;
const props = $state({ projectDir: '/book' });

function show(): void {
  target = document.createElement('div');
  document.body.append(target);
  panel = mount(StatsPanel, { target, props });
  flushSync();
}

const text = (id: string) => target.querySelector(`[data-testid="${id}"]`)?.textContent?.replace(/\s+/g, ' ').trim() ?? null;
const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  flushSync();
};

afterEach(() => {
  if (panel) unmount(panel);
  panel = null;
  target?.remove();
  channel.calls = [];
  props.projectDir = '/book';
  vi.restoreAllMocks();
});

describe('StatsPanel', () => {
  it('shows loading, then today, the goal, the streak, the week and the chapters by size', async () => {
    show();
    expect(target.textContent).toContain('Loading...');
    expect(channel.calls.map((c) => c.args)).toEqual([{ projectDir: '/book' }]);
    channel.calls[0].resolve(overview());
    await settle();

    expect(target.textContent).not.toContain('Loading...');
    expect(text('stats-today-words')).toBe('+1500');
    expect(text('stats-goal')).toBe('100% of 1000 goal');
    expect((target.querySelector('[data-testid="stats-goal-bar"]') as HTMLElement).style.width).toBe('100%');
    expect(text('stats-minutes')).toBe('2h 15m');
    expect(text('stats-streak')).toBe('12-day streak');
    const bars = [...target.querySelectorAll<HTMLElement>('[data-testid="stats-chart"] .bar')];
    expect(bars).toHaveLength(7);
    expect(bars.map((b) => b.title).slice(-3)).toEqual([
      '2026-11-28: 300 words, 0min',
      '2026-11-29: -100 words, 0min',
      '2026-11-30: 1500 words, 135min',
    ]);
    expect(bars.at(-1)!.style.height).toBe('100%');
    expect(bars[0].style.height).toBe('2%');
    expect([...target.querySelectorAll('.weekday')].map((w) => w.textContent)).toEqual(['Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun', 'Mon']);
    expect(text('stats-total')).toBe((4000).toLocaleString());
    const rows = [...target.querySelectorAll('[data-testid="stats-chapters"] li')].map((li) => li.textContent!.replace(/\s+/g, ' ').trim());
    expect(rows).toEqual([`two.md ${(3000).toLocaleString()} (75%)`, `one.md ${(1000).toLocaleString()} (25%)`]);
  });

  it.each([
    [{ today_words: -200, streak_days: 0 }, '-200', '0% of 1000 goal', false],
    [{ today_words: 0, streak_days: 0, today_minutes: 59 }, '0', '0% of 1000 goal', false],
  ])('%j shows %s and %s', async (over, words, goal, badge) => {
    show();
    channel.calls[0].resolve(overview(over));
    await settle();
    expect(text('stats-today-words')).toBe(words);
    expect(text('stats-goal')).toBe(goal);
    expect(text('stats-streak') !== null).toBe(badge);
  });

  it('leaves out the chapters and the shares when there are none or no words', async () => {
    show();
    channel.calls[0].resolve(overview({ chapters: [] }));
    await settle();
    expect(target.querySelector('[data-testid="stats-chapters"]')).toBeNull();
    expect(text('stats-total')).not.toBeNull();

    props.projectDir = '/empty';
    flushSync();
    channel.calls[1].resolve(overview({ total_words: 0, chapters: [{ file_name: 'e.md', file_path: '/empty/e.md', word_count: 0 }] }));
    await settle();
    expect(text('stats-chapters')).toBe('e.md 0');
  });

  it('loads once per opening and per project, and a failure keeps what was shown', async () => {
    const errors: unknown[][] = [];
    vi.spyOn(console, 'error').mockImplementation((...a: unknown[]) => void errors.push(a));
    show();
    channel.calls[0].reject('JSON error: invalid type: sequence, expected a map at line 1 column 0');
    await settle();
    expect(errors).toEqual([['Failed to load stats:', 'JSON error: invalid type: sequence, expected a map at line 1 column 0']]);
    expect(target.textContent).not.toContain('Loading...');
    expect(text('stats-today-words')).toBeNull();

    props.projectDir = '/other';
    flushSync();
    expect(channel.calls.map((c) => c.args)).toEqual([{ projectDir: '/book' }, { projectDir: '/other' }]);
    channel.calls[1].resolve(overview());
    await settle();
    expect(text('stats-today-words')).toBe('+1500');

    // While a later load runs, and after it fails, the numbers stay.
    props.projectDir = '/third';
    flushSync();
    expect(target.textContent).not.toContain('Loading...');
    channel.calls[2].reject('IO error: Permission denied (os error 13)');
    await settle();
    expect(text('stats-today-words')).toBe('+1500');
    expect(channel.calls).toHaveLength(3);
  });

  it('drops an answer that arrives after the panel is gone', async () => {
    show();
    unmount(panel!);
    panel = null;
    channel.calls[0].resolve(overview());
    await settle();
    expect(target.textContent).toBe('');
  });
});
