// Figures of the status bar: progress towards the daily goal and the open file's size.
export const DEFAULT_DAILY_GOAL = 2000;

export function goalPercent(wordCount: number, goal: number): number {
  if (!(goal > 0)) return 0;
  return Math.min(100, Math.round((wordCount / goal) * 100));
}

/** Empty when the size is unknown, so the bar hides it with its separator. */
export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes)) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
