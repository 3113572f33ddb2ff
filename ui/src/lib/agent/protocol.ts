// The front end's side of the agent's line protocol: wrappers of the four agent commands
// and of a session's event channel, the line that carries one user message, and the
// parser of one line of the agent's standard output.
import { commands, type DetectedCli } from '../bindings';
import { invoke, listen } from '../ipc';

// The payload of a session's channel, as the core sends it.
export type ClaudeStreamEvent =
  | { kind: 'stdout-line'; data: string }
  | { kind: 'stderr-line'; data: string }
  | { kind: 'exit'; code: number | null }
  | { kind: 'error'; message: string };

export interface ClaudeSpawnOptions {
  sessionUuid: string;
  cwd?: string | null;
  cliPath?: string | null;
  systemPrompt?: string | null;
  model?: string | null;
  permissionMode?: string | null;
  addDirs?: string[];
  resume?: boolean;
}

export type ClaudeBlock =
  | { type: 'text'; text: string }
  | { type: 'tool_use'; name: string; input?: unknown };

export type ClaudeParsedEvent =
  | { kind: 'text-delta'; text: string }
  | { kind: 'assistant-block'; blocks: ClaudeBlock[] }
  | { kind: 'tool-result'; content: string }
  | { kind: 'result'; text: string; cost?: number }
  | { kind: 'system'; data: Record<string, unknown> };

const orNull = (v: string | null | undefined) => (v ? v : null);

export function detectClaudeCli(): Promise<DetectedCli | null> {
  return invoke<DetectedCli | null>('claude_cli_detect');
}

export async function spawnClaudeCli(options: ClaudeSpawnOptions): Promise<void> {
  const res = await commands.claudeCliSpawn({
    cli_path: orNull(options.cliPath),
    cwd: orNull(options.cwd),
    system_prompt: orNull(options.systemPrompt),
    add_dirs: options.addDirs ?? [],
    permission_mode: orNull(options.permissionMode),
    model: orNull(options.model),
    session_uuid: options.sessionUuid,
    resume: options.resume ?? false,
    extra_args: [],
  });
  if (res.status === 'error') throw new Error(res.error);
}

export async function sendClaudeLine(sessionId: string, line: string): Promise<void> {
  const res = await commands.claudeCliSend(sessionId, line);
  if (res.status === 'error') throw new Error(res.error);
}

export async function killClaudeCli(sessionId: string): Promise<void> {
  const res = await commands.claudeCliKill(sessionId);
  if (res.status === 'error') throw new Error(res.error);
}

export function listenClaudeStream(
  sessionId: string,
  handler: (event: ClaudeStreamEvent) => void,
): Promise<() => void> {
  return listen<ClaudeStreamEvent>(`claude-stream://${sessionId}`, (e) => handler(e.payload));
}

export function buildClaudeUserLine(text: string): string {
  return JSON.stringify({ type: 'user', message: { role: 'user', content: [{ type: 'text', text }] } });
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function parseClaudeStreamLine(line: string): ClaudeParsedEvent | null {
  if (line.trim() === '') return null;
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return null;
  }
  if (!isObject(value)) return null;
  const message = isObject(value.message) ? value.message : {};
  switch (value.type) {
    case 'stream_event': {
      const event = isObject(value.event) ? value.event : {};
      const delta = isObject(event.delta) ? event.delta : {};
      if (event.type === 'content_block_delta' && delta.type === 'text_delta' && typeof delta.text === 'string')
        return { kind: 'text-delta', text: delta.text };
      return null;
    }
    case 'assistant': {
      const content = Array.isArray(message.content) ? message.content : [];
      const blocks: ClaudeBlock[] = [];
      for (const el of content) {
        if (!isObject(el)) continue;
        if (el.type === 'text' && typeof el.text === 'string') blocks.push({ type: 'text', text: el.text });
        else if (el.type === 'tool_use' && typeof el.name === 'string')
          blocks.push('input' in el ? { type: 'tool_use', name: el.name, input: el.input } : { type: 'tool_use', name: el.name });
      }
      return { kind: 'assistant-block', blocks };
    }
    case 'user': {
      const content = Array.isArray(message.content) ? message.content : [];
      const found = content.find((el) => isObject(el) && el.type === 'tool_result') as
        | Record<string, unknown>
        | undefined;
      if (!found) return null;
      const c = found.content;
      return { kind: 'tool-result', content: typeof c === 'string' ? c : (JSON.stringify(c) ?? '') };
    }
    case 'result': {
      const event: ClaudeParsedEvent = { kind: 'result', text: typeof value.result === 'string' ? value.result : '' };
      if (typeof value.total_cost_usd === 'number') event.cost = value.total_cost_usd;
      return event;
    }
    case 'system':
      return { kind: 'system', data: value };
    default:
      return null;
  }
}
