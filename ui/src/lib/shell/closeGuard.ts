// The window's close guard: a close request passes only when no unsaved tab would be lost,
// or after the user has answered the unsaved-changes question with "discard" or with a
// "save" that succeeded.
import type { SaveAnswer, WorkspaceView } from './workspace.svelte';

export interface CloseGuardDeps {
  view: () => WorkspaceView;
  ask: (fileNames: string, saveLabel: string) => Promise<SaveAnswer>;
  saveLabel: () => string;
  /** Lets the window go. */
  destroy: () => Promise<unknown>;
}

export type CloseOutcome = 'closed' | 'kept' | 'busy';

export interface CloseGuard {
  readonly confirmed: boolean;
  handleCloseRequest(): Promise<CloseOutcome>;
}

export function createCloseGuard(deps: CloseGuardDeps): CloseGuard {
  let confirmed = false;
  let asking = false;

  const close = async (): Promise<CloseOutcome> => {
    await deps.destroy();
    return 'closed';
  };

  const decide = async (): Promise<CloseOutcome> => {
    const view = deps.view();
    if (view.isClosingTab) return 'busy';
    if (confirmed) return close();
    const dirty = view.dirtyTabs;
    if (dirty.length === 0) return close();
    // A second request while the question is on screen would only queue the same question.
    if (asking) return 'busy';
    asking = true;
    try {
      const answer = await deps.ask(dirty.map((tab) => tab.fileName).join(', '), deps.saveLabel());
      if (answer === 'cancel') return 'kept';
      if (answer === 'save' && !(await view.saveAllDirty())) return 'kept';
      if (answer !== 'save' && answer !== 'discard') return 'kept';
      confirmed = true;
    } finally {
      asking = false;
    }
    return close();
  };

  return {
    get confirmed() {
      return confirmed;
    },
    async handleCloseRequest() {
      try {
        return await decide();
      } catch (e) {
        console.error('[lifecycle] close-request handling failed:', e);
        return 'kept';
      }
    },
  };
}

/** Routes the window's close requests through the guard; the answer removes it again. */
export async function installCloseGuard(
  guard: CloseGuard,
  onCloseRequested: (handler: () => void) => Promise<() => void>,
): Promise<() => void> {
  let registration: Promise<() => void>;
  try {
    registration = onCloseRequested(() => void guard.handleCloseRequest());
  } catch (e) {
    console.error('[lifecycle] close handler setup failed:', e);
    return () => {};
  }
  try {
    return await registration;
  } catch (e) {
    console.error('[lifecycle] failed to register close handler:', e);
    return () => {};
  }
}
