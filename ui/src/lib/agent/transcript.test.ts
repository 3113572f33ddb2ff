// The saved transcript's file name and body, and the notes a compacted session keeps.
import { describe, expect, it } from 'vitest';
import type { AgentSession, AgentTurn } from './agentSessions.svelte';
import { compactNotes, transcriptFileName, transcriptMarkdown } from './transcript';

const at = new Date('2025-03-04T05:06:07.890Z');

describe('transcriptFileName', () => {
  it.each([
    ['Chapter 1', 'Chapter 1-2025-03-04T05-06-07.md'],
    ['a/b\\c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j-2025-03-04T05-06-07.md'],
    ['  lots   of\n space ', 'lots of space-2025-03-04T05-06-07.md'],
    ['', 'agent-2025-03-04T05-06-07.md'],
    ['x'.repeat(70), `${'x'.repeat(60)}-2025-03-04T05-06-07.md`],
  ])('%j', (title, name) => {
    expect(transcriptFileName(title, at)).toBe(name);
  });
});

describe('compactNotes', () => {
  it('keeps the last 12 turns, naming cards when a reply has no text', () => {
    const turns: AgentTurn[] = Array.from({ length: 13 }, (_, i) =>
      i % 2 === 0 ? { role: 'user', text: `out ${i}`, displayText: i === 12 ? '' : `typed ${i}`, attachments: [] } : { role: 'assistant', text: '', cards: [{ kind: 'tool', name: 'Read' }, { kind: 'tool-result', content: 'x' }] },
    );
    const lines = compactNotes(turns).split('\n');
    expect(lines.slice(0, 2)).toEqual(['Session compacted. Preserve these working notes for future turns:', '']);
    expect(lines).toHaveLength(14);
    expect(lines[2]).toBe('CLAUDE: tool, tool-result');
    expect(lines[13]).toBe('USER: out 12');
  });
});

describe('transcriptMarkdown', () => {
  it('writes each turn with its cards and cost', () => {
    const session = {
      title: 'Night',
      turns: [
        { role: 'user', text: 'outbound', displayText: 'Fix it', attachments: [] },
        {
          role: 'assistant',
          text: 'Done.',
          cost: 0.01234,
          cards: [
            { kind: 'tool', name: 'Edit', input: { path: 'a.md' } },
            { kind: 'tool-result', content: 'r'.repeat(4001) },
            { kind: 'apply-changes', changeSet: { id: 'c', sourceSessionId: 's', createdAt: '', summary: 'Brighter', files: [] } },
          ],
        },
      ],
    } as unknown as AgentSession;
    expect(transcriptMarkdown(session, at)).toBe(
      [
        '# Night', '', '_Exported from AI Agent · 2025-03-04T05:06:07.890Z_', '',
        '## You', '', 'Fix it', '',
        '## Claude', '', 'Done.', '',
        '> 🔧 **Edit**', '', '```', '{\n  "path": "a.md"\n}', '```', '',
        '> ↳ tool result', '', '```', `${'r'.repeat(4000)}\n…`, '```', '',
        '> Apply Changes', '', 'Brighter', '',
        '_Cost: $0.0123_', '',
      ].join('\n'),
    );
  });
});
