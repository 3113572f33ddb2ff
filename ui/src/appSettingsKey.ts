// The settings key (Ctrl+,) while no command answers it: once the command table registers
// "open-settings", its shortcut runs the command and this steps aside, so one press never
// toggles the dialog twice.
import { commandRegistry } from './lib/actions';
import { uiStore } from './lib/shell';

/** Toggles the settings dialog for Ctrl+, (Cmd+, on a Mac); true when it did. */
export function toggleSettingsOnKey(e: KeyboardEvent): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || e.key !== ',') return false;
  if (commandRegistry.commands.some((c) => c.id === 'open-settings')) return false;
  e.preventDefault();
  uiStore.toggleSettings();
  return true;
}
