// Folds the agent's parsed output into the session's last assistant turn.
import type { AgentCard, AgentTurn, AssistantTurn } from './agentSessions.svelte';
import { extractChangeSets } from './changeSets';
import type { ClaudeParsedEvent } from './protocol';

export interface ReplyUpdate {
  turns: AgentTurn[];
  cost?: number;     // to add to the session's total
  started: boolean;  // the agent's conversation now exists and must be resumed
  finished: boolean; // the reply ended: the sessions are worth saving
}

export function applyAgentEvent(turns: AgentTurn[], event: ClaudeParsedEvent, sessionId: string): ReplyUpdate {
  const last = turns[turns.length - 1];
  const reply: AssistantTurn =
    last && last.role === 'assistant' ? { ...last, cards: [...last.cards] } : { role: 'assistant', text: '', cards: [] };
  const base = last && last.role === 'assistant' ? turns.slice(0, -1) : turns;
  const out: ReplyUpdate = { turns: [], started: false, finished: false };
  switch (event.kind) {
    case 'text-delta':
      reply.text += event.text;
      break;
    case 'assistant-block': {
      // A message's full text supersedes its streamed pieces; a shorter text belongs to a
      // later message and leaves what was gathered alone.
      let running = reply.text;
      let replaced = false;
      for (const block of event.blocks) {
        if (block.type === 'text') {
          if (block.text.length >= running.length) {
            running = block.text;
            replaced = true;
          }
        } else {
          const card: AgentCard = { kind: 'tool', name: block.name };
          if ('input' in block) card.input = block.input;
          reply.cards.push(card);
        }
      }
      if (replaced) reply.text = running;
      break;
    }
    case 'tool-result':
      reply.cards.push({ kind: 'tool-result', content: event.content });
      break;
    case 'result': {
      const text = event.text.length > reply.text.length ? event.text : reply.text;
      for (const changeSet of extractChangeSets(text, sessionId)) reply.cards.push({ kind: 'apply-changes', changeSet });
      reply.text = text;
      if (event.cost !== undefined) reply.cost = event.cost;
      out.cost = event.cost;
      out.started = true;
      out.finished = true;
      break;
    }
    case 'system':
      out.started = true;
      return { ...out, turns };
  }
  out.turns = [...base, reply];
  return out;
}
