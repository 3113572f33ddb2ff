// Crash-recovery drafts: the unsaved text of a dirty tab kept as the draft note of its path
// with ".~recovery" appended, offered back when the file is opened again.
import { commands } from '../bindings';

export const RECOVERY_SUFFIX = '.~recovery';
export const RECOVERY_PERIOD_MS = 90000;

export function recoveryKey(filePath: string): string {
  return filePath + RECOVERY_SUFFIX;
}

/** Not awaited by the writer; an error answer is dropped, a failed call is logged. */
export async function writeRecoveryDraft(projectDir: string, filePath: string, text: string): Promise<void> {
  try {
    const result = await commands.writeDraftNote(projectDir, recoveryKey(filePath), text);
    if (result.status === 'error') console.debug('[Recovery] draft not written:', result.error);
  } catch (e) {
    console.warn('[Recovery] Failed to write draft:', e);
  }
}

export async function removeRecoveryDraft(projectDir: string, filePath: string): Promise<void> {
  try {
    await commands.deleteDraftNote(projectDir, recoveryKey(filePath));
  } catch {
    // A draft that stays is offered again and can be discarded then.
  }
}

/**
 * The draft to offer for a file just loaded, or null. A draft equal to the content is
 * removed; an empty one is left alone; `stillShown` ends the check without effect when the
 * pane moved on meanwhile.
 */
export async function findRecoveryDraft(
  projectDir: string,
  filePath: string,
  content: string,
  stillShown: () => boolean,
): Promise<string | null> {
  try {
    const has = await commands.hasDraftNote(projectDir, recoveryKey(filePath));
    if (has.status === 'error') console.debug('[Recovery] draft check failed:', has.error);
    if (has.status !== 'ok' || !has.data) return null;
    const read = await commands.readDraftNote(projectDir, recoveryKey(filePath));
    if (read.status !== 'ok' || !read.data) return null;
    if (!stillShown()) return null;
    if (read.data === content) {
      void removeRecoveryDraft(projectDir, filePath);
      return null;
    }
    return read.data;
  } catch {
    return null;
  }
}
