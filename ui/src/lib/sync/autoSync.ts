// Each window's automatic sync: one repeating timer for the project open in it, armed from
// that project's sync settings. Re-armed when a project opens, switches or closes and when
// its settings are saved, so a project opened after start-up is synchronised too.
import { invoke } from '../ipc';

type SyncConfigLike = { enabled: boolean; interval_minutes: number };

let timer: ReturnType<typeof setInterval> | undefined;
let currentProject: () => string | null = () => null;
let generation = 0;

// Clears this window's timer, then arms a new one when the open project has sync enabled
// with an interval above zero. A failure to read the settings arms nothing.
export async function armAutoSync(): Promise<void> {
  clearInterval(timer);
  timer = undefined;
  const mine = ++generation;
  const project = currentProject();
  if (project === null) return;
  let config: SyncConfigLike | null;
  try {
    config = await invoke<SyncConfigLike | null>('get_sync_config', { projectDir: project });
  } catch {
    return;
  }
  // A later arming (another project, another save) has taken over meanwhile.
  if (mine !== generation) return;
  if (!config?.enabled || !(config.interval_minutes > 0)) return;
  timer = setInterval(() => {
    const dir = currentProject();
    if (dir === null) return;
    invoke('sync_now', { projectDir: dir }).catch((e) => console.error('Auto-sync failed:', e));
  }, config.interval_minutes * 60 * 1000);
}

// Sets up the timer and the run on unload for this window; returns the clean-up.
export function installAutoSync(project: () => string | null): () => void {
  currentProject = project;
  const onUnload = () => {
    const dir = currentProject();
    if (dir !== null) invoke('sync_now', { projectDir: dir }).catch(() => {});
  };
  window.addEventListener('beforeunload', onUnload);
  void armAutoSync();
  return () => {
    window.removeEventListener('beforeunload', onUnload);
    clearInterval(timer);
    timer = undefined;
    generation++;
    currentProject = () => null;
  };
}
