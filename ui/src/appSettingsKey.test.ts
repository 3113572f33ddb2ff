// Ctrl+, opens and closes the settings dialog until the command table takes the key over.
import { describe, expect, it } from 'vitest';
import { commandRegistry } from './lib/actions';
import { uiStore } from './lib/shell';
import { toggleSettingsOnKey } from './appSettingsKey';

const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { cancelable: true, ...init });

describe('the settings key', () => {
  it.each<[string, KeyboardEventInit, boolean]>([
    ['Ctrl+,', { key: ',', ctrlKey: true }, true],
    ['Cmd+,', { key: ',', metaKey: true }, true],
    ['a bare comma', { key: ',' }, false],
    ['Ctrl+Shift+,', { key: ',', ctrlKey: true, shiftKey: true }, false],
    ['Ctrl+.', { key: '.', ctrlKey: true }, false],
  ])('%s toggles the dialog: %s', (_what, init, toggles) => {
    uiStore.settingsOpen = false;
    const e = key(init);
    expect(toggleSettingsOnKey(e)).toBe(toggles);
    expect([uiStore.settingsOpen, e.defaultPrevented]).toEqual([toggles, toggles]);
  });

  it('leaves the key to the registered command', () => {
    uiStore.settingsOpen = false;
    commandRegistry.register({ id: 'open-settings', label: 'Open Settings', handler: uiStore.toggleSettings });
    expect(toggleSettingsOnKey(key({ key: ',', ctrlKey: true }))).toBe(false);
    expect(uiStore.settingsOpen).toBe(false);
  });
});
