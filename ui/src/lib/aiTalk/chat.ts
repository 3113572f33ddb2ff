// What a chat turn sends and what the chat's project files hold, as pure functions of the
// conversation: the request's messages, the user message of a send, the saved chat's name
// and text, the memory text and the compaction request.
import {
  applyContextBudget,
  CONTEXT_BUDGET,
  cleanUserText,
  commandInstruction,
  renderOutboundText,
  toContextItem,
  type AiAttachment,
  type SlashCommand,
} from '../persistence';
import type { AiTalkMessage } from './sessions.svelte';
import type { ChatMessage } from './stream';
import { EDIT_FORMAT_INSTRUCTION } from './suggestions';

export const CONTEXT_REQUEST = 'Use the attached context for this turn.';
export const COMPACT_PROMPT =
  'Compact this conversation into a concise memory summary for future writing context. Preserve names, decisions, unresolved questions, and user preferences.';
export const REWRITE_PROMPT = 'You rewrite text per the user instruction. Return ONLY the rewritten text — no preamble, no markdown fences, no commentary.';

export interface TurnInput {
  systemPrompt: string;
  includeCurrentFile: boolean;
  /** The active tab's text and path, when there is an active tab. */
  document: { path?: string; text: string } | null;
  attachments: readonly AiAttachment[];
  conversation: readonly AiTalkMessage[];
}

export function turnMessages(input: TurnInput): ChatMessage[] {
  const out: ChatMessage[] = [];
  const system = [input.systemPrompt.trim(), EDIT_FORMAT_INSTRUCTION].filter((s) => s !== '').join('\n\n');
  out.push({ role: 'system', content: system });
  if (input.includeCurrentFile && input.document && input.document.text.trim() !== '') {
    const name = input.document.path ? `"${input.document.path}"` : 'untitled';
    out.push({ role: 'user', content: `The user is currently editing ${name}. Document contents:\n\n${input.document.text}` });
  }
  if (input.attachments.length > 0) {
    const bundle = applyContextBudget(CONTEXT_REQUEST, input.attachments.map(toContextItem), CONTEXT_BUDGET);
    out.push({ role: 'user', content: renderOutboundText(bundle) });
  }
  for (const m of input.conversation) out.push({ role: m.role, content: m.content });
  return out;
}

/** The user message of a send, from the typed text and its parsed command. */
export function userMessageText(text: string, command: SlashCommand | null): string {
  const base = command && command.rest !== '' ? command.rest : text;
  const stripped = cleanUserText(base);
  const instruction = commandInstruction(command);
  if (instruction) return `${instruction}\n\nUser request: ${stripped || command?.rest || text}`;
  return stripped || text;
}

export function chatFileName(title: string, now: Date): string {
  let stem = title
    .replace(/[/\\:*?"<>|]/g, '_')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 60);
  if (stem === '') stem = 'chat';
  const stamp = now.toISOString().replace(/:/g, '-').replace(/\..*$/, '');
  return `${stem}-${stamp}.md`;
}

const HEADING: Record<AiTalkMessage['role'], string> = { user: '## You', system: '## Memory', assistant: '## Assistant' };

export function chatMarkdown(title: string, messages: readonly AiTalkMessage[], now: Date): string {
  const lines = [`# ${title}`, '', `_Exported from AI Talk · ${now.toISOString()}_`, ''];
  for (const m of messages) lines.push(HEADING[m.role], '', m.content, '');
  return lines.join('\n');
}

export function memoryText(messages: readonly AiTalkMessage[]): string {
  return messages.map((m) => `## ${m.role}\n\n${m.content}`).join('\n\n');
}

export function compactMessages(messages: readonly AiTalkMessage[]): ChatMessage[] {
  return [
    { role: 'system', content: COMPACT_PROMPT },
    { role: 'user', content: messages.map((m) => `${m.role.toUpperCase()}: ${m.content}`).join('\n\n') },
  ];
}

export function rewriteMessages(instruction: string, original: string): ChatMessage[] {
  return [
    { role: 'system', content: REWRITE_PROMPT },
    { role: 'user', content: `Instruction: ${instruction}\n\nText to rewrite:\n${original}` },
  ];
}

/** A session's conversation as one text, for the mention menu's session items. */
export function sessionTranscript(messages: readonly AiTalkMessage[]): string {
  return messages.map((m) => `${m.role.toUpperCase()}: ${m.content}`).join('\n\n');
}
