// The one session store of the window.
import { AgentSessions } from './agentSessions.svelte';
import { killClaudeCli } from './protocol';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export const aiAgentSessions = new AgentSessions(storage(), (sessionUuid) => {
  killClaudeCli(sessionUuid).catch(() => {});
});

// "New agent session" asked for by a window command. The panel makes the session only after
// it has loaded the project's sessions, which replace the list and would drop one made earlier.
export const NEW_AGENT_SESSION_EVENT = 'quillory:ai-agent:new-session';
let newSessionPending = false;

export function requestNewAgentSession(): void {
  newSessionPending = true;
  window.dispatchEvent(new CustomEvent(NEW_AGENT_SESSION_EVENT));
}

/** True once per request. */
export function takeNewAgentSessionRequest(): boolean {
  const pending = newSessionPending;
  newSessionPending = false;
  return pending;
}
