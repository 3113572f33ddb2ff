import { describe, expect, it } from 'vitest';
import { aiStreamEvents, buildChatRequest, errorLine, parseChatDelta, type AiStreamEvent } from './stream';

describe('the chat request', () => {
  it('posts to the base without trailing slashes, with the bearer key and the body keys in order', () => {
    const req = buildChatRequest('http://127.0.0.1:9/v1//', 'K', 'm', 0.2, [{ role: 'user', content: 'hi' }]);
    expect(req.url).toBe('http://127.0.0.1:9/v1/chat/completions');
    expect(req.headers).toEqual([
      ['Content-Type', 'application/json'],
      ['Authorization', 'Bearer K'],
    ]);
    expect(req.body).toBe('{"model":"m","messages":[{"role":"user","content":"hi"}],"temperature":0.2,"stream":true}');
    expect(req.sse).toBe(true);
  });

  it.each([
    ['{"choices":[{"delta":{"content":"Hel"}}]}', 'Hel'],
    ['{"choices":[{"delta":{"content":""}}]}', ''],
    ['{"choices":[{"delta":{"role":"assistant"}}]}', null],
    ['{"choices":[]}', null],
    ['[DONE]', null],
    ['', null],
    ['null', null],
  ])('the delta of %j', (data, text) => {
    expect(parseChatDelta(data)).toBe(text);
  });

  it.each([
    ['cancelled', null, '⚠️ cancelled'],
    ['Unauthorized', 401, '⚠️ Unauthorized (HTTP 401)'],
    ['x', 0, '⚠️ x'],
  ])('the error line of %j %j', (message, status, line) => {
    expect(errorLine(message, status)).toBe(line);
  });
});

describe('aiStreamEvents', () => {
  it('yields queued events in order, ends after done and lets go of the channel', async () => {
    let handler: ((e: { payload: AiStreamEvent }) => void) | null = null;
    let channel = '';
    let released = false;
    const subscribe = async (event: string, h: (e: { payload: AiStreamEvent }) => void) => {
      channel = event;
      handler = h;
      return () => void (released = true);
    };
    const seen: AiStreamEvent[] = [];
    const run = (async () => {
      for await (const e of aiStreamEvents('s1', subscribe)) seen.push(e);
    })();
    await Promise.resolve();
    await Promise.resolve();
    handler!({ payload: { kind: 'chunk', data: 'a' } });
    handler!({ payload: { kind: 'chunk', data: 'b' } });
    handler!({ payload: { kind: 'done' } });
    handler!({ payload: { kind: 'chunk', data: 'late' } });
    await run;
    expect(channel).toBe('ai-stream://s1');
    expect(seen).toEqual([{ kind: 'chunk', data: 'a' }, { kind: 'chunk', data: 'b' }, { kind: 'done' }]);
    expect(released).toBe(true);
  });
});
