// What the draft-note panel does with one file's note at a time: loading the note of the
// active tab, saving 2 s after the last edit, and saving the previous note before the next
// one is read. Kept apart from the editor widget so its timing can be tested without one.
import type { Result } from '../result';

export const SAVE_DELAY_MS = 2000;

/** The panel's editor as the session sees it. */
export interface DraftEditor {
  text(): string;
  destroy(): void;
}

export interface DraftNotesApi {
  readDraftNote(projectDir: string, filePath: string): Promise<Result<string | null, string>>;
  writeDraftNote(projectDir: string, filePath: string, content: string): Promise<Result<null, string>>;
}

export interface DraftSessionDeps {
  api: DraftNotesApi;
  /** The open project's folder at this moment, or null. */
  projectDir: () => string | null;
  /** Makes the editor showing `text`; its edits come back through `edited`. */
  makeEditor: (text: string) => DraftEditor;
}

interface SaveJob {
  projectDir: string;
  path: string;
  text: string;
  generation: number;
}

export class DraftSession {
  /** Edits not yet written; drives the header's mark. */
  unsaved = $state(false);

  private editor: DraftEditor | null = null;
  private shownPath = '';
  private requestedPath = '';
  private timer: ReturnType<typeof setTimeout> | null = null;
  // Counts edits, so a save clears the mark only when nothing was typed after its text was taken.
  private generation = 0;
  // The shown note could not be read: what the editor holds is not the note, and writing it would replace it.
  private unreadable = false;
  // Saves run one after another, the last text asked for replacing one still waiting, so a
  // slow earlier write can never land after a later one.
  private waiting: SaveJob | null = null;
  private writes: Promise<void> = Promise.resolve();

  constructor(private readonly deps: DraftSessionDeps) {}

  get path(): string {
    return this.shownPath;
  }

  /**
   * Shows the note of `filePath` unless it is the one already shown or being loaded. Compared
   * with the latest request, not the shown note, so a quick switch back to the shown file
   * still overtakes a load in flight.
   */
  request(filePath: string): Promise<void> {
    if (!filePath || filePath === this.requestedPath) return Promise.resolve();
    return this.load(filePath);
  }

  private async load(filePath: string): Promise<void> {
    if (!this.deps.projectDir()) return;
    this.requestedPath = filePath;
    if (this.editor && this.shownPath && (this.timer !== null || this.unsaved)) {
      this.cancelTimer();
      await this.save();
    }
    let text = '';
    let readable = true;
    try {
      const read = await this.deps.api.readDraftNote(this.deps.projectDir() ?? '', filePath);
      if (read.status === 'ok') text = read.data ?? '';
      else {
        readable = false;
        console.warn('[Draft] read failed:', read.error);
      }
    } catch (e) {
      readable = false;
      console.warn('[Draft] read failed:', e);
    }
    if (this.requestedPath !== filePath) return;
    // Typing while the note was read still belongs to the previous note.
    if (this.timer !== null || this.unsaved) {
      this.cancelTimer();
      void this.save();
    }
    this.editor?.destroy();
    this.editor = this.deps.makeEditor(text);
    this.shownPath = filePath;
    this.unsaved = false;
    this.unreadable = !readable;
  }

  /** Every change of the editor's text. */
  edited(): void {
    this.generation++;
    this.unsaved = true;
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save();
    }, SAVE_DELAY_MS);
  }

  /** Writes the shown note now; resolves when that text (or a later one) is written or has failed. */
  save(): Promise<void> {
    const projectDir = this.deps.projectDir();
    if (!this.editor || !projectDir || !this.shownPath) return this.writes;
    if (this.unreadable) {
      console.warn('[Draft] save failed:', `the note of ${this.shownPath} could not be read, so it is not replaced`);
      return this.writes;
    }
    const job = { projectDir, path: this.shownPath, text: this.editor.text(), generation: this.generation };
    const flushPending = this.waiting !== null;
    this.waiting = job;
    if (!flushPending) this.writes = this.writes.then(() => this.flush());
    return this.writes;
  }

  /** The panel goes away: unsaved text is written (the write finishes afterwards). */
  close(): Promise<void> {
    const pending = this.timer !== null || this.unsaved;
    this.cancelTimer();
    const written = pending ? this.save() : this.writes;
    this.editor?.destroy();
    this.editor = null;
    this.requestedPath = '';
    return written;
  }

  private async flush(): Promise<void> {
    const job = this.waiting;
    this.waiting = null;
    if (!job) return;
    let failure: unknown = null;
    try {
      const result = await this.deps.api.writeDraftNote(job.projectDir, job.path, job.text);
      if (result.status === 'error') failure = result.error;
    } catch (e) {
      failure = e ?? 'unknown failure';
    }
    // A failed write keeps the mark, so the next tab switch or close tries again.
    if (failure !== null) console.warn('[Draft] save failed:', failure);
    else if (job.path === this.shownPath && job.generation === this.generation) this.unsaved = false;
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
