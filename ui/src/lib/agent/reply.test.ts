import { describe, expect, it } from 'vitest';
import type { AgentTurn } from './agentSessions.svelte';
import { applyAgentEvent } from './reply';
import type { ClaudeParsedEvent } from './protocol';

const start: AgentTurn[] = [{ role: 'user', text: 'q', displayText: 'q', attachments: [] }];

function run(events: ClaudeParsedEvent[]) {
  let turns = start;
  let cost: number | undefined;
  let started = false;
  for (const e of events) {
    const u = applyAgentEvent(turns, e, 'sess');
    turns = u.turns;
    cost = u.cost ?? cost;
    started ||= u.started;
  }
  return { turns, cost, started };
}

describe('applyAgentEvent', () => {
  it('lets the full message replace its streamed pieces and keeps a later shorter one out', () => {
    const { turns } = run([
      { kind: 'text-delta', text: 'Hel' },
      { kind: 'text-delta', text: 'lo there' },
      { kind: 'assistant-block', blocks: [{ type: 'text', text: 'Hello there' }, { type: 'tool_use', name: 'Read', input: { p: 1 } }] },
      { kind: 'tool-result', content: 'ok' },
      { kind: 'assistant-block', blocks: [{ type: 'text', text: 'Done' }] },
      { kind: 'text-delta', text: '!' },
    ]);
    expect(turns.length).toBe(2);
    expect(turns[1]).toEqual({
      role: 'assistant',
      text: 'Hello there!',
      cards: [{ kind: 'tool', name: 'Read', input: { p: 1 } }, { kind: 'tool-result', content: 'ok' }],
    });
  });

  it('ends a reply with its cost, a longer final text and the change sets it holds', () => {
    const block = '```quillory-change-set\n{"files":[{"path":"a.md","status":"create","proposedText":"x"}]}\n```';
    const { turns, cost, started } = run([
      { kind: 'assistant-block', blocks: [] },
      { kind: 'result', text: 'See ' + block, cost: 0.5 },
    ]);
    const reply = turns[1] as Extract<AgentTurn, { role: 'assistant' }>;
    expect([reply.text, reply.cost, cost, started]).toEqual(['See ' + block, 0.5, 0.5, true]);
    expect(reply.cards.map((c) => c.kind)).toEqual(['apply-changes']);
    const short = run([{ kind: 'text-delta', text: 'long reply' }, { kind: 'result', text: 'x' }]);
    expect((short.turns[1] as { text: string }).text).toBe('long reply');
  });

  it('marks the session started on a system line without adding a turn', () => {
    const { turns, started } = run([{ kind: 'system', data: { type: 'system' } }]);
    expect([turns, started]).toEqual([start, true]);
  });
});
