// Opening things from outside a window's own interface: files go through the core's
// auction, folders and unclaimed files get windows of their own, seeded with what to open.
import type { CliOpenPayload } from '../bindings';
import { commands } from '../bindings';
import { createWindow, currentWindowLabel } from '../ipc';
import { seededWindowLabel } from './labels';
import { seedPage, type WindowSeed } from './seed';

/** Not awaited: the new window opens on its own, and only a failure is reported here. */
export function spawnSeededWindow(seed: WindowSeed): void {
  const label = seededWindowLabel();
  try {
    createWindow(label, { url: seedPage(seed), title: 'Quillory', width: 1200, height: 800 }).catch((e: unknown) =>
      console.error('[cli-open] failed to spawn window:', e),
    );
  } catch (e) {
    console.error('[cli-open] failed to spawn window:', e);
  }
}

export function openProjectInNewWindow(dir: string): void {
  spawnSeededWindow({ project: dir });
}

export function openFileInNewWindow(path: string, line: number | null = null, col: number | null = null): void {
  spawnSeededWindow({ file: path, line, col });
}

/** Routes one file; a window of its own when no window takes it. A failed routing call rejects and opens nothing. */
export async function routeExternalOpen(
  path: string,
  line: number | null = null,
  col: number | null = null,
  forceNew = false,
): Promise<void> {
  const result = await commands.routeSingleFileOpenCmd(currentWindowLabel(), path, line, col, forceNew);
  if (result?.winner_label) return;
  openFileInNewWindow(path, line, col);
}

/** A second launch's command line, in the one window it names: folders first, then each file in turn. */
export async function handleCliOpen(payload: CliOpenPayload): Promise<void> {
  for (const folder of payload.folders) openProjectInNewWindow(folder);
  for (const file of payload.files) {
    await routeExternalOpen(file.path, file.line ?? null, file.col ?? null, payload.force_new_window);
  }
}
