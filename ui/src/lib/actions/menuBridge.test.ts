// The menu bridge with stand-ins for the shell: what each refresh sends and when, and what
// a "menu-command" event does in this window.
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MenuLabels, RecentEntry } from '../bindings';
import { i18n } from '../i18n';
import type { ShellEvent } from '../ipc';
import { recentProjects } from '../projects';
import { CommandRegistry } from './commandRegistry.svelte';
import { handleMenuCommand, listenMenuCommands, menuLabels, recentEntries, startMenuRefresh } from './menuBridge.svelte';

const project = (i: number) => ({ name: `Book ${i}`, path: `/books/${i}`, last_opened: String(i), pinned: false, sort_order: null });
const books = (n: number) => Array.from({ length: n }, (_, i) => project(i + 1));

afterEach(async () => {
  await i18n.setLocale('en');
  recentProjects.replace([]);
  vi.restoreAllMocks();
});

describe('what a refresh sends', () => {
  it('the 43 labels in the order of the menu record, in English', () => {
    const labels = menuLabels();
    expect(Object.keys(labels)).toHaveLength(43);
    expect(Object.entries(labels).slice(0, 8)).toEqual([
      ['file_menu', 'File'],
      ['edit_menu', 'Edit'],
      ['view_menu', 'View'],
      ['window_menu', 'Window'],
      ['help_menu', 'Help'],
      ['about_quillory', 'About Quillory'],
      ['settings', 'Open Settings'],
      ['new_file', 'New File'],
    ]);
    expect(labels).toMatchObject({
      open_recent: 'Open Recent',
      no_recent: 'No Recent Projects',
      move_file: 'Move file to folder…',
      save_as_template: 'Save Current File as Template…',
      find_in_project: 'Search in Project',
      simplified_to_traditional: 'Convert to Traditional Chinese',
      toggle_draft: 'Toggle Draft Note',
      toggle_template: 'Toggle Templates Panel',
      check_for_updates: 'Check for Updates',
    });
    expect(Object.keys(labels).at(-1)).toBe('check_for_updates');
  });

  it('every label in Chinese once the language is Chinese', async () => {
    const english = menuLabels();
    await i18n.setLocale('zh-CN');
    const chinese = menuLabels();
    expect(Object.keys(chinese)).toEqual(Object.keys(english));
    for (const key of Object.keys(english) as (keyof MenuLabels)[]) {
      expect(chinese[key], key).not.toBe(english[key]);
      expect(chinese[key], key).not.toMatch(/^(menu|command)\./);
    }
    expect(chinese.file_menu).toBe('文件');
  });

  it.each([
    [0, 0],
    [3, 3],
    [10, 10],
    [12, 10],
  ])('%i recent projects send %i entries of name and path, in order', (n, sent) => {
    const entries = recentEntries(books(n));
    expect(entries).toHaveLength(sent);
    expect(entries.slice(0, 2)).toEqual(books(n).slice(0, 2).map(({ name, path }) => ({ name, path })));
  });
});

describe('the refresh effect', () => {
  it('sends at start and again when the language or the shown part of the recent list changes', async () => {
    const sent: [MenuLabels, RecentEntry[]][] = [];
    const refresh = vi.fn(async (labels: MenuLabels, recent: RecentEntry[]) => void sent.push([labels, recent]));
    const stop = startMenuRefresh(() => recentProjects.list, refresh);
    flushSync();
    expect(sent).toHaveLength(1);
    expect(sent[0][0].file_menu).toBe('File');
    expect(sent[0][1]).toEqual([]);

    recentProjects.replace(books(12));
    flushSync();
    expect(sent).toHaveLength(2);
    expect(sent[1][1].map((r) => r.path)).toEqual(books(10).map((b) => b.path));

    await i18n.setLocale('zh-CN');
    flushSync();
    expect(sent).toHaveLength(3);
    expect(sent[2][0].file_menu).toBe('文件');
    expect(sent[2][1]).toEqual(sent[1][1]);

    recentProjects.remove('/books/3');
    flushSync();
    expect(sent).toHaveLength(4);
    expect(sent[3][1].map((r) => r.path)).toContain('/books/11');

    stop();
    recentProjects.replace([]);
    flushSync();
    expect(sent).toHaveLength(4);
  });

  it('ignores a refresh that fails', async () => {
    const refresh = vi.fn(() => Promise.reject(new Error('no menu')));
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const stop = startMenuRefresh(() => [], refresh);
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(logged).not.toHaveBeenCalled();
    stop();
  });
});

describe('a menu click', () => {
  function registry() {
    let now = 1_000_000;
    const reg = new CommandRegistry(() => now);
    const toggled = vi.fn();
    reg.register({ id: 'toggle-sidebar', label: 'Toggle Sidebar', handler: toggled });
    return { reg, toggled, advance: (ms: number) => (now += ms) };
  }

  it.each([
    ['open-recent:/books/saga', ['/books/saga']],
    ['open-recent:C:\\Books\\Saga', ['C:\\Books\\Saga']],
    ['open-recent:__none__', []],
    ['open-recent:', []],
  ])('%j opens %j', (payload, opened) => {
    const onOpenRecent = vi.fn();
    const execute = vi.fn();
    handleMenuCommand(payload, { onOpenRecent, execute });
    expect(onOpenRecent.mock.calls.map((c) => c[0])).toEqual(opened);
    expect(execute).not.toHaveBeenCalled();
  });

  it('runs a command id once for two clicks within 50 ms, and an unknown id does nothing', () => {
    const { reg, toggled, advance } = registry();
    const actions = { onOpenRecent: vi.fn(), execute: reg.execute };
    handleMenuCommand('toggle-sidebar', actions);
    advance(30);
    handleMenuCommand('toggle-sidebar', actions);
    expect(toggled).toHaveBeenCalledTimes(1);
    advance(50);
    handleMenuCommand('toggle-sidebar', actions);
    expect(toggled).toHaveBeenCalledTimes(2);
    expect(() => handleMenuCommand('no-such-command', actions)).not.toThrow();
  });

  it('logs what a command or a strange payload throws', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const reg = new CommandRegistry();
    const failure = new Error('boom');
    reg.register({ id: 'explode', label: 'Explode', handler: () => { throw failure; } });
    handleMenuCommand('explode', { onOpenRecent: vi.fn(), execute: reg.execute });
    handleMenuCommand(42, { onOpenRecent: vi.fn(), execute: reg.execute });
    expect(logged.mock.calls.map((c) => c[0])).toEqual(['[menu-events] handler failed:', '[menu-events] handler failed:']);
    expect(logged.mock.calls[0][1]).toBe(failure);
  });
});

describe('the menu-command listener', () => {
  type Handler = (e: ShellEvent<unknown>) => void;

  it('listens for "menu-command" and can be removed once registered', async () => {
    const handlers: Handler[] = [];
    const unlisten = vi.fn();
    let finish!: (remove: () => void) => void;
    const listen = vi.fn((event: string, handler: Handler) => {
      expect(event).toBe('menu-command');
      handlers.push(handler);
      return new Promise<() => void>((r) => (finish = r));
    });
    const execute = vi.fn();
    const remove = listenMenuCommands({ onOpenRecent: vi.fn(), execute }, listen);
    // Before the registration has finished, removing does nothing.
    remove();
    finish(unlisten);
    await Promise.resolve();
    handlers[0]({ event: 'menu-command', payload: 'open-settings' });
    expect(execute).toHaveBeenCalledWith('open-settings');
    remove();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it('logs a registration that is refused or that throws at once', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    listenMenuCommands({ onOpenRecent: vi.fn() }, () => Promise.reject('no events'));
    await new Promise((r) => setTimeout(r, 0));
    listenMenuCommands({ onOpenRecent: vi.fn() }, () => {
      throw new Error('no shell');
    });
    expect(logged.mock.calls.map((c) => c[0])).toEqual([
      '[menu-events] failed to register menu-command listener:',
      '[menu-events] menu listener setup failed:',
    ]);
  });
});
