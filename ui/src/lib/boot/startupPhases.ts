// Start-up marks of this page and their way into the core's log. Every phase goes out
// at once (timed from the page's origin) and once more in the report after the first
// frame (timed from the first mark), so slow steps show up in the core's log either way.
import { commands } from '../bindings';

export interface StartupMark {
  name: string;
  at: number;
}

export type PhaseLogger = (name: string, sinceStartMs: number) => Promise<unknown>;

export interface StartupReportRow {
  phase: string;
  'since_start (ms)': number;
  'delta (ms)': number;
}

const logViaCore: PhaseLogger = (name, sinceStartMs) => commands.logStartupPhase(name, sinceStartMs);

const round1 = (v: number): number => Math.round(v * 10) / 10;

/** Cuts to at most `max` characters without splitting a surrogate pair, which the core would refuse. */
export function firstChars(text: string, max: number): string {
  if (text.length <= max) return text;
  return Array.from(text).slice(0, max).join('');
}

export class StartupRecorder {
  readonly marks: StartupMark[] = [];
  #reported = false;

  constructor(
    readonly log: PhaseLogger = logViaCore,
    readonly now: () => number = () => performance.now(),
  ) {}

  markStartupPhase = (name: string): void => {
    this.marks.push({ name, at: this.now() });
    try {
      performance.mark(`quillory.${name}`);
    } catch {
      // Performance marks are only a help for the inspector.
    }
  };

  bootPhase = (name: string, details?: unknown): void => {
    this.markStartupPhase(name);
    if (details === undefined) console.info(`[startup] ${name}`);
    else console.info(`[startup] ${name} ${JSON.stringify(details)}`);
    this.send(name, this.now(), (e) => console.error('[startup] invoke(log_startup_phase) failed', e));
  };

  /** Logs a phase without a mark, ignoring any failure: logging never stops the page. */
  logOnly = (name: string): void => {
    this.send(name, this.now(), () => {});
  };

  reportStartupPhases = (): StartupReportRow[] => {
    if (this.#reported) return [];
    this.#reported = true;
    if (this.marks.length === 0) return [];
    const t0 = this.marks[0].at;
    const rows = this.marks.map((m, i) => ({
      phase: m.name,
      'since_start (ms)': round1(m.at - t0),
      'delta (ms)': i === 0 ? 0 : round1(m.at - this.marks[i - 1].at),
    }));
    console.table(rows);
    for (const row of rows) this.send(row.phase, row['since_start (ms)'], () => {});
    return rows;
  };

  private send(name: string, sinceStartMs: number, onError: (e: unknown) => void): void {
    try {
      this.log(name, sinceStartMs).catch(onError);
    } catch (e) {
      onError(e);
    }
  }
}

/** The page's recorder; the boot and the application shell share it. */
export const startup = new StartupRecorder();
export const markStartupPhase = startup.markStartupPhase;
export const bootPhase = startup.bootPhase;
export const reportStartupPhases = startup.reportStartupPhases;
