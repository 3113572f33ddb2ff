// How a snapshot row describes its snapshot: when it was taken, how many files, how big.

/** Below 1024 in bytes, then KB and MB with one decimal (MB also past a gibibyte). */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** The date and time in the web view's default locale, whatever the application's language. */
export function formatTaken(timestamp: number): string {
  return new Date(timestamp * 1000).toLocaleString();
}

/** "{date and time} · {n} files · {size}"; "files" is English in every language. */
export function snapshotDetail(meta: { timestamp: number; file_count: number; total_bytes: number }): string {
  return `${formatTaken(meta.timestamp)} · ${meta.file_count} files · ${formatSize(meta.total_bytes)}`;
}
