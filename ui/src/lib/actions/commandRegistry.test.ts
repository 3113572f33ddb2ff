import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import { CommandRegistry, secondaryLabelOf } from './commandRegistry.svelte';

function clockAt(start = 1_000_000) {
  let now = start;
  return { now: () => now, advance: (ms: number) => (now += ms) };
}

describe('execute and its repeat guard', () => {
  it.each([
    [49, 1],
    [50, 2],
    [51, 2],
    [0, 1],
  ])('a second run of one id %i ms later runs %i time(s) in all', (gap, runs) => {
    const clock = clockAt();
    const reg = new CommandRegistry(clock.now);
    const handler = vi.fn();
    reg.register({ id: 'toggle-zen', label: 'Toggle Zen Mode', handler });
    reg.execute('toggle-zen');
    clock.advance(gap);
    reg.execute('toggle-zen');
    expect(handler).toHaveBeenCalledTimes(runs);
  });

  it('guards each id apart, and records the time of an id with no entry', () => {
    const clock = clockAt();
    const reg = new CommandRegistry(clock.now);
    const handler = vi.fn();
    reg.register({ id: 'editor-bold', label: 'Bold', handler });
    reg.execute('no-such-command');
    expect(reg.lastExecuted.has('no-such-command')).toBe(true);
    clock.advance(10);
    reg.execute('editor-bold');
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('lets a synchronous throw reach the caller and ignores a rejected handler', async () => {
    const reg = new CommandRegistry(clockAt().now);
    reg.register({ id: 'a', label: 'A', handler: () => { throw new Error('boom'); } });
    let pending: Promise<unknown> | undefined;
    reg.register({ id: 'b', label: 'B', handler: () => (pending = Promise.reject(new Error('later'))) });
    expect(() => reg.execute('a')).toThrow('boom');
    expect(() => reg.execute('b')).not.toThrow();
    await expect(pending).rejects.toThrow('later');
  });
});

describe('register', () => {
  it('keeps the first entry of an id with its label and handler', () => {
    const reg = new CommandRegistry();
    const first = vi.fn();
    const second = vi.fn();
    reg.register({ id: 'x', label: 'First', handler: first });
    reg.register({ id: 'x', label: 'Second', handler: second });
    expect(reg.commands.map((c) => c.label)).toEqual(['First']);
    reg.execute('x');
    expect(first).toHaveBeenCalled();
    expect(second).not.toHaveBeenCalled();
  });
});

describe('search', () => {
  const reg = new CommandRegistry();
  for (const [id, label, secondary] of [
    ['editor-bold', 'Bold', '粗体'],
    ['editor-italic', 'Italic', undefined],
    ['toggle-sidebar', 'Toggle Sidebar', '切换侧边栏'],
  ] as const) {
    reg.register({ id, label, secondaryLabel: secondary, handler: () => {} });
  }

  it.each([
    ['', ['editor-bold', 'editor-italic', 'toggle-sidebar']],
    ['   ', ['editor-bold', 'editor-italic', 'toggle-sidebar']],
    ['BOLD', ['editor-bold']],
    [' bold', []],
    ['toggle ', ['toggle-sidebar']],
    ['侧边', ['toggle-sidebar']],
    ['i', ['editor-italic', 'toggle-sidebar']],
  ])('%j finds %j in registration order', (query, ids) => {
    expect(reg.search(query).map((c) => c.id)).toEqual(ids);
  });
});

describe('registration from a label key', () => {
  afterEach(async () => {
    await i18n.setLocale('en');
  });

  it('shows the other language as the secondary label, none once both are the same', async () => {
    await i18n.setLocale('en');
    await i18n.loadTable('zh-CN');
    const reg = new CommandRegistry();
    reg.registerSpec({ id: 'open-settings', labelKey: 'settings.theme', handler: () => {} });
    const entry = reg.commands[0];
    const english = entry.label;
    const chinese = i18n.tIn('zh-CN', 'settings.theme');
    expect(chinese).not.toBe(english);
    expect(secondaryLabelOf(entry)).toBe(chinese);
    expect(reg.search(chinese).map((c) => c.id)).toEqual(['open-settings']);

    // The label keeps the start-up language; in zh-CN the other side is English, the label itself.
    await i18n.setLocale('zh-CN');
    expect(entry.label).toBe(english);
    expect(secondaryLabelOf(entry)).toBeUndefined();
  });

  it('falls back to the given label, then to the id, with no secondary label', () => {
    const reg = new CommandRegistry();
    reg.registerSpec({ id: 'plain', label: 'Plain', handler: () => {} });
    reg.registerSpec({ id: 'bare', handler: () => {} });
    expect(reg.commands.map((c) => [c.label, secondaryLabelOf(c)])).toEqual([
      ['Plain', undefined],
      ['bare', undefined],
    ]);
  });

  it('gives no secondary label when the other table lacks the key', async () => {
    await i18n.setLocale('en');
    const reg = new CommandRegistry();
    reg.registerSpec({ id: 'missing', labelKey: 'no.such.key', handler: () => {} });
    expect(reg.commands[0].label).toBe('no.such.key');
    expect(secondaryLabelOf(reg.commands[0])).toBeUndefined();
  });
});
