// The agent's settings form in a real DOM over a real local storage: the detection row in
// its three states, and every field written whole to storage at each change.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import type { DetectedCli } from '../bindings';
import { i18n } from '../i18n';
import { AGENT_SETTINGS_KEY, loadAgentSettings } from './agentSettings';
import AgentSettingsForm from './AgentSettingsForm.svelte';
import { AgentSettingsStore } from './agentSettingsStore.svelte';

let component: ReturnType<typeof mount> | null = null;
let target: HTMLElement;
let store: AgentSettingsStore;

async function open(detect: () => Promise<DetectedCli | null>, compact = false): Promise<void> {
  store = new AgentSettingsStore(localStorage);
  target = document.createElement('div');
  document.body.append(target);
  component = mount(AgentSettingsForm, { target, props: { store, detect, compact } });
  flushSync();
  await tick();
  flushSync();
}

const q = <T extends HTMLElement = HTMLElement>(id: string) => target.querySelector<T>(`[data-testid="${id}"]`);
const stored = () => JSON.parse(localStorage.getItem(AGENT_SETTINGS_KEY)!);
const statusText = () => q('agent-cli-status')!.textContent!.replace(/\s+/g, ' ').trim();

beforeEach(() => {
  i18n.locale = 'en';
  localStorage.clear();
});
afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
});

describe('agent settings form', () => {
  it.each([
    ['found with a version', { path: '/opt/bin/claude', version: '1.0.3 (Claude Code)' }, 'found', 'Found /opt/bin/claude (1.0.3 (Claude Code))'],
    ['found without a version', { path: '/opt/bin/claude', version: null }, 'found', 'Found /opt/bin/claude'],
    ['not found', null, 'missing', 'Claude Code CLI not found on $PATH . Install it from docs.anthropic.com and reload, or set an absolute path below.'],
  ])('shows the program %s', async (_name, cli, state, text) => {
    await open(async () => cli);
    await tick();
    expect(q('agent-cli-status')!.dataset.state).toBe(state);
    expect(statusText()).toBe(text);
  });

  it('says it is detecting until the answer comes, and a failed detection is not found', async () => {
    let fail!: (e: Error) => void;
    await open(() => new Promise((_ok, no) => (fail = no)));
    expect(statusText()).toBe('Detecting claude CLI…');
    fail(new Error('no shell'));
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
    expect(q('agent-cli-status')!.dataset.state).toBe('missing');
  });

  it('writes each field at each change, keeping keys it does not know', async () => {
    localStorage.setItem(AGENT_SETTINGS_KEY, JSON.stringify({ model: 'opus', futureKey: 7 }));
    await open(async () => null);
    expect(q<HTMLInputElement>('agent-model')!.value).toBe('opus');
    expect(q<HTMLSelectElement>('agent-permission-mode')!.value).toBe('acceptEdits');
    expect(q<HTMLInputElement>('agent-attach-root')!.checked).toBe(true);
    expect([...q<HTMLSelectElement>('agent-permission-mode')!.options].map((o) => [o.value, o.textContent])).toEqual([
      ['default', 'default — confirm each tool'],
      ['acceptEdits', 'acceptEdits (recommended)'],
      ['bypassPermissions', 'bypassPermissions ⚠'],
      ['plan', 'plan — read-only'],
    ]);

    const input = (id: string, value: string) => {
      const el = q<HTMLInputElement>(id)!;
      el.value = value;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      flushSync();
    };
    input('agent-cli-path', '/usr/local/bin/claude');
    expect(stored().cliPath).toBe('/usr/local/bin/claude');
    input('agent-model', '');
    input('agent-system-prompt', 'Answer in French.');
    const mode = q<HTMLSelectElement>('agent-permission-mode')!;
    mode.value = 'default';
    mode.dispatchEvent(new Event('change', { bubbles: true }));
    q('agent-attach-root')!.click();
    flushSync();

    expect(stored()).toEqual({
      cliPath: '/usr/local/bin/claude',
      model: '',
      permissionMode: 'default',
      systemPrompt: 'Answer in French.',
      attachProjectRoot: false,
      futureKey: 7,
    });
    // What the panel reads at its next start.
    expect(loadAgentSettings()).toMatchObject({ permissionMode: 'default', cliPath: '/usr/local/bin/claude' });
  });

  it.each([
    [false, 4],
    [true, 2],
  ])('compact %s gives the system prompt %i rows', async (compact, rows) => {
    await open(async () => null, compact);
    expect(q<HTMLTextAreaElement>('agent-system-prompt')!.rows).toBe(rows);
    expect(q('agent-attach-root')!.getAttribute('aria-label')).toBe('Attach current project root via');
  });
});
