// `openProject`: how a window switches to a project folder. Dirty tabs are saved first
// (a failed save keeps the old project), then the watcher moves to the new folder, the
// settings load for it, its root is listed, tabs close and it joins the recent list.
// A folder without `project.toml` opens too, named after the folder.
import type { Result } from '../result';
import { baseName } from './paths';


export interface OpenProjectDeps {
  commands: {
    stopFileWatcher(): Promise<Result<null, string>>;
    startFileWatcher(dirPath: string): Promise<Result<null, string>>;
    detectProject(dirPath: string): Promise<Result<{ project: { name: string } } | null, string>>;
    listDirectory(path: string, showHidden: boolean | null): Promise<Result<unknown[], string>>;
    addRecentProject(path: string, name: string): Promise<Result<null, string>>;
  };
  project: {
    readonly isOpen: boolean;
    isLoading: boolean;
    setProject(dir: string, config: never, entries: never): void;
  };
  tabs: {
    readonly dirtyTabs: readonly unknown[];
    saveAllDirty(): Promise<boolean>;
    closeAll(): void;
  };
  settings: {
    load(dir: string | null): Promise<void>;
    readonly effective: { readonly view: { readonly show_hidden_files: boolean } };
  };
  showSidebar(): void;
  recent: { appendIfMissing(path: string, name: string): void };
}

/** The configuration's name, else the folder's last component, else "Untitled". */
export function projectName(dir: string, config: { project?: { name?: string } } | null): string {
  const named = config?.project?.name;
  if (named) return named;
  return baseName(dir) || 'Untitled';
}

export function createOpenProject(deps: OpenProjectDeps): (dir: string) => Promise<void> {
  // One open at a time: a second request waits for the first to finish, so two folders
  // never interleave their listings, settings and watcher.
  let running: Promise<void> = Promise.resolve();

  async function open(dir: string): Promise<void> {
    const { commands, project, tabs, settings } = deps;
    if (project.isOpen && tabs.dirtyTabs.length > 0) {
      if (!(await tabs.saveAllDirty())) return;
    }
    project.isLoading = true;
    await commands.stopFileWatcher();

    const detected = await commands.detectProject(dir);
    const config = detected.status === 'ok' ? detected.data : null;
    await settings.load(dir);
    const listed = await commands.listDirectory(dir, settings.effective.view.show_hidden_files);
    const entries = listed.status === 'ok' && Array.isArray(listed.data) ? listed.data : [];

    project.setProject(dir, config as never, entries as never);
    deps.showSidebar();
    tabs.closeAll();

    const name = projectName(dir, config);
    await commands.addRecentProject(dir, name);
    deps.recent.appendIfMissing(dir, name);

    const watching = await commands.startFileWatcher(dir);
    if (watching.status === 'error') console.warn('Failed to start file watcher:', watching.error);
  }

  async function openGuarded(dir: string): Promise<void> {
    try {
      await open(dir);
    } catch (e) {
      // A failure part-way must not leave the tree showing its loading state.
      deps.project.isLoading = false;
      throw e;
    }
  }

  return (dir: string) => {
    const next = running.then(() => openGuarded(dir));
    running = next.catch(() => {});
    return next;
  };
}
