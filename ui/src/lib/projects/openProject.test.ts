import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createOpenProject, projectName, type OpenProjectDeps } from './openProject';

type Result<T> = { status: 'ok'; data: T } | { status: 'error'; error: string };
const ok = <T>(data: T): Result<T> => ({ status: 'ok', data });
const err = <T>(error: string): Result<T> => ({ status: 'error', error });

let log: unknown[][];
let answers: Record<string, Result<unknown>>;
let dirty: unknown[];
let saveSucceeds: boolean;
let isOpen: boolean;
let showHidden: boolean;
let deps: OpenProjectDeps;

function answer<T>(name: string, fallback: Result<T>): Result<T> {
  return (answers[name] as Result<T>) ?? fallback;
}

beforeEach(() => {
  log = [];
  answers = {};
  dirty = [];
  saveSucceeds = true;
  isOpen = false;
  showHidden = false;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const tick = () => new Promise((r) => setTimeout(r, 1));
  deps = {
    commands: {
      stopFileWatcher: async () => (log.push(['stopFileWatcher']), ok(null)),
      startFileWatcher: async (dir) => (log.push(['startFileWatcher', dir]), answer('startFileWatcher', ok(null))),
      detectProject: async (dir) => {
        log.push(['detectProject', dir]);
        await tick();
        return answer('detectProject', ok(null));
      },
      listDirectory: async (dir, hidden) => (log.push(['listDirectory', dir, hidden]), answer('listDirectory', ok([{ name: 'a.md' }]))),
      addRecentProject: async (dir, name) => (log.push(['addRecentProject', dir, name]), answer('addRecentProject', ok(null))),
    },
    project: {
      get isOpen() {
        return isOpen;
      },
      isLoading: false,
      setProject: (dir, config, entries) => log.push(['setProject', dir, config, entries]),
    },
    tabs: {
      get dirtyTabs() {
        return dirty;
      },
      saveAllDirty: async () => (log.push(['saveAllDirty']), saveSucceeds),
      closeAll: () => log.push(['closeAll']),
    },
    settings: {
      load: async (dir) => {
        log.push(['settings.load', dir]);
        showHidden = true;
      },
      get effective() {
        return { view: { show_hidden_files: showHidden } };
      },
    },
    showSidebar: () => log.push(['showSidebar']),
    recent: { appendIfMissing: (dir, name) => log.push(['appendIfMissing', dir, name]) },
  };
});

describe('openProject', () => {
  it('runs the steps in order, listing with the loaded settings and recording the configured name', async () => {
    answers.detectProject = ok({ project: { name: 'Saga' } });
    await createOpenProject(deps)('/books/saga');
    expect(log).toEqual([
      ['stopFileWatcher'],
      ['detectProject', '/books/saga'],
      ['settings.load', '/books/saga'],
      ['listDirectory', '/books/saga', true],
      ['setProject', '/books/saga', { project: { name: 'Saga' } }, [{ name: 'a.md' }]],
      ['showSidebar'],
      ['closeAll'],
      ['addRecentProject', '/books/saga', 'Saga'],
      ['appendIfMissing', '/books/saga', 'Saga'],
      ['startFileWatcher', '/books/saga'],
    ]);
  });

  it('saves dirty tabs without asking, and keeps the old project when a save fails', async () => {
    isOpen = true;
    dirty = [{ id: 't1' }];
    saveSucceeds = false;
    await createOpenProject(deps)('/next');
    expect(log).toEqual([['saveAllDirty']]);
    expect(deps.project.isLoading).toBe(false);

    saveSucceeds = true;
    log = [];
    await createOpenProject(deps)('/next');
    expect(log[0]).toEqual(['saveAllDirty']);
    expect(log.some((c) => c[0] === 'setProject')).toBe(true);
  });

  it('opens a folder that is not a project, and carries on past failed commands', async () => {
    answers.detectProject = err('TOML parse error: bad');
    answers.listDirectory = err('File not found: /x');
    answers.addRecentProject = err('IO error: full');
    answers.startFileWatcher = err('Failed to watch directory: /x');
    await createOpenProject(deps)('/home/ann/Draft/');
    expect(log).toContainEqual(['setProject', '/home/ann/Draft/', null, []]);
    expect(log).toContainEqual(['appendIfMissing', '/home/ann/Draft/', 'Draft']);
    expect(console.warn).toHaveBeenCalledWith('Failed to start file watcher:', 'Failed to watch directory: /x');
  });

  it('runs overlapping opens one after the other', async () => {
    const open = createOpenProject(deps);
    await Promise.all([open('/a'), open('/b')]);
    const steps = log.filter((c) => c[0] === 'detectProject' || c[0] === 'startFileWatcher').map((c) => c.join(' '));
    expect(steps).toEqual(['detectProject /a', 'startFileWatcher /a', 'detectProject /b', 'startFileWatcher /b']);
  });
});

describe('projectName', () => {
  it.each([
    ['/books/saga', { project: { name: 'Saga' } }, 'Saga'],
    ['/books/saga', { project: { name: '' } }, 'saga'],
    ['C:\\Books\\Draft\\', null, 'Draft'],
    ['/', null, 'Untitled'],
  ])('%s with %j is %s', (dir, config, expected) => expect(projectName(dir, config)).toBe(expected));
});
