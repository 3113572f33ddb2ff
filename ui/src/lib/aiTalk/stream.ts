// The chat's side of the streaming bridge: starting and cancelling a stream, reading its
// events in order, the chat-completion request and the text of one streamed chunk.
import { commands, type AiFetchRequest } from '../bindings';
import { listen } from '../ipc';

export type AiStreamEvent =
  | { kind: 'chunk'; data: string }
  | { kind: 'done' }
  | { kind: 'error'; message: string; status: number | null };

export async function startAiStream(req: AiFetchRequest): Promise<string> {
  const r = await commands.aiFetchStreamStart(req);
  if (r.status === 'error') throw new Error(r.error);
  return r.data;
}

export async function cancelAiStream(streamId: string): Promise<void> {
  const r = await commands.aiFetchStreamCancel(streamId);
  if (r.status === 'error') throw new Error(r.error);
}

type Listen = (event: string, handler: (e: { payload: AiStreamEvent }) => void) => Promise<() => void>;

/** The stream's events in arrival order, ending after "done" or "error". */
export async function* aiStreamEvents(streamId: string, subscribe: Listen = listen): AsyncGenerator<AiStreamEvent> {
  const queue: AiStreamEvent[] = [];
  let wake: (() => void) | null = null;
  const off = await subscribe(`ai-stream://${streamId}`, (e) => {
    queue.push(e.payload);
    wake?.();
    wake = null;
  });
  try {
    for (;;) {
      while (queue.length === 0) await new Promise<void>((r) => (wake = r));
      const event = queue.shift()!;
      yield event;
      if (event.kind === 'done' || event.kind === 'error') return;
    }
  } finally {
    off();
  }
}

export type ChatMessage = { role: 'system' | 'user' | 'assistant'; content: string };

export function buildChatRequest(
  baseUrl: string,
  apiKey: string,
  model: string,
  temperature: number,
  messages: readonly ChatMessage[],
): AiFetchRequest {
  return {
    url: `${baseUrl.replace(/\/+$/, '')}/chat/completions`,
    headers: [
      ['Content-Type', 'application/json'],
      ['Authorization', `Bearer ${apiKey}`],
    ],
    body: JSON.stringify({ model, messages: messages.map((m) => ({ role: m.role, content: m.content })), temperature, stream: true }),
    sse: true,
  };
}

export function parseChatDelta(data: string): string | null {
  if (!data) return null;
  try {
    const v = JSON.parse(data) as { choices?: { delta?: { content?: unknown } }[] };
    const content = v?.choices?.[0]?.delta?.content;
    return typeof content === 'string' ? content : null;
  } catch {
    return null;
  }
}

/** The "⚠️" line an error leaves under the answer so far. */
export function errorLine(message: string, status?: number | null): string {
  return `⚠️ ${message}${status ? ` (HTTP ${status})` : ''}`;
}
