// Where this window's update flow stands: the phase the banner and the progress modal
// follow, the offered version and the download's counters.
export type UpdatePhase = 'idle' | 'available' | 'downloading' | 'installing' | 'ready' | 'error';

export class UpdaterStore {
  phase = $state<UpdatePhase>('idle');
  version = $state<string | null>(null);
  notes = $state<string | null>(null);
  downloaded = $state(0);
  total = $state(0);
  error = $state<string | null>(null);

  get percent(): number {
    if (this.total <= 0) return 0;
    return Math.min(100, Math.round((this.downloaded / this.total) * 100));
  }

  setAvailable(version: string, notes: string | null): void {
    this.phase = 'available';
    this.version = version;
    this.notes = notes;
    this.downloaded = 0;
    this.total = 0;
    this.error = null;
  }

  startDownload(total: number): void {
    this.phase = 'downloading';
    this.downloaded = 0;
    this.total = total;
    this.error = null;
  }

  recordChunk(bytes: number): void {
    this.downloaded += bytes;
  }

  setInstalling(): void {
    this.phase = 'installing';
  }

  setReady(): void {
    this.phase = 'ready';
  }

  setError(text: string): void {
    this.phase = 'error';
    this.error = text;
  }

  reset(): void {
    this.phase = 'idle';
    this.version = null;
    this.notes = null;
    this.downloaded = 0;
    this.total = 0;
    this.error = null;
  }
}

export const updaterStore = new UpdaterStore();

/** The modal's byte figures: 1536 is "1.5 KB", 150 MiB "150 MB". */
export function formatBytes(bytes: number): string {
  if (bytes <= 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = value >= 100 || unit === 0 ? 0 : 1;
  return `${value.toFixed(digits)} ${units[unit]}`;
}
