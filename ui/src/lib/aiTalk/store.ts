// The one chat session store of the window, made when the main module loads.
import { AiTalkSessions } from './sessions.svelte';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export const aiTalkSessions = new AiTalkSessions(storage());
