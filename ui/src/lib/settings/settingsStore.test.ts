import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Result<T> = { status: 'ok'; data: T } | { status: 'error'; error: string };
const ok = <T>(data: T): Result<T> => ({ status: 'ok', data });
const err = <T>(error: string): Result<T> => ({ status: 'error', error });

// A stand-in for the settings commands: the global document and project files in memory,
// sections replaced whole as the core does, every call recorded.
const fake = vi.hoisted(() => {
  const state = {
    calls: [] as [string, ...unknown[]][],
    global: { view: {}, new_file: {}, plugins: { enabled: {} as Record<string, boolean> } } as Record<string, unknown>,
    projects: new Map<string, Record<string, unknown>>(),
    failWrites: null as string | null,
    effective: null as unknown,
  };
  const record = (name: string, ...args: unknown[]) => state.calls.push([name, ...args]);
  const commands = {
    getEffectiveSettings: async (dir: string | null) => {
      record('getEffectiveSettings', dir);
      return state.effective === null ? { status: 'error', error: 'boom' } : { status: 'ok', data: structuredClone(state.effective) };
    },
    getGlobalSettings: async () => {
      record('getGlobalSettings');
      return { status: 'ok', data: structuredClone(state.global) };
    },
    readProjectConfig: async (dir: string) => {
      record('readProjectConfig', dir);
      const p = state.projects.get(dir);
      return p ? { status: 'ok', data: structuredClone(p) } : { status: 'error', error: `File not found: ${dir}/.quillory/project.toml` };
    },
    writeGlobalSettings: async (view: unknown, newFile: unknown, plugins: unknown) => {
      record('writeGlobalSettings', view, newFile, plugins);
      if (state.failWrites) return { status: 'error', error: state.failWrites };
      if (view) state.global.view = view;
      if (newFile) state.global.new_file = newFile;
      if (plugins) state.global.plugins = plugins;
      return { status: 'ok', data: null };
    },
    writeProjectSettings: async (dir: string, view: unknown, newFile: unknown, plugins: unknown) => {
      record('writeProjectSettings', dir, view, newFile, plugins);
      const p = state.projects.get(dir);
      if (!p) return { status: 'error', error: `File not found: ${dir}/.quillory/project.toml` };
      if (state.failWrites) return { status: 'error', error: state.failWrites };
      if (view) p.view = view;
      if (newFile) p.new_file = newFile;
      if (plugins) p.plugins = plugins;
      return { status: 'ok', data: null };
    },
  };
  return { state, commands };
});
vi.mock('../bindings', () => ({ commands: fake.commands }));

import { clampSidebarFontSize, defaultEffectiveSettings, SettingsStore } from './settingsStore.svelte';

const state = fake.state;
const named = (name: string) => state.calls.filter((c) => c[0] === name).map((c) => c.slice(1));
const effective = (over: { view?: object; new_file?: object; plugins?: object; is_project_scoped?: boolean } = {}) => ({
  view: { ...defaultEffectiveSettings.view, ...over.view },
  new_file: { ...defaultEffectiveSettings.new_file, ...over.new_file },
  plugins: { enabled: {}, ...over.plugins },
  is_project_scoped: over.is_project_scoped ?? false,
});

let store: SettingsStore;
beforeEach(() => {
  state.calls = [];
  state.global = { view: {}, new_file: {}, plugins: { enabled: {} } };
  state.projects = new Map();
  state.failWrites = null;
  state.effective = effective();
  localStorage.clear();
  store = new SettingsStore();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

async function openProject(dir = '/books/saga', project: Record<string, unknown> = { project: { name: 'Saga' } }) {
  state.projects.set(dir, project);
  state.effective = effective({ is_project_scoped: true });
  await store.load(dir);
}

describe('clampSidebarFontSize', () => {
  it.each([
    [20, 18],
    [14.5, 15],
    [11, 12],
    [12.49, 12],
    [17.5, 18],
    [Number.NaN, 14],
    [Infinity, 14],
    ['16', 14],
    [null, 14],
  ])('%s gives %s', (value, expected) => expect(clampSidebarFontSize(value)).toBe(expected));
});

describe('load', () => {
  it('takes the folder at once, clamps the answer, and falls back to defaults on failure', async () => {
    state.effective = effective({ view: { sidebar_font_size: 20 }, is_project_scoped: true });
    const loading = store.load('/a');
    expect(store.dirPath).toBe('/a');
    await loading;
    expect(store.effective.view.sidebar_font_size).toBe(18);
    expect(store.canWriteProjectSettings).toBe(true);

    state.effective = null;
    await store.load('/b');
    expect(store.effective).toEqual(effective({ is_project_scoped: true }));
    expect(console.warn).toHaveBeenCalledWith('[settings] load failed:', 'boom');
    await store.load(null);
    expect(store.effective.is_project_scoped).toBe(false);
  });

  it('keeps the settings of the folder opened last when an earlier load answers later', async () => {
    let answerFirst: (v: unknown) => void = () => {};
    const original = fake.commands.getEffectiveSettings;
    fake.commands.getEffectiveSettings = (dir: string | null) =>
      dir === null ? new Promise((r) => (answerFirst = r)) : original(dir);
    const first = store.load(null);
    state.effective = effective({ view: { sort_mode: 'name-desc' }, is_project_scoped: true });
    await store.load('/books/saga');
    answerFirst({ status: 'ok', data: effective() });
    await first;
    fake.commands.getEffectiveSettings = original;
    expect(store.dirPath).toBe('/books/saga');
    expect(store.effective.view.sort_mode).toBe('name-desc');
    expect(store.canWriteProjectSettings).toBe(true);
  });

  it('moves the old local-storage preferences into a project without those sections', async () => {
    localStorage.setItem('quillory.sortMode./books/saga', 'name-desc');
    localStorage.setItem('quillory.newFileSettings.v1', JSON.stringify({ template: 'Ch {N}', detectFromFolder: 'yes', autoRenameFromH1: false }));
    await openProject();
    expect(named('writeProjectSettings')).toEqual([
      ['/books/saga', { sort_mode: 'name-desc', show_hidden_files: null, wrap_file_names: null, sidebar_font_size: null }, null, null],
      ['/books/saga', null, { template: 'Ch {N}', detect_from_folder: null, auto_rename_from_h1: false }, null],
    ]);
    expect(localStorage.getItem('quillory.sortMode./books/saga')).toBeNull();
    expect(localStorage.getItem('quillory.newFileSettings.v1')).not.toBeNull();
  });

  it('leaves the keys alone when the project has its own sections, and never touches storage for no folder', async () => {
    localStorage.setItem('quillory.sortMode./books/saga', 'name-desc');
    localStorage.setItem('quillory.newFileSettings.v1', 'not json');
    await store.load(null);
    expect(named('readProjectConfig')).toEqual([]);
    await openProject('/books/saga', { project: { name: 'Saga' }, view: { sort_mode: 'mtime-desc' } });
    expect(named('writeProjectSettings')).toEqual([]);
    expect(localStorage.getItem('quillory.sortMode./books/saga')).toBe('name-desc');
  });
});

describe('writes', () => {
  it('sends the whole view section to the project, or to the global settings without one', async () => {
    await openProject();
    await store.writeView({ show_hidden_files: true });
    expect(named('writeProjectSettings').at(-1)).toEqual([
      '/books/saga',
      { sort_mode: 'numeric-asc', show_hidden_files: true, wrap_file_names: false, sidebar_font_size: 14 },
      null,
      null,
    ]);
    await store.writeView({ sidebar_font_size: 14.5 });
    expect(store.effective.view.sidebar_font_size).toBe(15);

    state.effective = effective();
    await store.load('/plain/folder');
    await store.writeView({ sidebar_font_size: 11 });
    expect(named('writeGlobalSettings').at(-1)?.[0]).toMatchObject({ sidebar_font_size: 12 });
  });

  it('keeps the shown value when a write fails', async () => {
    state.failWrites = 'IO error: disk full';
    await store.writeView({ sort_mode: 'name-asc' });
    expect(store.effective.view.sort_mode).toBe('numeric-asc');
    expect(console.warn).toHaveBeenCalledWith('[settings] writeView failed:', 'IO error: disk full');
    await store.writeNewFile({ template: 'x{N}' });
    expect(store.effective.new_file.template).toBe('第{N}章-{title}');
    expect(console.warn).toHaveBeenCalledWith('[settings] writeNewFile failed:', 'IO error: disk full');
  });

  it('changes made in quick succession build on each other', async () => {
    await Promise.all([store.writeView({ show_hidden_files: true }), store.writeView({ wrap_file_names: true })]);
    expect(state.global.view).toEqual({ sort_mode: 'numeric-asc', show_hidden_files: true, wrap_file_names: true, sidebar_font_size: 14 });
    expect(store.effective.view).toMatchObject({ show_hidden_files: true, wrap_file_names: true });
  });

  it('tracks the last-used folder only without a pinned one, and resolves where new files go', async () => {
    await store.recordLastUsedDir('/b/part1');
    expect(store.effective.new_file.last_used_dir).toBe('/b/part1');
    const writes = named('writeGlobalSettings').length;
    await store.recordLastUsedDir('/b/part1');
    expect(named('writeGlobalSettings').length).toBe(writes);

    await store.setDefaultDir('/b/pinned');
    await store.recordLastUsedDir('/b/other');
    expect(store.effective.new_file).toMatchObject({ default_dir: '/b/pinned', last_used_dir: '/b/part1' });
    expect(store.resolveNewFileDir('/root')).toBe('/b/pinned');

    await store.setDefaultDir(null);
    expect(state.global.new_file).toMatchObject({ default_dir: null });
    expect(store.resolveNewFileDir('/root')).toBe('/b/part1');
    await store.setDefaultDir('');
    expect(store.resolveNewFileDir('/root')).toBe('/b/part1');
    await store.writeNewFile({ last_used_dir: null });
    expect(store.resolveNewFileDir('/root')).toBe('/root');
  });
});

describe('writePluginEnabled', () => {
  it.each([
    ['unknown globally, on', {}, true, {}],
    ['unknown globally, off', {}, false, { P: false }],
    ['off globally, off', { P: false }, false, {}],
    ['off globally, on', { P: false }, true, { P: true }],
  ])('in a project stores only the difference from the global map: %s', async (_name, globalMap, enabled, expected) => {
    state.global.plugins = { enabled: globalMap };
    await openProject('/books/saga', { project: { name: 'Saga' }, plugins: { enabled: { Q: true } } });
    await store.writePluginEnabled('P', enabled);
    expect(named('writeProjectSettings').at(-1)).toEqual(['/books/saga', null, null, { enabled: { Q: true, ...expected } }]);
    expect(store.effective.plugins.enabled.P).toBe(enabled);
  });

  it('switches a plugin in the global map without a project', async () => {
    await store.writePluginEnabled('P', false);
    expect(named('writeGlobalSettings')).toEqual([[null, null, { enabled: { P: false } }]]);
    expect(store.effective.plugins.enabled).toEqual({ P: false });
  });
});
