import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { uiStore } from '../shell/uiStore.svelte';
import { addCustomTheme, loadCustomThemes } from '../themes/custom';
import ThemeSection from './ThemeSection.svelte';

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

// Answers the shell's channel the way the core would for the import's two calls.
function fakeShell(answers: Answers) {
  window.webkit = {
    messageHandlers: {
      quillory: {
        postMessage: async (m: string) => {
          const { cmd, args } = JSON.parse(m) as { cmd: string; args: Record<string, unknown> };
          if (!(cmd in answers)) return JSON.stringify({ err: `Command ${cmd} not found` });
          try {
            return JSON.stringify({ ok: answers[cmd](args) });
          } catch (e) {
            return JSON.stringify({ err: e });
          }
        },
      },
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

let component: ReturnType<typeof mount> | null = null;
function render() {
  component = mount(ThemeSection, { target: document.body });
  flushSync();
}
const cards = () => [...document.querySelectorAll<HTMLButtonElement>('[data-theme-id]')];
const deleteButtons = () => [...document.querySelectorAll<HTMLButtonElement>('button[title="Delete imported theme"]')];
const importButton = () => [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('Import Typora Theme (.css)'))!;

beforeEach(() => {
  localStorage.clear();
  uiStore.setTheme('system');
});
afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
  delete window.webkit;
});

describe('ThemeSection', () => {
  it('lists system, the built-ins and custom themes; only imported ones can be deleted', () => {
    addCustomTheme({ id: 'typora-1', name: 'Paper', dark: false, vars: { '--quillory-bg': '#f0e0c0' } });
    render();
    expect(cards().map((c) => c.dataset.themeId)).toEqual(['system', 'light', 'dark', 'sepia', 'nord', 'github', 'dracula', 'typora-1']);
    expect(cards()[0].textContent).toContain('System (Auto)');
    expect(cards()[2].textContent).toContain('Dark');
    expect(deleteButtons()).toHaveLength(1);
  });

  it('selects a theme on click and marks it', () => {
    render();
    cards()[4].click();
    flushSync();
    expect(uiStore.themeId).toBe('nord');
    expect(cards().map((c) => c.getAttribute('aria-pressed'))).toEqual(['false', 'false', 'false', 'false', 'true', 'false', 'false']);
  });

  it('deleting the current imported theme returns to system without selecting it', () => {
    addCustomTheme({ id: 'typora-1', name: 'Paper', dark: false, vars: {} });
    addCustomTheme({ id: 'typora-2', name: 'Ink', dark: true, vars: {} });
    uiStore.setTheme('typora-2');
    render();
    deleteButtons()[1].click();
    flushSync();
    expect(uiStore.themeId).toBe('system');
    expect(loadCustomThemes().map((t) => t.id)).toEqual(['typora-1']);
    expect(cards().map((c) => c.dataset.themeId)).not.toContain('typora-2');
    uiStore.setTheme('dark');
    deleteButtons()[0].click();
    flushSync();
    expect(uiStore.themeId).toBe('dark');
  });

  it('imports a chosen file, lists it and selects it', async () => {
    fakeShell({
      'plugin:dialog|open': (args) => {
        expect(args.options).toMatchObject({ filters: [{ name: 'CSS Theme', extensions: ['css'] }] });
        return '/home/me/Night.CSS';
      },
      read_file: (args) => {
        expect(args).toEqual({ path: '/home/me/Night.CSS' });
        return ':root { --bg-color: #101010; }';
      },
    });
    render();
    importButton().click();
    await settle();
    flushSync();
    const added = cards().at(-1)!;
    expect(added.textContent).toContain('Night');
    expect(uiStore.themeId).toBe(added.dataset.themeId);
    expect(uiStore.currentTheme.vars['--quillory-bg']).toBe('#101010');
  });

  it.each<[string, Answers]>([
    ['cancelled', { 'plugin:dialog|open': () => null }],
    ['unreadable', { 'plugin:dialog|open': () => '/x.css', read_file: () => { throw 'File not found: /x.css'; } }],
  ])('does nothing when the dialog is %s', async (_what, answers) => {
    fakeShell(answers);
    render();
    importButton().click();
    await settle();
    flushSync();
    expect(cards()).toHaveLength(7);
    expect(uiStore.themeId).toBe('system');
  });
});
