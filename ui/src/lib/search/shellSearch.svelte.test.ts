// The window's way into the search panel: the key flips the shell's flag, the shell loads
// and shows the panel while it is set, and the panel's close clears it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

vi.mock('../ipc', () => ({
  invoke: vi.fn(async (cmd: string) => (cmd === 'get_recent_projects' || cmd === 'search_in_project' ? [] : null)),
  holdUntilListened: () => {},
  listen: vi.fn(async () => () => {}),
  currentWindowLabel: () => 'main',
  createWindow: vi.fn(async () => {}),
  openDialog: vi.fn(async () => null),
  appWindow: {
    setTitle: vi.fn(async () => {}),
    startDragging: vi.fn(async () => {}),
    destroy: vi.fn(async () => {}),
    onCloseRequested: vi.fn(async () => () => {}),
  },
}));

import App from '../../App.svelte';
import { projectSearch } from './projectSearch.svelte';

let app: ReturnType<typeof mount> | null = null;
let target: HTMLElement;

async function waitFor<T>(probe: () => T | null | undefined, ms = 3000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    flushSync();
    const v = probe();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 20));
  }
}

const panel = () => target.querySelector<HTMLElement>('[data-testid="project-search"]');

function press(init: KeyboardEventInit): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  window.dispatchEvent(e);
  flushSync();
  return e;
}

beforeEach(async () => {
  localStorage.clear();
  projectSearch.open = false;
  vi.spyOn(console, 'table').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  target = document.createElement('div');
  document.body.append(target);
  app = mount(App, { target });
  await waitFor(() => target.querySelector('[data-testid="welcome-screen"]'));
});
afterEach(() => {
  if (app) unmount(app);
  app = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('project search in the window', () => {
  it('opens and closes with Ctrl+Shift+F or Cmd+Shift+F, never with Alt held', async () => {
    const withAlt = press({ key: 'F', ctrlKey: true, shiftKey: true, altKey: true });
    expect(withAlt.defaultPrevented).toBe(false);
    expect(projectSearch.open).toBe(false);

    const opened = press({ key: 'F', ctrlKey: true, shiftKey: true });
    expect(opened.defaultPrevented).toBe(true);
    await waitFor(panel);
    expect(document.activeElement?.getAttribute('data-testid')).toBe('project-search-input');

    press({ key: 'f', metaKey: true, shiftKey: true });
    expect(projectSearch.open).toBe(false);
    expect(panel()).toBeNull();
  });

  it('closes through the panel, and opens again with an empty query', async () => {
    press({ key: 'F', ctrlKey: true, shiftKey: true });
    const input = await waitFor(() => target.querySelector<HTMLInputElement>('[data-testid="project-search-input"]'));
    input.value = 'wolf';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    target.querySelector<HTMLElement>('[data-testid="project-search-close"]')!.click();
    flushSync();
    expect(projectSearch.open).toBe(false);
    expect(panel()).toBeNull();

    press({ key: 'F', ctrlKey: true, shiftKey: true });
    const again = await waitFor(() => target.querySelector<HTMLInputElement>('[data-testid="project-search-input"]'));
    expect(again.value).toBe('');
  });
});
