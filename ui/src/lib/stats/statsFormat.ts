// The statistics panel's figures, worked out from one overview: the week's bars, the goal
// line, the chapters by size and the texts for minutes and weekdays.
import type { ChapterStats, DailyStats, WritingStatsOverview } from '../bindings';

/** The panel's daily goal in words; the project's own goal setting is not read. */
export const DAILY_GOAL = 1000;

export function lastSevenDays(stats: WritingStatsOverview | null): DailyStats[] {
  return stats ? stats.daily.slice(-7) : [];
}

/** The largest number of words, added or removed, on one of the days; at least 1. */
export function chartScale(days: readonly DailyStats[]): number {
  return Math.max(1, ...days.map((d) => Math.abs(d.words_written)));
}

/** Largest first; equal counts keep the order received. */
export function sortedChapters(stats: WritingStatsOverview | null): ChapterStats[] {
  return stats ? [...stats.chapters].sort((a, b) => b.word_count - a.word_count) : [];
}

export function goalPercent(stats: WritingStatsOverview | null): number {
  if (!stats) return 0;
  return Math.min(100, Math.round((Math.max(0, stats.today_words) / DAILY_GOAL) * 100));
}

/** "+1500" above zero; zero and negative numbers as they are. */
export function todayWordsText(words: number): string {
  return words > 0 ? `+${words}` : String(words);
}

/** 45 → "45m", 60 → "1h", 135 → "2h 15m". */
export function minutesText(minutes: number): string {
  if (minutes < 60) return `${minutes}m`;
  const h = Math.floor(minutes / 60);
  const r = minutes % 60;
  return r > 0 ? `${h}h ${r}m` : `${h}h`;
}

/** 0 (Sunday) to 6 of a "YYYY-MM-DD" date, taken at local noon so no time zone moves it to a neighbouring day. */
export function weekdayOf(date: string): number {
  return new Date(`${date}T12:00:00`).getDay();
}

export interface Bar {
  heightPercent: number;
  color: string;
  opacity: number;
  tooltip: string;
}

export function bar(day: DailyStats, scale: number): Bar {
  const words = day.words_written;
  let color = 'var(--quillory-border-subtle, var(--quillory-border))';
  if (words > 0) color = 'var(--quillory-accent)';
  else if (words < 0) color = 'color-mix(in srgb, red 60%, transparent)';
  return {
    heightPercent: Math.max(2, (Math.abs(words) / scale) * 100),
    color,
    opacity: words === 0 ? 0.3 : 0.8,
    tooltip: `${day.date}: ${words} words, ${day.time_minutes}min`,
  };
}

/** A chapter's share of the project, "(n%)", or nothing while the project has no words. */
export function chapterShare(wordCount: number, totalWords: number): string {
  return totalWords > 0 ? `(${Math.round((wordCount / totalWords) * 100)}%)` : '';
}

/** Digit grouping of the web view's default locale. */
export function grouped(n: number): string {
  return n.toLocaleString();
}
