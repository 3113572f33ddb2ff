// The page's side of the shell, against a fake message channel that reads and answers
// the way the shell does: JSON text, answered with {ok} or {err} envelopes.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { appWindow, confirm, holdUntilListened, invoke, listen, openDialog } from './ipc';

type Sent = { cmd: string; args: Record<string, unknown>; key: unknown };

let sent: Sent[];
let answer: (m: Sent) => unknown;

beforeEach(() => {
  sent = [];
  answer = () => ({ ok: null });
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      quillory: {
        postMessage: async (m: string) => {
          // What crosses the channel is JSON text, both ways.
          const wire: Sent = JSON.parse(m);
          sent.push(wire);
          return JSON.stringify(answer(wire));
        },
      },
    },
  };
  Object.defineProperty(window, '__QUILLORY_INVOKE_KEY__', { value: 'k-123', configurable: true });
});

afterEach(() => {
  delete (window as unknown as { webkit?: unknown }).webkit;
});

const emitFromCore = (event: string, payload: unknown) => window.__QUILLORY_EMIT__!({ event, payload });

describe('invoke', () => {
  it('sends the command, its arguments and the key, and resolves with the value', async () => {
    answer = () => ({ ok: { text: 'hello', encoding: 'UTF-8' } });
    await expect(invoke('read_file', { path: '/a.md' })).resolves.toEqual({ text: 'hello', encoding: 'UTF-8' });
    expect(sent).toEqual([{ cmd: 'read_file', args: { path: '/a.md' }, key: 'k-123' }]);
  });

  it('rejects with the plain error string, not an Error', async () => {
    answer = (m) => ({ err: `Command ${m.cmd} not found` });
    const error = await invoke('nope').catch((e: unknown) => e);
    expect(error).toBe('Command nope not found');
    expect(error).not.toBeInstanceOf(Error);
  });

  it('leaves out undefined values and sends byte arrays as numbers', async () => {
    await invoke('write_binary', {
      path: '/x.png',
      data: new Uint8Array([0, 7, 255]),
      encoding: undefined,
      nested: { keep: null, drop: undefined },
    });
    expect(sent[0].args).toEqual({ path: '/x.png', data: [0, 7, 255], nested: { keep: null } });
    expect(Object.keys(sent[0].args)).not.toContain('encoding');
    // No arguments: an empty object.
    await invoke('get_pending_open_files');
    expect(sent[1].args).toEqual({});
  });

  it('takes a large answer as its string or the bytes of its JSON text, before or after the envelope', async () => {
    const text = 'line "one"\n\u4E2D\u6587 \u{1F600}\u0000';
    const bytes = (json: string) => new TextEncoder().encode(json);
    const deliver = window.__QUILLORY_LARGE_REPLY__!;

    // A string answer comes as the string itself, here after its envelope.
    answer = () => ({ large: 7, failed: false });
    const afterEnvelope = invoke('read_file', { path: '/big.md' });
    await Promise.resolve();
    deliver(7, text);
    await expect(afterEnvelope).resolves.toBe(text);

    // Any other answer comes as the bytes of its JSON text, here before its envelope; its
    // keys keep the order the core wrote.
    deliver(8, bytes(`{"zeta":[${JSON.stringify(text)}],"alpha":1}`));
    answer = () => ({ large: 8, failed: false });
    const value = await invoke<Record<string, unknown>>('x');
    expect(value).toEqual({ zeta: [text], alpha: 1 });
    expect(Object.keys(value)).toEqual(['zeta', 'alpha']);

    // A failure rejects with its plain value.
    answer = () => ({ large: 9, failed: true });
    deliver(9, bytes(JSON.stringify('IO error: too large')));
    const error = await invoke('x').catch((e: unknown) => e);
    expect(error).toBe('IO error: too large');
  });

  it('resolves with falsy values as they are', async () => {
    for (const value of [false, 0, '', null]) {
      answer = () => ({ ok: value });
      await expect(invoke('x')).resolves.toBe(value);
    }
  });
});

describe('events', () => {
  it('delivers an emitted event to every listener of that name until it unlistens', async () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const offA = await listen<{ path: string }>('file-changed', (e) => a.push(e));
    const offB = await listen<{ path: string }>('file-changed', (e) => b.push(e.payload));
    expect(sent.map((m) => [m.cmd, m.args])).toEqual([
      ['plugin:event|listen', { event: 'file-changed' }],
      ['plugin:event|listen', { event: 'file-changed' }],
    ]);

    emitFromCore('file-changed', { path: '/a.md' });
    emitFromCore('directory-changed', { path: '/' });
    expect(a).toEqual([{ event: 'file-changed', payload: { path: '/a.md' } }]);
    expect(b).toEqual([{ path: '/a.md' }]);

    offA();
    offA(); // a second call is harmless
    emitFromCore('file-changed', { path: '/b.md' });
    expect(a).toHaveLength(1);
    expect(b).toHaveLength(2);
    expect(sent.filter((m) => m.cmd === 'plugin:event|unlisten')).toHaveLength(1);
    offB();
  });

  it('holds the events it is asked to hold until their first listener, in order and bounded', async () => {
    holdUntilListened('held-early');
    emitFromCore('held-early', 'first');
    emitFromCore('held-early', 'second');
    emitFromCore('not-held', 'lost');
    const got: unknown[] = [];
    const lost: unknown[] = [];
    const off = await listen('held-early', (e) => got.push(e.payload));
    const offLost = await listen('not-held', (e) => lost.push(e.payload));
    await Promise.resolve();
    expect(got).toEqual(['first', 'second']);
    expect(lost).toEqual([]);
    // Delivered once: a second listener does not get them again.
    const again: unknown[] = [];
    const off2 = await listen('held-early', (e) => again.push(e.payload));
    await Promise.resolve();
    expect(again).toEqual([]);
    off();
    off2();
    offLost();
    // With nobody listening, at most 16 wait; the oldest are the ones kept.
    for (let i = 0; i < 20; i++) emitFromCore('held-early', i);
    const late: unknown[] = [];
    const off3 = await listen('held-early', (e) => late.push(e.payload));
    await Promise.resolve();
    expect(late).toEqual([...Array(16).keys()]);
    off3();
  });

  it('keeps delivering when one listener throws', async () => {
    const got: unknown[] = [];
    const off1 = await listen('menu-command', () => {
      throw new Error('listener failed');
    });
    const off2 = await listen('menu-command', (e) => got.push(e.payload));
    const errors: unknown[] = [];
    const original = globalThis.reportError;
    globalThis.reportError = (e: unknown) => errors.push(e);
    try {
      emitFromCore('menu-command', 'save');
    } finally {
      globalThis.reportError = original;
    }
    expect(got).toEqual(['save']);
    expect(errors).toHaveLength(1);
    expect(String(errors[0])).toContain('listener failed');
    off1();
    off2();
  });
});

describe('shell services', () => {
  it('names the shell commands the capability allows', async () => {
    answer = (m) => ({ ok: m.cmd === 'plugin:dialog|message' ? true : m.cmd === 'plugin:dialog|open' ? '/p' : null });
    await appWindow.setTitle('Chapter 1 - Quillory');
    await expect(confirm('Discard changes?', { kind: 'warning' })).resolves.toBe(true);
    await expect(openDialog({ directory: true })).resolves.toBe('/p');
    await appWindow.destroy();
    expect(sent.map((m) => [m.cmd, m.args])).toEqual([
      ['plugin:window|set_title', { value: 'Chapter 1 - Quillory' }],
      ['plugin:dialog|message', { message: 'Discard changes?', kind: 'warning', buttons: 'OkCancel' }],
      ['plugin:dialog|open', { options: { directory: true } }],
      ['plugin:window|destroy', {}],
    ]);
  });

  it('hears the close request only while it listens', async () => {
    let asked = 0;
    const off = await appWindow.onCloseRequested(() => asked++);
    emitFromCore('quillory://close-requested', { label: 'main' });
    off();
    emitFromCore('quillory://close-requested', { label: 'main' });
    expect(asked).toBe(1);
  });
});
