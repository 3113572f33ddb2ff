// The shell's start-up steps, in their order: at mount the global settings load, the close
// guard and the event hub; on the first frame the window's seed, the start-up report and the
// recent list. A first-frame step that fails is logged and the others still run.
import { markStartupPhase, reportStartupPhases } from './lib/boot';
import { gotoLine, listenAppEvents } from './lib/events';
import { t } from './lib/i18n';
import { appWindow } from './lib/ipc';
import { recentProjects, type RecentProject } from './lib/projects';
import { settingsStore } from './lib/settings';
import { createCloseGuard, installCloseGuard, workspace } from './lib/shell';
import { consumeWindowSeed, openDeliveredFile } from './lib/windows';
import { conflict, savePrompt } from './lib/workspace';
import { openProject } from './appProject';

async function guardedStep(name: string, step: () => unknown): Promise<void> {
  try {
    await step();
  } catch (e) {
    console.error(`[startup] ${name} failed:`, e);
  }
}

async function refreshRecentProjects(): Promise<void> {
  // On an error the list stays as it was.
  const failure = await recentProjects.refresh();
  if (failure !== null) console.warn('[startup] get_recent_projects failed:', failure);
}

/** Each window checks for updates once, quietly, this long after its first frame. */
export const UPDATE_CHECK_DELAY_MS = 5000;

/** Runs the shell's mount steps; the answer undoes what they installed. */
export function startShell(): () => void {
  let updateCheck: ReturnType<typeof setTimeout> | undefined;
  markStartupPhase('frontend.app.onMount.begin');
  const settingsLoaded = settingsStore.load(null);
  const closeGuard = createCloseGuard({
    view: () => workspace.view,
    ask: savePrompt.ask,
    saveLabel: () => t('dialog.save'),
    destroy: appWindow.destroy,
  });
  let removeCloseGuard: (() => void) | null = null;
  let destroyed = false;
  void installCloseGuard(closeGuard, appWindow.onCloseRequested).then((remove) => {
    if (destroyed) remove();
    else removeCloseGuard = remove;
  });
  markStartupPhase('frontend.app.onMount.end');
  // A project opened from the command line or a seed waits for the settings it opens with.
  const openProjectHere = async (dir: string): Promise<void> => {
    await settingsLoaded;
    await openProject(dir);
  };
  const stopAppEvents = listenAppEvents({
    onConflict: (path) => (conflict.path = path),
    onRecentProjectsUpdated: (list) => recentProjects.replace(list as RecentProject[]),
    onGotoLine: (line) => gotoLine(line),
    onOpenProjectInThisWindow: openProjectHere,
  });

  const frame = requestAnimationFrame(() => {
    markStartupPhase('frontend.app.first-paint');
    void guardedStep('consumeWindowSeed', () =>
      consumeWindowSeed({ openProject: openProjectHere, openFile: (path, line) => openDeliveredFile(path, line ?? null) }),
    );
    void guardedStep('startupReport', reportStartupPhases);
    void guardedStep('refreshRecentProjects', refreshRecentProjects);
    updateCheck = setTimeout(() => {
      void import('./lib/updates/updater').then((u) => u.checkForUpdates(true)).catch((e) => console.error('[updater] Check failed:', e));
    }, UPDATE_CHECK_DELAY_MS);
  });

  return () => {
    destroyed = true;
    cancelAnimationFrame(frame);
    clearTimeout(updateCheck);
    removeCloseGuard?.();
    stopAppEvents();
  };
}
