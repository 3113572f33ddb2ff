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
