// The agent's settings, kept in this window's local storage: the program to run, the model,
// the permission mode of act mode, an extra system prompt, and whether the project folder
// is attached as an extra folder.
export interface AgentSettings {
  cliPath: string;
  model: string;
  permissionMode: string;
  systemPrompt: string;
  attachProjectRoot: boolean;
  [key: string]: unknown;
}

export const AGENT_SETTINGS_KEY = 'quillory:ai-agent:settings:v1';

export const DEFAULT_AGENT_SETTINGS: Readonly<AgentSettings> = Object.freeze({
  cliPath: '',
  model: '',
  permissionMode: 'acceptEdits',
  systemPrompt: '',
  attachProjectRoot: true,
});

export function loadAgentSettings(storage: Storage = localStorage): AgentSettings {
  try {
    const raw = storage.getItem(AGENT_SETTINGS_KEY);
    const parsed: unknown = raw === null ? {} : JSON.parse(raw);
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed))
      return { ...DEFAULT_AGENT_SETTINGS, ...(parsed as Record<string, unknown>) };
  } catch {
    // Unreadable settings fall back to the defaults.
  }
  return { ...DEFAULT_AGENT_SETTINGS };
}
