// The install flow behind "install-cli-shim": which question is asked, what is installed
// and what the user is told, with the core's two commands stubbed.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({
  calls: [] as [string, string, Record<string, unknown>][],
  answer: true,
  status: null as unknown,
  install: null as unknown,
}));
vi.mock('../ipc', async (original) => ({
  ...(await original<typeof import('../ipc')>()),
  message: vi.fn(async (text: string, o: Record<string, unknown>) => void shell.calls.push(['message', text, o])),
  ask: vi.fn(async (text: string, o: Record<string, unknown>) => {
    shell.calls.push(['ask', text, o]);
    return shell.answer;
  }),
}));
vi.mock('../bindings', async (original) => {
  const real = await original<typeof import('../bindings')>();
  return {
    ...real,
    commands: { ...real.commands, cliShimStatus: async () => shell.status, installCliShim: async () => shell.install },
  };
});

import { runInstallCliShim } from './cliShim';

const t = (key: string, params?: Record<string, string>) => `${key}${params ? JSON.stringify(params) : ''}`;
const PATH = '/home/ann/.local/bin/quillory';
const ok = (installed: boolean, up_to_date: boolean, install_path = PATH) => ({
  status: 'ok',
  data: { install_path, installed, up_to_date, source_path: '/opt/q/bundled-cli/quillory' },
});

beforeEach(() => {
  shell.calls = [];
  shell.answer = true;
  shell.install = ok(true, true);
});

describe('runInstallCliShim', () => {
  it.each([
    ['not installed', ok(false, false), 'cliShim.confirmInstall', 'cliShim.install'],
    ['installed but one byte off', ok(true, false), 'cliShim.confirmInstall', 'cliShim.install'],
    ['installed and current', ok(true, true), 'cliShim.alreadyInstalled', 'cliShim.reinstall'],
  ])('%s: asks %s with %s, installs and says where', async (_what, status, question, button) => {
    shell.status = status;
    await runInstallCliShim(t);
    expect(shell.calls).toEqual([
      [
        'ask',
        `${question}{"path":"${PATH}"}`,
        { title: 'cliShim.title', kind: 'info', okLabel: button, cancelLabel: 'cliShim.cancel' },
      ],
      ['message', `cliShim.installedUnix{"path":"${PATH}"}`, { title: 'cliShim.title', kind: 'info' }],
    ]);
  });

  it('Cancel installs nothing', async () => {
    shell.status = ok(false, false);
    shell.answer = false;
    shell.install = null;
    await runInstallCliShim(t);
    expect(shell.calls.map((c) => c[0])).toEqual(['ask']);
  });

  it.each([
    ['status', { status: 'error', error: 'File not found: /opt/q/bundled-cli/quillory' }, null, 'cliShim.statusFailed'],
    ['install', ok(false, false), { status: 'error', error: 'could not copy shim to /x: Is a directory (os error 21)' }, 'cliShim.installFailed'],
  ])('a failed %s is shown with its text as the detail', async (_step, status, install, key) => {
    shell.status = status;
    shell.install = install;
    await runInstallCliShim(t);
    const last = shell.calls.at(-1)!;
    const detail = ((install ?? status) as { error: string }).error;
    expect(last).toEqual(['message', `${key}${JSON.stringify({ detail })}`, { title: 'cliShim.title', kind: 'error' }]);
  });

  it('a path ending in .cmd gets the folder-on-PATH advice', async () => {
    shell.status = ok(false, false);
    shell.install = ok(true, true, 'C:\\Users\\ann\\AppData\\Local\\Quillory\\bin\\quillory.CMD');
    await runInstallCliShim(t);
    expect(shell.calls.at(-1)![1]).toBe(
      'cliShim.installedWindows' +
        JSON.stringify({ path: 'C:\\Users\\ann\\AppData\\Local\\Quillory\\bin\\quillory.CMD', dir: 'C:\\Users\\ann\\AppData\\Local\\Quillory\\bin' }),
    );
  });
});
