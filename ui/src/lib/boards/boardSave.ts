// The save cycle shared by the canvas and kanban views: every change marks the tab dirty and
// hands it the new text at once (so the window's close guard saves what is shown), and the
// file is written 400 ms after the last change of a burst. A view that goes away, or turns to
// another tab, writes its waiting change straight away instead of dropping it.
import type { Result } from '../result';

export const SAVE_DELAY_MS = 400;

export interface BoardTabs {
  markDirty(tabId: string): void;
  updateContent(tabId: string, text: string): void;
  markSaved(tabId: string): void;
  /** The tab's file now (it follows renames), or null once the tab is closed: a closed tab's
   *  fate was settled by the close guard. */
  pathOf(tabId: string): string | null;
}

export interface BoardFiles {
  registerWriteIgnore(path: string): Promise<Result<null, string>>;
  writeFile(path: string, content: string): Promise<Result<null, string>>;
}

interface Pending {
  tabId: string;
  text: string;
}

export class BoardSave {
  private pending: Pending | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly tabs: BoardTabs,
    private readonly files: BoardFiles,
  ) {}

  /** Records a change of the board shown in tab `tabId`; `text` is its serialised form now. */
  change(tabId: string | null, text: string): void {
    if (tabId) this.tabs.markDirty(tabId);
    this.cancel();
    if (!tabId || !this.tabs.pathOf(tabId)) return;
    this.tabs.updateContent(tabId, text);
    this.pending = { tabId, text };
    this.timer = setTimeout(() => void this.flush(), SAVE_DELAY_MS);
  }

  /** Writes the waiting change now, if any, to its tab's current file; drops it when the tab is closed. */
  flush(): Promise<void> {
    const job = this.pending;
    this.cancel();
    const path = job ? this.tabs.pathOf(job.tabId) : null;
    if (!job || !path) return Promise.resolve();
    return this.write(job, path);
  }

  get waiting(): boolean {
    return this.pending !== null;
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  private async write(job: Pending, path: string): Promise<void> {
    try {
      await this.files.registerWriteIgnore(path);
      const written = await this.files.writeFile(path, job.text);
      if (written.status !== 'ok') return;
    } catch {
      return;
    }
    // A later change has already handed the tab newer text; it stays dirty for that one.
    if (this.pending && this.pending.tabId === job.tabId) return;
    this.tabs.updateContent(job.tabId, job.text);
    this.tabs.markSaved(job.tabId);
  }
}
