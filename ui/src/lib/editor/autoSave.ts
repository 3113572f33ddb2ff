// The auto-save tick of one pane: every dirty tab of the pane is written in place, the
// first open tab of its path standing for all. Failures are silent; the tab stays dirty.
import type { Tab } from '../workspace';

export interface AutoSaveDeps {
  paneTabs(): readonly Tab[];
  syncFromView(tabId: string): void;
  findByPath(path: string): Tab | undefined;
  /** Announces and writes; true on success. */
  write(path: string, content: string): Promise<boolean>;
  tryRenameAfterSave(path: string, content: string): Promise<string>;
  markSaved(tabId: string): void;
  /** The text the tab's live view holds now, or null without one. */
  liveText(tabId: string): string | null;
}

export async function autoSaveTick(deps: AutoSaveDeps): Promise<void> {
  for (const tab of [...deps.paneTabs()]) {
    if (!tab.isDirty) continue;
    deps.syncFromView(tab.id);
    const first = deps.findByPath(tab.filePath);
    if (!first || !first.isDirty) continue;
    const path = first.filePath;
    const content = first.content;
    try {
      if (!(await deps.write(path, content))) continue;
      await deps.tryRenameAfterSave(path, content);
      // Typing that arrived during the write is not on disk: that tab stays dirty.
      if ((deps.liveText(first.id) ?? content) === content) deps.markSaved(first.id);
    } catch {
      // The next tick tries again.
    }
  }
}

export function autoSavePeriodMs(minutes: number): number | null {
  return Number.isFinite(minutes) && minutes > 0 ? minutes * 60000 : null;
}
