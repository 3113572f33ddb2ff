import { describe, expect, it } from 'vitest';
import { buildClaudeUserLine, parseClaudeStreamLine } from './protocol';

const j = (v: unknown) => JSON.stringify(v);

describe('parseClaudeStreamLine', () => {
  it.each([
    ['blank', '   '],
    ['not json', '{oops'],
    ['array', '[1]'],
    ['string', '"x"'],
    ['number', '3'],
    ['null', 'null'],
    ['unknown type', j({ type: 'rate_limit' })],
    ['message start', j({ type: 'stream_event', event: { type: 'message_start' } })],
    ['input json delta', j({ type: 'stream_event', event: { type: 'content_block_delta', delta: { type: 'input_json_delta', partial_json: '{' } } })],
    ['user text only', j({ type: 'user', message: { content: [{ type: 'text', text: 'hi' }] } })],
    ['user content not array', j({ type: 'user', message: { content: 'hi' } })],
  ])('gives nothing for %s', (_what, line) => {
    expect(parseClaudeStreamLine(line)).toBeNull();
  });

  it.each([
    [
      'text delta',
      { type: 'stream_event', event: { type: 'content_block_delta', delta: { type: 'text_delta', text: 'He' } } },
      { kind: 'text-delta', text: 'He' },
    ],
    [
      'assistant keeps text and tools, skips thinking',
      {
        type: 'assistant',
        message: {
          content: [
            { type: 'thinking', thinking: 'hmm' },
            { type: 'text', text: 'A' },
            { type: 'tool_use', name: 'Read', input: { file_path: '/x' } },
            { type: 'tool_use', input: {} },
            { type: 'tool_use', name: 'Bash' },
          ],
        },
      },
      {
        kind: 'assistant-block',
        blocks: [
          { type: 'text', text: 'A' },
          { type: 'tool_use', name: 'Read', input: { file_path: '/x' } },
          { type: 'tool_use', name: 'Bash' },
        ],
      },
    ],
    ['assistant without a list', { type: 'assistant', message: { content: 'x' } }, { kind: 'assistant-block', blocks: [] }],
    [
      'tool result with array content',
      { type: 'user', message: { content: [{ type: 'text', text: 'a' }, { type: 'tool_result', content: [{ type: 'text', text: 'r' }] }, { type: 'tool_result', content: 'second' }] } },
      { kind: 'tool-result', content: '[{"type":"text","text":"r"}]' },
    ],
    ['tool result text', { type: 'user', message: { content: [{ type: 'tool_result', content: 'ok' }] } }, { kind: 'tool-result', content: 'ok' }],
    ['result with cost', { type: 'result', result: 'done', total_cost_usd: 0.25 }, { kind: 'result', text: 'done', cost: 0.25 }],
    ['result odd fields', { type: 'result', result: 5, total_cost_usd: '1' }, { kind: 'result', text: '' }],
    ['system', { type: 'system', subtype: 'init' }, { kind: 'system', data: { type: 'system', subtype: 'init' } }],
  ])('%s', (_what, value, expected) => {
    expect(parseClaudeStreamLine(j(value))).toStrictEqual(expected);
  });
});

describe('buildClaudeUserLine', () => {
  it('writes one compact line in key order, escaping what would break it', () => {
    const line = buildClaudeUserLine('say "hi"\\\nnext');
    expect(line).not.toContain('\n');
    expect(line).toBe('{"type":"user","message":{"role":"user","content":[{"type":"text","text":"say \\"hi\\"\\\\\\nnext"}]}}');
    expect(JSON.parse(line).message.content[0].text).toBe('say "hi"\\\nnext');
  });
});
