// Texts made from a session's turns: the working notes that replace a compacted session,
// and the Markdown transcript saved into the project with its file name.
import type { AgentSession, AgentTurn } from './agentSessions.svelte';

export function compactNotes(turns: readonly AgentTurn[]): string {
  const lines = turns.slice(-12).map((t) =>
    t.role === 'user'
      ? `USER: ${t.displayText || t.text}`
      : `CLAUDE: ${t.text || t.cards.map((c) => c.kind).join(', ')}`,
  );
  return ['Session compacted. Preserve these working notes for future turns:', '', ...lines].join('\n');
}

export function transcriptFileName(title: string, now: Date): string {
  const base = [...title.replace(/[/\\:*?"<>|]/g, '_').replace(/\s+/g, ' ').trim()].slice(0, 60).join('') || 'agent';
  const stamp = now.toISOString().replace(/\.\d+Z$/, '').replace(/Z$/, '').replace(/:/g, '-');
  return `${base}-${stamp}.md`;
}

const FENCE = '```';
const cut4000 = (s: string) => (s.length > 4000 ? `${s.slice(0, 4000)}\n…` : s);

export function transcriptMarkdown(session: AgentSession, now: Date): string {
  const out = [`# ${session.title}`, '', `_Exported from AI Agent · ${now.toISOString()}_`, ''];
  for (const turn of session.turns) {
    if (turn.role === 'user') {
      out.push('## You', '', turn.displayText || turn.text, '');
      continue;
    }
    out.push('## Claude', '');
    if (turn.text !== '') out.push(turn.text, '');
    for (const card of turn.cards) {
      if (card.kind === 'tool') {
        const input = typeof card.input === 'string' ? card.input : JSON.stringify(card.input, null, 2);
        out.push(`> 🔧 **${card.name}**`, '', FENCE, input ?? '', FENCE, '');
      } else if (card.kind === 'tool-result') {
        out.push('> ↳ tool result', '', FENCE, cut4000(card.content), FENCE, '');
      } else {
        out.push('> Apply Changes', '', card.changeSet.summary, '');
      }
    }
    if (turn.cost !== undefined) out.push(`_Cost: $${turn.cost.toFixed(4)}_`, '');
  }
  return out.join('\n');
}
