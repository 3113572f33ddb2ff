import { describe, expect, it, vi, beforeEach } from 'vitest';

import { wrapResult } from './result';

const invoke = vi.fn();
vi.mock('./ipc', () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

const { commands } = await import('./bindings');
const bindingsModule = await import('./bindings');

describe('wrapResult', () => {
  it.each([
    ['a value', 'text', { status: 'ok', data: 'text' }],
    ['null for a command that returns nothing', null, { status: 'ok', data: null }],
  ])('resolves with %s', async (_name, value, expected) => {
    await expect(wrapResult(Promise.resolve(value))).resolves.toEqual(expected);
  });

  it.each([
    ['an error text', 'File not found: /a.md'],
    ['a text with quotes and line breaks', 'TOML parse error: TOML parse error at line 1, column 2\n  |\n"x"'],
    ['a non-string value', { code: 1 }],
  ])('turns a rejection with %s into an error result', async (_name, value) => {
    await expect(wrapResult(Promise.reject(value))).resolves.toEqual({ status: 'error', error: value });
  });

  it('re-throws an Error, which means the channel broke', async () => {
    const broken = new TypeError('the Quillory shell is not available');
    await expect(wrapResult(Promise.reject(broken))).rejects.toBe(broken);
  });
});

describe('commands', () => {
  beforeEach(() => invoke.mockReset());

  it('sends the command name and camelCase keys in parameter order', async () => {
    invoke.mockResolvedValue(3);
    await expect(commands.ropeApplyEdit('f1', 0, 4, 'new')).resolves.toEqual({ status: 'ok', data: 3 });
    expect(invoke).toHaveBeenCalledWith('rope_apply_edit', { fileId: 'f1', fromChar: 0, toChar: 4, insert: 'new' });
  });

  it('calls a command without arguments with its name alone', async () => {
    invoke.mockResolvedValue([]);
    await commands.getRecentProjects();
    expect(invoke).toHaveBeenCalledWith('get_recent_projects');
  });

  it('wraps a failed command and passes a raw binding through', async () => {
    invoke.mockRejectedValue('File not found: /missing.md');
    await expect(commands.readFile('/missing.md')).resolves.toEqual({
      status: 'error',
      error: 'File not found: /missing.md',
    });
    await expect(commands.isPortableMode()).rejects.toBe('File not found: /missing.md');

    invoke.mockResolvedValue({ enabled: false, data_root: '/home/u/.quillory' });
    await expect(commands.isPortableMode()).resolves.toEqual({ enabled: false, data_root: '/home/u/.quillory' });
  });

  it('leaves missing optional parameters undefined', async () => {
    invoke.mockResolvedValue({ winner_label: null });
    // @ts-expect-error: a caller may pass fewer arguments; the absent keys stay undefined
    await commands.routeSingleFileOpenCmd(null, '/a.md');
    expect(invoke).toHaveBeenCalledWith('route_single_file_open_cmd', {
      sourceLabel: null,
      path: '/a.md',
      line: undefined,
      col: undefined,
      forceNew: undefined,
    });
  });

  it('has 124 bindings, 7 of them raw, and exports nothing else', async () => {
    const names = Object.keys(commands);
    expect(names).toHaveLength(124);
    expect(names[0]).toBe('readFile');
    expect(names[123]).toBe('testSyncConnection');
    expect(Object.keys(bindingsModule)).toEqual(['commands']);

    // A raw binding resolves with the value itself, a wrapped one with a result object.
    invoke.mockResolvedValue('value');
    const raw: string[] = [];
    for (const name of names) {
      const binding = (commands as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[name];
      if ((await binding()) === 'value') raw.push(name);
    }
    expect(raw).toEqual([
      'isPortableMode',
      'getPendingOpenFiles',
      'getPendingOpenProjects',
      'routeSingleFileOpenCmd',
      'logStartupPhase',
      'claudeCliDetect',
      'setWindowAppearance',
    ]);
  });
});
