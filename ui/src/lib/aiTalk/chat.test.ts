import { describe, expect, it } from 'vitest';
import { toOutboundAttachment, parseSlashCommand } from '../persistence';
import { chatFileName, chatMarkdown, compactMessages, memoryText, turnMessages, userMessageText } from './chat';
import { EDIT_FORMAT_INSTRUCTION } from './suggestions';

describe('the messages of a chat turn', () => {
  const conversation = [
    { role: 'system' as const, content: 'Earlier summary' },
    { role: 'user' as const, content: 'Fix my typo', suggestionStatus: { 'edit-0': 'accepted' as const } },
  ];

  it('puts the system prompt, the open document, the context and the conversation in order', () => {
    const memory = toOutboundAttachment({ id: 'memory', kind: 'manual-note', label: 'Project memory', content: 'Ann is 12.' });
    const messages = turnMessages({
      systemPrompt: '  Be brief.  ',
      includeCurrentFile: true,
      document: { path: '/p/ch1.md', text: 'It was a drak night.' },
      attachments: [memory],
      conversation,
    });
    expect(messages).toEqual([
      { role: 'system', content: `Be brief.\n\n${EDIT_FORMAT_INSTRUCTION}` },
      { role: 'user', content: 'The user is currently editing "/p/ch1.md". Document contents:\n\nIt was a drak night.' },
      {
        role: 'user',
        content: '## Context 1: Project memory\nKind: manual-note\n\nAnn is 12.\n\n## User request\nUse the attached context for this turn.',
      },
      { role: 'system', content: 'Earlier summary' },
      { role: 'user', content: 'Fix my typo' },
    ]);
  });

  it.each([
    ['an empty prompt and no file setting', '', false, { text: 'doc' }],
    ['a blank document', 'P', true, { text: '  \n' }],
    ['no active tab', 'P', true, null],
  ])('leaves out what is not there: %s', (_name, systemPrompt, includeCurrentFile, document) => {
    const messages = turnMessages({ systemPrompt, includeCurrentFile, document, attachments: [], conversation });
    expect(messages.map((m) => m.role)).toEqual(['system', 'system', 'user']);
    expect(messages[0].content).toBe(systemPrompt ? `${systemPrompt}\n\n${EDIT_FORMAT_INSTRUCTION}` : EDIT_FORMAT_INSTRUCTION);
  });

  it('names an untitled document without quotes', () => {
    const [, doc] = turnMessages({ systemPrompt: '', includeCurrentFile: true, document: { text: 'x' }, attachments: [], conversation: [] });
    expect(doc.content).toBe('The user is currently editing untitled. Document contents:\n\nx');
  });
});

describe('the user message of a send', () => {
  it.each([
    ['/summarize the chapter', 'Summarize the attached material. Preserve names, chronology, causality, and unresolved questions.\n\nUser request: the chapter'],
    ['/summarize @current', 'Summarize the attached material. Preserve names, chronology, causality, and unresolved questions.\n\nUser request: @current'],
    ['tell me\nabout @outline $plot-doctor', 'tell me about'],
    ['@current', '@current'],
    ['/unknown x', '/unknown x'],
  ])('%j', (text, message) => {
    expect(userMessageText(text, parseSlashCommand(text))).toBe(message);
  });
});

describe('saved chats and memory', () => {
  const now = new Date('2026-03-04T05:06:07.891Z');

  it.each([
    ['Plot: act 1/2', 'Plot_ act 1_2-2026-03-04T05-06-07.md'],
    ['  a*b?c"d<e>f|g\\h  ', 'a_b_c_d_e_f_g_h-2026-03-04T05-06-07.md'],
    ['   ', 'chat-2026-03-04T05-06-07.md'],
    ['many   blanks\there', 'many blanks here-2026-03-04T05-06-07.md'],
    ['x'.repeat(70), `${'x'.repeat(60)}-2026-03-04T05-06-07.md`],
  ])('the file name of %j', (title, name) => {
    expect(chatFileName(title, now)).toBe(name);
  });

  it('writes the transcript with a heading per role', () => {
    const text = chatMarkdown('T', [{ role: 'system', content: 'S' }, { role: 'user', content: 'U' }, { role: 'assistant', content: 'A' }], now);
    expect(text).toBe('# T\n\n_Exported from AI Talk · 2026-03-04T05:06:07.891Z_\n\n## Memory\n\nS\n\n## You\n\nU\n\n## Assistant\n\nA\n');
  });

  it('writes memory as one section per message', () => {
    expect(memoryText([{ role: 'user', content: 'U' }, { role: 'assistant', content: 'A' }])).toBe('## user\n\nU\n\n## assistant\n\nA');
  });

  it('asks for a compaction with the whole conversation', () => {
    const [, user] = compactMessages([{ role: 'user', content: 'U' }, { role: 'assistant', content: 'A' }]);
    expect(user).toEqual({ role: 'user', content: 'USER: U\n\nASSISTANT: A' });
  });
});
