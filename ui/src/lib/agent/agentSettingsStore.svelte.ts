// The agent's settings as one reactive record for the forms: loaded once from local storage
// and written back whole at every change. The panel reads the stored record at each start.
import { AGENT_SETTINGS_KEY, loadAgentSettings, type AgentSettings } from './agentSettings';

export class AgentSettingsStore {
  value = $state<AgentSettings>(loadAgentSettings(nullStorage));

  constructor(private storage: Storage | null = globalThis.localStorage ?? null) {
    this.value = loadAgentSettings(storage ?? nullStorage);
  }

  update(patch: Partial<AgentSettings>): void {
    this.value = { ...this.value, ...patch };
    try {
      this.storage?.setItem(AGENT_SETTINGS_KEY, JSON.stringify(this.value));
    } catch {
      // A full storage keeps the values in memory.
    }
  }
}

const nullStorage = { getItem: () => null } as unknown as Storage;

let instance: AgentSettingsStore | null = null;
/** The window's one agent settings store, made on first use. */
export function agentSettings(): AgentSettingsStore {
  instance ??= new AgentSettingsStore();
  return instance;
}
