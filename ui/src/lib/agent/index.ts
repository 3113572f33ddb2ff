// Public face of the agent feature: the session store, the bridge wrappers and the
// agent's settings record. The panel itself is loaded lazily by the app's view table.
export { aiAgentSessions, requestNewAgentSession } from './store';
export {
  buildClaudeUserLine,
  detectClaudeCli,
  killClaudeCli,
  listenClaudeStream,
  parseClaudeStreamLine,
  sendClaudeLine,
  spawnClaudeCli,
  type ClaudeParsedEvent,
  type ClaudeSpawnOptions,
  type ClaudeStreamEvent,
} from './protocol';
export { loadAgentSettings, AGENT_SETTINGS_KEY, type AgentSettings } from './agentSettings';
export { extractChangeSets, type ChangeSet } from './changeSets';
