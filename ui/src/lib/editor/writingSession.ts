// Writing time and added words between two flushes. Deleting never subtracts: the baseline
// follows the count down, so only growth above it is added.

export interface SessionResult {
  words: number;
  minutes: number;
}

export class WritingSession {
  start: number | null = null;
  added = 0;
  baseline = 0;
  /** The most recent word count of the shown document. */
  lastCount = 0;

  /** Opens a session at the first change after a flush. */
  open(now: number): void {
    if (this.start !== null) return;
    this.start = now;
    this.baseline = this.lastCount;
    this.added = 0;
  }

  /** Records a fresh count and adds any growth to the open session. */
  count(words: number): void {
    this.lastCount = words;
    if (this.start === null) return;
    const d = words - this.baseline;
    if (d > 0) this.added += d;
    this.baseline = words;
  }

  /** Closes the session; its figures, or null when none was open. */
  flush(now: number, words: number | null): SessionResult | null {
    if (this.start === null) return null;
    if (words !== null) this.count(words);
    const minutes = Math.max(1, Math.round((now - this.start) / 60000));
    const result = { words: this.added, minutes };
    this.start = null;
    this.added = 0;
    return result;
  }
}

/** Short sessions without new words are not worth a record. */
export function worthRecording(result: SessionResult): boolean {
  return !(result.words === 0 && result.minutes < 2);
}
