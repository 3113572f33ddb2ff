// The update flow with the shell stubbed: what a check shows, the questions before a
// download, the store through the download's events, skipping, and a failed restart.
import { beforeEach, describe, expect, it, vi } from 'vitest';

type Listener = (e: { event: string; payload: unknown }) => void;
const shell = vi.hoisted(() => ({
  calls: [] as unknown[][],
  answers: [] as boolean[],
  check: null as (() => Promise<unknown>) | null,
  download: null as ((emit: (payload: unknown) => void) => Promise<unknown>) | null,
  listeners: new Map<string, Listener>(),
  relaunch: null as (() => Promise<void>) | null,
}));
vi.mock('../ipc', async (original) => ({
  ...(await original<typeof import('../ipc')>()),
  invoke: vi.fn(async (cmd: string) => {
    shell.calls.push(['invoke', cmd]);
    if (cmd === 'plugin:updater|check') return shell.check!();
    if (cmd === 'plugin:updater|download_and_install') {
      const emit = (payload: unknown) => shell.listeners.get('quillory://updater-download')?.({ event: '', payload });
      return shell.download!(emit);
    }
    throw new Error(`unexpected ${cmd}`);
  }),
  listen: vi.fn(async (event: string, handler: Listener) => {
    shell.listeners.set(event, handler);
    return () => shell.listeners.delete(event);
  }),
  message: vi.fn(async (text: string, o: { title: string }) => void shell.calls.push(['message', o.title, text])),
  ask: vi.fn(async (text: string, o: { title: string }) => {
    shell.calls.push(['ask', o.title]);
    return shell.answers.shift() ?? false;
  }),
  relaunch: vi.fn(async () => shell.relaunch!()),
}));

import { i18n } from '../i18n';
import {
  checkForUpdates,
  deferRestart,
  dismissPendingVersion,
  forgetPendingUpdate,
  restartForUpdate,
  SKIPPED_VERSION_KEY,
  startUpdateFlow,
} from './updater';
import { formatBytes, updaterStore } from './updaterStore.svelte';

const found = (version: string) => async () => ({ version, body: 'Faster saves.', date: null, currentVersion: '0.2.10' });
const asks = () => shell.calls.filter((c) => c[0] === 'ask').map((c) => c[1]);

beforeEach(async () => {
  await i18n.setLocale('en');
  shell.calls = [];
  shell.answers = [];
  shell.listeners.clear();
  shell.check = found('0.3.0');
  shell.download = async () => null;
  localStorage.clear();
  updaterStore.reset();
  forgetPendingUpdate();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('checking', () => {
  it('a quiet check shows the banner unless the version was skipped; an asked check offers it anyway', async () => {
    localStorage.setItem(SKIPPED_VERSION_KEY, '0.3.0');
    await checkForUpdates(true);
    expect(updaterStore.phase).toBe('idle');
    expect(asks()).toEqual([]);

    await checkForUpdates(false);
    expect(updaterStore.phase).toBe('available');
    expect(asks()).toEqual(['Update Available', 'Skip This Version?']);

    updaterStore.reset();
    shell.check = found('0.4.0');
    await checkForUpdates(true);
    expect(updaterStore.phase).toBe('available');
    expect(updaterStore.version).toBe('0.4.0');
    expect(updaterStore.notes).toBe('Faster saves.');
  });

  it.each([
    [true, []],
    [false, [['message', 'No Updates', 'You are already on the latest version.']]],
  ])('nothing new (silent %s) resets the store', async (silent, messages) => {
    updaterStore.setAvailable('0.3.0', null);
    shell.check = async () => null;
    await checkForUpdates(silent);
    expect(updaterStore.phase).toBe('idle');
    expect(shell.calls.filter((c) => c[0] === 'message')).toEqual(messages);
  });

  it.each([
    [true, []],
    [false, [['message', 'Update Check Failed', 'Could not check for updates. Please check your network connection.']]],
  ])('a failed check (silent %s) logs and leaves the store', async (silent, messages) => {
    updaterStore.setAvailable('0.2.99', null);
    shell.check = async () => Promise.reject(new Error('Command plugin:updater|check not found'));
    await checkForUpdates(silent);
    expect(console.error).toHaveBeenCalledWith('[updater] Check failed:', expect.any(Error));
    expect(updaterStore.phase).toBe('available');
    expect(shell.calls.filter((c) => c[0] === 'message')).toEqual(messages);
  });
});

describe('the questions', () => {
  it('Not Now then Remind Me Later keeps the banner; Skip This Version stores it and hides it', async () => {
    await checkForUpdates(true);
    shell.answers = [false, false];
    await startUpdateFlow();
    expect(updaterStore.phase).toBe('available');
    expect(localStorage.getItem(SKIPPED_VERSION_KEY)).toBeNull();

    shell.answers = [false, true];
    await startUpdateFlow();
    expect(updaterStore.phase).toBe('idle');
    expect(localStorage.getItem(SKIPPED_VERSION_KEY)).toBe('0.3.0');
  });

  it("the banner's Install asks once more before downloading; a dismissed banner keeps the update", async () => {
    await checkForUpdates(true);
    dismissPendingVersion();
    expect(updaterStore.phase).toBe('idle');
    shell.answers = [true];
    await startUpdateFlow();
    expect(asks()).toEqual(['Update Available']);
    expect(shell.calls.filter((c) => c[0] === 'invoke').map((c) => c[1])).toEqual([
      'plugin:updater|check',
      'plugin:updater|download_and_install',
    ]);
    expect(updaterStore.phase).toBe('ready');
  });
});

describe('the download', () => {
  it('follows the events: counters, installing, ready', async () => {
    const seen: [string, number, number, number][] = [];
    shell.download = async (emit) => {
      emit({ event: 'Started', data: { contentLength: 2048 } });
      seen.push([updaterStore.phase, updaterStore.downloaded, updaterStore.total, updaterStore.percent]);
      emit({ event: 'Progress', data: { chunkLength: 1000 } });
      emit({ event: 'Progress', data: { chunkLength: 1048 } });
      seen.push([updaterStore.phase, updaterStore.downloaded, updaterStore.total, updaterStore.percent]);
      emit({ event: 'Finished' });
      seen.push([updaterStore.phase, updaterStore.downloaded, updaterStore.total, updaterStore.percent]);
      return null;
    };
    await checkForUpdates(true);
    shell.answers = [true];
    await startUpdateFlow();
    expect(seen).toEqual([
      ['downloading', 0, 2048, 0],
      ['downloading', 2048, 2048, 100],
      ['installing', 2048, 2048, 100],
    ]);
    expect(updaterStore.phase).toBe('ready');
    expect(shell.listeners.size).toBe(0);
  });

  it('without a length only the amount grows and the bar stays empty', async () => {
    let during = -1;
    shell.download = async (emit) => {
      emit({ event: 'Started', data: { contentLength: null } });
      emit({ event: 'Progress', data: { chunkLength: 5000 } });
      during = updaterStore.percent;
      return null;
    };
    await checkForUpdates(true);
    shell.answers = [true];
    await startUpdateFlow();
    expect([during, updaterStore.downloaded, updaterStore.total]).toEqual([0, 5000, 0]);
  });

  it('a refused build ends in the error phase with its text', async () => {
    shell.download = async () => Promise.reject('the signature does not match the downloaded file; the update was not installed');
    await checkForUpdates(true);
    shell.answers = [true];
    await startUpdateFlow();
    expect(updaterStore.phase).toBe('error');
    expect(updaterStore.error).toBe('the signature does not match the downloaded file; the update was not installed');
    expect(console.error).toHaveBeenCalledWith('[updater] Download/install failed:', expect.anything());
  });
});

describe('restarting', () => {
  it('a failed restart says so and keeps the ready modal; Restart Later closes it', async () => {
    updaterStore.setAvailable('0.3.0', null);
    updaterStore.setReady();
    shell.relaunch = async () => Promise.reject(new Error('Permission denied'));
    await restartForUpdate();
    expect(updaterStore.phase).toBe('ready');
    expect(shell.calls.at(-1)!.slice(0, 2)).toEqual(['message', 'Restart Failed']);
    expect(shell.calls.at(-1)![2]).toContain('Details: Permission denied');
    deferRestart();
    expect(updaterStore.phase).toBe('idle');
  });
});

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [150 * 1024 * 1024, '150 MB'],
    [5 * 1024 ** 4, '5120 GB'],
  ])('%d is %s', (n, text) => expect(formatBytes(n)).toBe(text));
});
