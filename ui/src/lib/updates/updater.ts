// The update flow of one window: checking (silently at start-up, or on request), the
// questions before a download, the download fed into `updaterStore`, and the restart.
// The shell's updater does the network, the signature check and the swap.
import { t } from '../i18n';
import { ask, invoke, listen, message, relaunch } from '../ipc';
import { updaterStore } from './updaterStore.svelte';

export const SKIPPED_VERSION_KEY = 'quillory-skipped-update-version';
const DOWNLOAD_EVENT = 'quillory://updater-download';

export interface FoundUpdate {
  version: string;
  body: string | null;
  date: string | null;
  currentVersion: string;
}

type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

let pendingUpdate: FoundUpdate | null = null;

function storedSkip(): string | null {
  try {
    return globalThis.localStorage?.getItem(SKIPPED_VERSION_KEY) ?? null;
  } catch {
    return null;
  }
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export async function checkForUpdates(silent = true): Promise<void> {
  let found: FoundUpdate | null;
  try {
    found = await invoke<FoundUpdate | null>('plugin:updater|check', { timeout: 10000 });
  } catch (e) {
    console.error('[updater] Check failed:', e);
    if (!silent) {
      await message(t('updater.checkFailedMessage'), { title: t('updater.checkFailed'), kind: 'error' });
    }
    return;
  }
  if (!found) {
    if (!silent) await message(t('updater.alreadyLatest'), { title: t('updater.noUpdates'), kind: 'info' });
    updaterStore.reset();
    return;
  }
  pendingUpdate = found;
  if (silent && storedSkip() === found.version) return;
  updaterStore.setAvailable(found.version, found.body ?? null);
  if (!silent) await confirmUpdate();
}

async function confirmUpdate(): Promise<void> {
  const update = pendingUpdate;
  if (!update) return;
  const accepted = await ask(t('updater.availableMessage', { version: update.version, notes: update.body ?? '' }), {
    title: t('updater.available'),
    kind: 'info',
    okLabel: t('updater.updateNow'),
    cancelLabel: t('updater.notNow'),
  });
  if (!accepted) {
    const skip = await ask(t('updater.skipMessage', { version: update.version }), {
      title: t('updater.skipTitle'),
      kind: 'info',
      okLabel: t('updater.skipVersion'),
      cancelLabel: t('updater.remindLater'),
    });
    if (skip) skipPendingVersion();
    return;
  }
  await downloadAndInstall();
}

async function downloadAndInstall(): Promise<void> {
  updaterStore.startDownload(0);
  const stop = await listen<DownloadEvent>(DOWNLOAD_EVENT, ({ payload }) => {
    if (payload.event === 'Started') updaterStore.startDownload(payload.data.contentLength ?? 0);
    else if (payload.event === 'Progress') updaterStore.recordChunk(payload.data.chunkLength);
    else if (payload.event === 'Finished') updaterStore.setInstalling();
  });
  try {
    await invoke('plugin:updater|download_and_install');
    updaterStore.setReady();
  } catch (e) {
    console.error('[updater] Download/install failed:', e);
    updaterStore.setError(errorText(e));
  } finally {
    stop();
  }
}

export async function startUpdateFlow(): Promise<void> {
  if (pendingUpdate) await confirmUpdate();
  else await checkForUpdates(false);
}

export function skipPendingVersion(): void {
  const version = updaterStore.version;
  if (version) {
    try {
      globalThis.localStorage?.setItem(SKIPPED_VERSION_KEY, version);
    } catch {
      // Storage disabled: the banner still goes away for this window.
    }
  }
  updaterStore.reset();
  pendingUpdate = null;
}

export function dismissPendingVersion(): void {
  updaterStore.reset();
}

export async function restartForUpdate(): Promise<void> {
  try {
    await relaunch();
  } catch (e) {
    console.error('[updater] relaunch failed:', e);
    await message(t('updater.relaunchFailedMessage', { detail: errorText(e) }), {
      title: t('updater.relaunchFailed'),
      kind: 'error',
    });
  }
}

export function deferRestart(): void {
  updaterStore.reset();
  pendingUpdate = null;
}

/** For tests: forget the remembered update. */
export function forgetPendingUpdate(): void {
  pendingUpdate = null;
}
