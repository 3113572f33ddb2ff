import { describe, expect, it } from 'vitest';
import type { DailyStats, WritingStatsOverview } from '../bindings';
import {
  bar,
  chapterShare,
  chartScale,
  goalPercent,
  lastSevenDays,
  minutesText,
  sortedChapters,
  todayWordsText,
  weekdayOf,
} from './statsFormat';

const day = (date: string, words: number, minutes = 0): DailyStats => ({ date, words_written: words, time_minutes: minutes });

function overview(over: Partial<WritingStatsOverview> = {}): WritingStatsOverview {
  const daily = Array.from({ length: 30 }, (_, i) => day(`2026-11-${String(i + 1).padStart(2, '0')}`, 0));
  return { daily, total_words: 0, chapters: [], streak_days: 0, today_words: 0, today_minutes: 0, ...over };
}

describe('the statistics panel figures', () => {
  it.each([
    [1500, '+1500', 100],
    [1000, '+1000', 100],
    [995, '+995', 100], // 99.5 rounds up
    [994, '+994', 99],
    [5, '+5', 1],
    [4, '+4', 0],
    [0, '0', 0],
    [-200, '-200', 0],
  ])('today %i words reads %s and fills %i%% of the goal', (words, text, percent) => {
    expect(todayWordsText(words)).toBe(text);
    expect(goalPercent(overview({ today_words: words }))).toBe(percent);
  });

  it.each([
    [0, '0m'],
    [45, '45m'],
    [59, '59m'],
    [60, '1h'],
    [61, '1h 1m'],
    [135, '2h 15m'],
    [1440, '24h'],
  ])('%i minutes read %s', (minutes, text) => expect(minutesText(minutes)).toBe(text));

  it('takes the last seven days, oldest first, and nothing without an overview', () => {
    const week = lastSevenDays(overview());
    expect(week.map((d) => d.date)).toEqual(['2026-11-24', '2026-11-25', '2026-11-26', '2026-11-27', '2026-11-28', '2026-11-29', '2026-11-30']);
    expect(lastSevenDays(null)).toEqual([]);
    expect(goalPercent(null)).toBe(0);
    expect(sortedChapters(null)).toEqual([]);
  });

  it('scales the bars to the largest change either way, never below 1', () => {
    expect(chartScale([])).toBe(1);
    expect(chartScale([day('a', 0), day('b', 0)])).toBe(1);
    expect(chartScale([day('a', 300), day('b', -400), day('c', 0)])).toBe(400);
  });

  it('draws written, deleted and empty days as full, red and faint bars', () => {
    const days = [day('2026-11-28', 300, 25), day('2026-11-29', -100), day('2026-11-30', 0)];
    const scale = chartScale(days);
    const [up, down, none] = days.map((d) => bar(d, scale));
    expect(up).toEqual({ heightPercent: 100, color: 'var(--quillory-accent)', opacity: 0.8, tooltip: '2026-11-28: 300 words, 25min' });
    expect(down.heightPercent).toBeCloseTo(33.33, 1);
    expect(down.color).toBe('color-mix(in srgb, red 60%, transparent)');
    expect(down.opacity).toBe(0.8);
    expect(none.heightPercent).toBe(2);
    expect(none.opacity).toBe(0.3);
    expect(none.tooltip).toBe('2026-11-30: 0 words, 0min');
  });

  it('orders chapters largest first, equal counts as received, and leaves the overview alone', () => {
    const chapters = [
      { file_name: 'a.md', file_path: '/b/a.md', word_count: 10 },
      { file_name: 'b.md', file_path: '/b/b.md', word_count: 30 },
      { file_name: 'c.md', file_path: '/b/c.md', word_count: 10 },
      { file_name: 'd.md', file_path: '/b/d.md', word_count: 0 },
    ];
    const stats = overview({ chapters });
    expect(sortedChapters(stats).map((c) => c.file_name)).toEqual(['b.md', 'a.md', 'c.md', 'd.md']);
    expect(stats.chapters.map((c) => c.file_name)).toEqual(['a.md', 'b.md', 'c.md', 'd.md']);
  });

  it.each([
    [30, 50, '(60%)'],
    [1, 3, '(33%)'],
    [1, 200, '(1%)'], // 0.5 rounds up
    [0, 0, ''],
  ])('a chapter of %i words in %i shows %s', (count, total, text) => expect(chapterShare(count, total)).toBe(text));

  // The date is the calendar day itself: taken at local noon no time zone shifts it.
  it.each([
    ['2026-12-13', 0],
    ['2026-12-14', 1],
    ['2026-12-19', 6],
    ['2024-02-29', 4],
    ['1970-01-01', 4],
  ])('%s falls on weekday %i', (date, weekday) => expect(weekdayOf(date)).toBe(weekday));
});
