// The back-end event hub: one place per window that subscribes to the core's events,
// drops those addressed to another window, and hands each to the part of the front end
// that acts on it. It also drains the first launch's queues, routes files dropped from
// the system, relays the go-to-line request and re-lists the project tree every 15 s.
import type { CliOpenPayload } from '../bindings';
import { commands } from '../bindings';
import { currentWindowLabel, listen } from '../ipc';
import { projectStore } from '../projects';
import { onDirectoryChanged, onFileChanged, onFileRenamed } from '../workspace';
import {
  GOTO_LINE_EVENT,
  openDeliveredFile,
  listenFileOpenBids,
  handleCliOpen,
  openProjectInNewWindow,
  routeExternalOpen,
} from '../windows';

/** The shell's event for files dragged onto this window from the system. */
export const DRAG_DROP_EVENT = 'quillory://drag-drop';
const PERIODIC_REFRESH_MS = 15000;

export interface AppEventCallbacks {
  onConflict: (path: string) => void;
  onRecentProjectsUpdated: (projects: unknown) => void;
  onGotoLine: (line: number) => void;
  onOpenProjectInThisWindow: (dir: string) => Promise<unknown> | unknown;
}

interface OpenFileDeliver {
  path: string;
  line: number | null;
  col: number | null;
  target_label: string;
}

/** Every window hears events meant for one; only the named window acts on them. */
export function isForOtherWindow(targetLabel: unknown, ownLabel: string = currentWindowLabel()): boolean {
  return typeof targetLabel === 'string' && targetLabel !== '' && targetLabel !== ownLabel;
}

async function drainStartupQueues(open: AppEventCallbacks['onOpenProjectInThisWindow']): Promise<void> {
  const projects = await commands.getPendingOpenProjects();
  const files = await commands.getPendingOpenFiles();
  if (projects.length > 0) {
    await open(projects[0]);
    for (const dir of projects.slice(1)) openProjectInNewWindow(dir);
  }
  for (const file of files) await routeExternalOpen(file.path, file.line ?? null, file.col ?? null, false);
}

/** Installs the hub; the disposer removes every subscription made so far, the timer and the listener. */
export function listenAppEvents(callbacks: AppEventCallbacks): () => void {
  const label = currentWindowLabel();
  const removers: (() => void)[] = [];
  let disposed = false;
  const keep = (remove: () => void): void => {
    if (disposed) remove();
    else removers.push(remove);
  };
  const guarded =
    <T>(area: string, handler: (payload: T) => unknown) =>
    (e: { payload: T }) => {
      Promise.resolve()
        .then(() => handler(e.payload))
        .catch((err: unknown) => console.error(`[app-events] ${area} failed:`, err));
    };
  const subscribe = <T>(name: string, handler: (payload: T) => unknown, area = `event:${name}`): void => {
    const failed = (err: unknown) =>
      console.error(`[app-events] ${name === DRAG_DROP_EVENT ? 'drag-drop-listener' : `listen:${name}`} failed:`, err);
    try {
      listen<T>(name, guarded(area, handler)).then(keep, failed);
    } catch (err) {
      failed(err);
    }
  };

  void drainStartupQueues(callbacks.onOpenProjectInThisWindow).catch(() => {});

  subscribe<OpenFileDeliver>('open-file-deliver', async (p) => {
    if (!isForOtherWindow(p.target_label, label)) await openDeliveredFile(p.path, p.line);
  });
  try {
    listenFileOpenBids().then(keep, (err: unknown) =>
      console.error('[app-events] listen:file-open-bid-request failed:', err),
    );
  } catch (err) {
    console.error('[app-events] listen:file-open-bid-request failed:', err);
  }
  subscribe<CliOpenPayload>('cli-open', async (p) => {
    if (!isForOtherWindow(p.target_label, label)) await handleCliOpen(p);
  });
  subscribe<{ path: string }>('file-changed', (p) => onFileChanged(p.path, callbacks.onConflict));
  subscribe<{ path: string }>('directory-changed', (p) => onDirectoryChanged(p.path));

  const timer = setInterval(() => {
    if (projectStore.dirPath !== null) void projectStore.refreshLoadedFolders().catch(() => {});
  }, PERIODIC_REFRESH_MS);

  subscribe<{ old_path: string; new_path: string }>('file-renamed', (p) => onFileRenamed(p.old_path, p.new_path));
  subscribe<unknown>('recent-projects-updated', (p) => callbacks.onRecentProjectsUpdated(p));
  subscribe<{ type: string; paths: string[] }>(
    DRAG_DROP_EVENT,
    async (p) => {
      if (p.type !== 'drop') return;
      for (const path of p.paths) await routeExternalOpen(path, null, null, false);
    },
    'drag-drop',
  );

  const onGoto = (e: Event): void => {
    const line = (e as CustomEvent<{ line?: number } | null>).detail?.line;
    if (line) callbacks.onGotoLine(line);
  };
  window.addEventListener(GOTO_LINE_EVENT, onGoto);

  return () => {
    disposed = true;
    clearInterval(timer);
    window.removeEventListener(GOTO_LINE_EVENT, onGoto);
    for (const remove of removers.splice(0)) remove();
  };
}
