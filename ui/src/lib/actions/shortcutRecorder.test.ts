import { describe, expect, it, vi } from 'vitest';
import { ShortcutRecorder } from './shortcutRecorder.svelte';

function key(init: KeyboardEventInit): KeyboardEvent {
  return new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init });
}

describe('the shortcut recorder', () => {
  it('is idle at first and leaves every key alone', () => {
    const set = vi.fn();
    const recorder = new ShortcutRecorder({ set });
    const e = key({ key: 'Escape' });
    expect(recorder.takeKey(e)).toBe(false);
    expect(e.defaultPrevented).toBe(false);
    expect(set).not.toHaveBeenCalled();
  });

  it('records one combination for the command it started with, then goes idle', () => {
    const set = vi.fn();
    const recorder = new ShortcutRecorder({ set });
    recorder.start('toggle-outline');
    recorder.start('toggle-sidebar');
    expect(recorder.recordingId).toBe('toggle-sidebar');

    // Modifiers pressed on the way keep it recording.
    for (const init of [{ key: 'Control', ctrlKey: true }, { key: 'Alt', ctrlKey: true, altKey: true }]) {
      const e = key(init);
      expect(recorder.takeKey(e)).toBe(true);
      expect(e.defaultPrevented).toBe(true);
      expect(recorder.recordingId).toBe('toggle-sidebar');
    }
    const e = key({ key: 'j', code: 'KeyJ', ctrlKey: true, altKey: true });
    const stopped = vi.spyOn(e, 'stopPropagation');
    expect(recorder.takeKey(e)).toBe(true);
    expect(stopped).toHaveBeenCalled();
    expect(set.mock.calls).toEqual([['toggle-sidebar', 'Cmd+Alt+J']]);
    expect(recorder.recordingId).toBeNull();
  });

  it('accepts a combination that a fixed binding or another command already has', () => {
    const set = vi.fn();
    const recorder = new ShortcutRecorder({ set });
    recorder.start('close-tab');
    recorder.takeKey(key({ key: 's', code: 'KeyS', ctrlKey: true }));
    recorder.start('close-tab');
    recorder.takeKey(key({ key: 'b', code: 'KeyB', metaKey: true }));
    expect(set.mock.calls).toEqual([
      ['close-tab', 'Cmd+S'],
      ['close-tab', 'Cmd+B'],
    ]);
  });

  it('ends on Escape with nothing changed, taking the Escape with it', () => {
    const set = vi.fn();
    const recorder = new ShortcutRecorder({ set });
    recorder.start('toggle-zen');
    const e = key({ key: 'Escape' });
    expect(recorder.takeKey(e)).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    expect(recorder.recordingId).toBeNull();
    expect(set).not.toHaveBeenCalled();
  });
});
