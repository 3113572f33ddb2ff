// The command palette in a real DOM over the window's registry: its listing and search
// order, the keys and clicks that choose, run and close, and the shortcut texts.
import { flushSync } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, unmountAll } from '../workspace/testSupport/mounting';
import { i18n } from '../i18n';
import { commandRegistry } from './commandRegistry.svelte';
import CommandPalette from './CommandPalette.svelte';

const ran: string[] = [];
const COMMANDS: [string, string, string | undefined][] = [
  ['new-window', 'command.newWindow', 'Cmd+Shift+N'],
  ['toggle-sidebar', 'command.toggleSidebar', 'Cmd+Shift+B'],
  ['toggle-zen', 'command.toggleZen', 'Cmd+Alt+Z'],
  ['command-palette', 'command.commandPalette', 'Cmd+Shift+P'],
  ['switch-project', 'command.switchProject', undefined],
  ['editor-bold', 'command.bold', 'Cmd+B'],
];

beforeAll(async () => {
  await i18n.setLocale('en');
  await i18n.loadTable('zh-CN');
  for (const [id, labelKey, shortcut] of COMMANDS) {
    commandRegistry.registerSpec({ id, labelKey, shortcut, handler: () => void ran.push(id) });
  }
});

let closed: number;
let root: HTMLElement;

function open(): void {
  closed = 0;
  root = render(CommandPalette, { onClose: () => closed++ });
}

const input = () => root.querySelector<HTMLInputElement>('[data-testid="palette-input"]')!;
const rows = () => [...root.querySelectorAll<HTMLButtonElement>('.palette-item')];
const primaries = () => rows().map((r) => r.querySelector('.palette-primary')!.textContent);
const selectedIndex = () => rows().findIndex((r) => r.classList.contains('selected'));

function type(text: string): void {
  input().value = text;
  input().dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

function key(k: string): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
  input().dispatchEvent(e);
  flushSync();
  return e;
}

beforeEach(() => {
  ran.length = 0;
  commandRegistry.lastExecuted.clear();
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
});

describe('the command palette', () => {
  it('opens with the input focused and every command in registration order, the first selected', () => {
    open();
    expect(document.activeElement).toBe(input());
    expect(input().placeholder).toBe('Type a command...');
    expect(primaries()).toEqual(['New Window', 'Toggle Sidebar', 'Toggle Zen Mode', 'Command Palette', 'Switch Project', 'Bold']);
    expect(rows().map((r) => r.dataset.testid)).toEqual([0, 1, 2, 3, 4, 5].map((i) => `palette-result-${i}`));
    expect(selectedIndex()).toBe(0);
  });

  it('shows each shortcut as this desktop writes it, and the Chinese name beside the English one', () => {
    open();
    const shortcuts = rows().map((r) => r.querySelector('.shortcut')?.textContent ?? null);
    expect(shortcuts).toEqual(['Ctrl+Shift+N', 'Ctrl+Shift+B', 'Ctrl+Alt+Z', 'Ctrl+Shift+P', null, 'Ctrl+B']);
    expect(rows()[1].querySelector('.palette-secondary')?.textContent).toBe(i18n.tIn('zh-CN', 'command.toggleSidebar'));
  });

  it('filters by either language in any case and puts the selection back on the first row', () => {
    open();
    key('ArrowDown');
    key('ArrowDown');
    expect(selectedIndex()).toBe(2);
    type('ZEN');
    expect(primaries()).toEqual(['Toggle Zen Mode']);
    expect(selectedIndex()).toBe(0);
    type('toggle');
    expect(primaries()).toEqual(['Toggle Sidebar', 'Toggle Zen Mode']);
    type(i18n.tIn('zh-CN', 'command.bold'));
    expect(primaries()).toEqual(['Bold']);
    type('   ');
    expect(rows()).toHaveLength(6);
  });

  it('keeps the arrow keys within the list', () => {
    open();
    expect(key('ArrowUp').defaultPrevented).toBe(true);
    expect(selectedIndex()).toBe(0);
    for (let i = 0; i < 8; i++) key('ArrowDown');
    expect(selectedIndex()).toBe(5);
    rows()[3].dispatchEvent(new MouseEvent('mouseenter'));
    flushSync();
    expect(selectedIndex()).toBe(3);
  });

  it('runs the selected command with Enter, directly rather than through the repeat guard, and closes', () => {
    open();
    key('ArrowDown');
    key('Enter');
    expect(ran).toEqual(['toggle-sidebar']);
    expect(closed).toBe(1);
    expect(commandRegistry.lastExecuted.has('toggle-sidebar')).toBe(false);
  });

  it('with no results leaves no row selected and Enter does nothing and stays open', () => {
    open();
    type('no such command');
    expect(rows()).toHaveLength(0);
    key('ArrowDown');
    key('Enter');
    expect(ran).toEqual([]);
    expect(closed).toBe(0);
  });

  it('runs a clicked command and closes; Escape and the backdrop close, the box itself does not', () => {
    open();
    rows()[4].click();
    expect(ran).toEqual(['switch-project']);
    expect(closed).toBe(1);
    root.querySelector<HTMLElement>('.palette-container')!.click();
    expect(closed).toBe(1);
    root.querySelector<HTMLElement>('[data-testid="command-palette"]')!.click();
    expect(closed).toBe(2);
    key('Escape');
    expect(closed).toBe(3);
  });

  it('follows commands registered while it is open', () => {
    open();
    commandRegistry.registerSpec({ id: 'late', label: 'Late Arrival', handler: vi.fn() });
    flushSync();
    expect(primaries().at(-1)).toBe('Late Arrival');
  });
});
