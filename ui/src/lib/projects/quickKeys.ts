// Ctrl or Cmd with a digit 1 to 9 opens that entry of the window's recent list.
import type { RecentProject } from '../bindings';

export interface QuickKeyOutcome {
  /** The key is a quick key: no other shortcut runs for it. */
  handled: boolean;
  /** The folder to open; null when nothing opens (then the key keeps its default action). */
  path: string | null;
}

export function quickKeyTarget(
  e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>,
  list: readonly RecentProject[],
  openDir: string | null,
): QuickKeyOutcome {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || !/^[1-9]$/.test(e.key)) return { handled: false, path: null };
  const entry = list[Number(e.key) - 1];
  if (!entry || entry.path === openDir) return { handled: true, path: null };
  return { handled: true, path: entry.path };
}
