// The pure rules of the welcome screen's recent list: how many rows show, how a home
// folder is shortened, and where a dragged row lands.
import type { RecentProject } from '../bindings';

export const WELCOME_ROWS = 7;

/** "/home/ann/Books" and "/Users/ann/Books" as "~/Books"; every other path unchanged. */
export function shortenHomePath(path: string): string {
  for (const prefix of ['/Users/', '/home/']) {
    if (!path.startsWith(prefix)) continue;
    const afterUser = path.indexOf('/', prefix.length);
    return afterUser < 0 ? '~' : '~' + path.slice(afterUser);
  }
  return path;
}

/**
 * The list with the dragged entry taken out and put at the target's former index, or
 * null when nothing moves: the same row, a path no longer listed, or a move across the
 * pinned boundary.
 */
export function dropReorder(list: readonly RecentProject[], dragged: string, target: string): RecentProject[] | null {
  if (dragged === target) return null;
  const from = list.findIndex((p) => p.path === dragged);
  const to = list.findIndex((p) => p.path === target);
  if (from < 0 || to < 0) return null;
  if (list[from].pinned !== list[to].pinned) return null;
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}
