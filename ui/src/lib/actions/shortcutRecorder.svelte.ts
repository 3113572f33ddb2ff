// The settings dialog's shortcut recorder: idle, or recording a new key combination for one
// command. While recording it takes every key-down before anything else in the window sees
// it; there is no conflict check, the key handler's order decides between equal keys.
import { recordShortcut, shortcutStore, type ShortcutStore } from './shortcuts.svelte';

export class ShortcutRecorder {
  recordingId = $state<string | null>(null);
  readonly #store: Pick<ShortcutStore, 'set'>;

  constructor(store: Pick<ShortcutStore, 'set'> = shortcutStore) {
    this.#store = store;
  }

  /** Starts recording for `id`, dropping any recording in progress. */
  start = (id: string): void => {
    this.recordingId = id;
  };

  /** Takes a key-down while recording and answers true; answers false when idle. */
  takeKey = (e: KeyboardEvent): boolean => {
    const id = this.recordingId;
    if (id === null) return false;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') {
      this.recordingId = null;
      return true;
    }
    const keyString = recordShortcut(e);
    // A modifier alone keeps recording.
    if (keyString === null) return true;
    this.recordingId = null;
    this.#store.set(id, keyString);
    return true;
  };
}
