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

// "New chat" asked for by a window command. The panel makes the session only after it has
// loaded the project's sessions, which replace the list and would drop one made earlier.
export const NEW_CHAT_EVENT = 'quillory:ai-talk:new-session';
let newChatPending = false;

export function requestNewChat(): void {
  newChatPending = true;
  window.dispatchEvent(new CustomEvent(NEW_CHAT_EVENT));
}

/** True once per request. */
export function takeNewChatRequest(): boolean {
  const pending = newChatPending;
  newChatPending = false;
  return pending;
}
