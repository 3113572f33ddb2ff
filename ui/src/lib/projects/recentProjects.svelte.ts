// The window's copy of the recent-projects list. It keeps the order the core sent and is
// never sorted here; the core's list stays the truth and replaces it on each refresh.
import { commands, type RecentProject } from '../bindings';

export type { RecentProject };

let list = $state<RecentProject[]>([]);
let switcherTrigger = $state(0);

export const projectSwitcher = {
  /** Each increase asks the switcher to open. */
  get trigger(): number {
    return switcherTrigger;
  },
  /** Asks the sidebar's switcher to open. */
  open(): void {
    switcherTrigger++;
  },
};

export const recentProjects = {
  get list(): RecentProject[] {
    return list;
  },
  /** The core's list; on a failure the list stays as it was and the error text is answered. */
  async refresh(): Promise<string | null> {
    const result = await commands.getRecentProjects();
    if (result.status === 'error') return result.error;
    list = result.data;
    return null;
  },
  /** From "recent-projects-updated". */
  replace(next: RecentProject[]): void {
    list = next;
  },
  /** A project just opened joins at the end until the next refresh; one already listed keeps its place. */
  appendIfMissing(path: string, name: string): void {
    if (list.some((p) => p.path === path)) return;
    const last_opened = String(Math.floor(Date.now() / 1000));
    list = [...list, { path, name, last_opened, pinned: false, sort_order: null }];
  },
  remove(path: string): void {
    list = list.filter((p) => p.path !== path);
  },
};
