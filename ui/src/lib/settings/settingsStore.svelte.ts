// The window's `settingsStore`: the effective settings of the window's folder, and the one
// road by which view, new-file and plugin changes reach the disk. A change goes to the open
// project's `project.toml` when the folder is a project, else to the per-user settings.
// It is the source that the project tree's view settings and new-file naming read.
import { commands } from '../bindings';
import type { EffectiveSettings, NewFileConfig, ResolvedNewFile, ResolvedView, ViewConfig } from '../bindings';
import { DEFAULT_VIEW, viewSettings } from '../projects';
import { DEFAULT_NEW_FILE, newFileDir, newFileSettings, recordsLastUsedDir } from '../workspace';

// The front end's own defaults, equal to the core's. The tree's view settings and new-file
// naming keep their sections, which they fall back on before this store connects to them.
export const defaultEffectiveSettings: Readonly<EffectiveSettings> = Object.freeze({
  view: DEFAULT_VIEW,
  new_file: DEFAULT_NEW_FILE,
  plugins: { enabled: {} },
  is_project_scoped: false,
});

const SORT_KEY_PREFIX = 'quillory.sortMode.';
const NEW_FILE_KEY = 'quillory.newFileSettings.v1';

function copyDefaults(isProjectScoped = false): EffectiveSettings {
  const d = defaultEffectiveSettings;
  return { view: { ...d.view }, new_file: { ...d.new_file }, plugins: { enabled: {} }, is_project_scoped: isProjectScoped };
}

/** 14 for anything that is not a finite number; else rounded (halves up) into 12..18. */
export function clampSidebarFontSize(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_VIEW.sidebar_font_size;
  return Math.min(18, Math.max(12, Math.round(value)));
}

export function normalizeEffectiveSettings(settings: EffectiveSettings): EffectiveSettings {
  return { ...settings, view: { ...settings.view, sidebar_font_size: clampSidebarFontSize(settings.view.sidebar_font_size) } };
}

const given = <T>(value: T | null | undefined): value is T => value !== undefined && value !== null;
const hasKeys = (section: unknown): boolean =>
  typeof section === 'object' && section !== null && Object.keys(section).length > 0;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export class SettingsStore {
  effective = $state<EffectiveSettings>(copyDefaults());
  dirPath = $state<string | null>(null);
  // Writes of one section run one after another, so that a write started before the
  // previous one answered builds on its result instead of undoing it.
  #queues = new Map<string, Promise<void>>();

  get canWriteProjectSettings(): boolean {
    return this.dirPath !== null && this.effective.is_project_scoped;
  }

  /** What the project tree reads. */
  get view(): ResolvedView {
    return this.effective.view;
  }

  async load(dir: string | null): Promise<void> {
    this.dirPath = dir;
    // A load for a folder the window has since left must not put that folder's settings
    // over the current one's.
    const superseded = () => this.dirPath !== dir;
    try {
      if (dir !== null) await this.migrateFromLocalStorage(dir);
      const result = await commands.getEffectiveSettings(dir);
      if (superseded()) return;
      if (result.status === 'ok') {
        this.effective = normalizeEffectiveSettings(result.data);
        return;
      }
      console.warn('[settings] load failed:', result.error);
    } catch (e) {
      console.warn('[settings] load failed:', e);
    }
    if (superseded()) return;
    this.effective = copyDefaults(dir !== null);
  }

  async migrateFromLocalStorage(dir: string): Promise<void> {
    const store = storage();
    if (!store) return;
    const sortMode = store.getItem(SORT_KEY_PREFIX + dir);
    const newFile = store.getItem(NEW_FILE_KEY);
    if (sortMode === null && newFile === null) return;

    const config = await commands.readProjectConfig(dir);
    if (config.status !== 'ok') return;
    const hasView = hasKeys(config.data.view);
    const hasNewFile = hasKeys(config.data.new_file);

    if (sortMode !== null && !hasView) {
      const view: ViewConfig = { sort_mode: sortMode, show_hidden_files: null, wrap_file_names: null, sidebar_font_size: null };
      const written = await commands.writeProjectSettings(dir, view, null, null);
      if (written.status === 'ok') store.removeItem(SORT_KEY_PREFIX + dir);
    }
    if (newFile !== null && !hasNewFile) {
      let parsed: Record<string, unknown>;
      try {
        parsed = JSON.parse(newFile) as Record<string, unknown>;
      } catch {
        return;
      }
      if (typeof parsed !== 'object' || parsed === null) return;
      const section: NewFileConfig = {
        template: (parsed.template as string | undefined) ?? null,
        detect_from_folder: typeof parsed.detectFromFolder === 'boolean' ? parsed.detectFromFolder : null,
        auto_rename_from_h1: typeof parsed.autoRenameFromH1 === 'boolean' ? parsed.autoRenameFromH1 : null,
      };
      await commands.writeProjectSettings(dir, null, section, null);
    }
  }

  writeView(patch: Partial<ResolvedView>): Promise<void> {
    return this.#queued('view', async () => {
      const current = this.effective.view;
      const section: ResolvedView = {
        sort_mode: given(patch.sort_mode) ? patch.sort_mode : current.sort_mode,
        show_hidden_files: given(patch.show_hidden_files) ? patch.show_hidden_files : current.show_hidden_files,
        wrap_file_names: given(patch.wrap_file_names) ? patch.wrap_file_names : current.wrap_file_names,
        sidebar_font_size: clampSidebarFontSize(given(patch.sidebar_font_size) ? patch.sidebar_font_size : current.sidebar_font_size),
      };
      const result = this.canWriteProjectSettings
        ? await commands.writeProjectSettings(this.dirPath!, section, null, null)
        : await commands.writeGlobalSettings(section, null, null);
      if (result.status === 'error') {
        console.warn('[settings] writeView failed:', result.error);
        return;
      }
      const d = defaultEffectiveSettings.view;
      this.effective.view = {
        sort_mode: section.sort_mode ?? d.sort_mode,
        show_hidden_files: section.show_hidden_files ?? d.show_hidden_files,
        wrap_file_names: section.wrap_file_names ?? d.wrap_file_names,
        sidebar_font_size: clampSidebarFontSize(section.sidebar_font_size),
      };
    });
  }

  writeNewFile(patch: Partial<ResolvedNewFile>): Promise<void> {
    return this.#queued('new_file', async () => {
      const current = this.effective.new_file;
      const section: ResolvedNewFile = {
        template: given(patch.template) ? patch.template : current.template,
        detect_from_folder: given(patch.detect_from_folder) ? patch.detect_from_folder : current.detect_from_folder,
        auto_rename_from_h1: given(patch.auto_rename_from_h1) ? patch.auto_rename_from_h1 : current.auto_rename_from_h1,
        default_dir: 'default_dir' in patch ? (patch.default_dir ?? null) : current.default_dir,
        last_used_dir: 'last_used_dir' in patch ? (patch.last_used_dir ?? null) : current.last_used_dir,
      };
      const result = this.canWriteProjectSettings
        ? await commands.writeProjectSettings(this.dirPath!, null, section, null)
        : await commands.writeGlobalSettings(null, section, null);
      if (result.status === 'error') {
        console.warn('[settings] writeNewFile failed:', result.error);
        return;
      }
      const d = defaultEffectiveSettings.new_file;
      this.effective.new_file = {
        template: section.template ?? d.template,
        detect_from_folder: section.detect_from_folder ?? d.detect_from_folder,
        auto_rename_from_h1: section.auto_rename_from_h1 ?? d.auto_rename_from_h1,
        default_dir: section.default_dir ?? null,
        last_used_dir: section.last_used_dir ?? null,
      };
    });
  }

  async recordLastUsedDir(dir: string): Promise<void> {
    if (recordsLastUsedDir(this.effective.new_file, dir)) await this.writeNewFile({ last_used_dir: dir });
  }

  async setDefaultDir(dir: string | null): Promise<void> {
    await this.writeNewFile({ default_dir: dir });
  }

  resolveNewFileDir(fallback: string): string {
    return newFileDir(this.effective.new_file, fallback);
  }

  writePluginEnabled(id: string, enabled: boolean): Promise<void> {
    return this.#queued('plugins', async () => {
      if (!this.canWriteProjectSettings) {
        const map = { ...this.effective.plugins.enabled, [id]: enabled };
        const result = await commands.writeGlobalSettings(null, null, { enabled: map });
        if (result.status === 'error') {
          console.warn('[settings] writePluginEnabled (global) failed:', result.error);
          return;
        }
        this.effective.plugins = { enabled: map };
        return;
      }
      const dir = this.dirPath!;
      const global = await commands.getGlobalSettings();
      const globalMap: Record<string, boolean> = global.status === 'ok' ? (global.data.plugins?.enabled ?? {}) : {};
      const project = await commands.readProjectConfig(dir);
      const projectMap: Record<string, boolean> = { ...(project.status === 'ok' ? (project.data.plugins?.enabled ?? {}) : {}) };
      // A plugin the global map does not mention counts as enabled.
      const globalValue = globalMap[id] ?? true;
      if (enabled === globalValue) delete projectMap[id];
      else projectMap[id] = enabled;
      const result = await commands.writeProjectSettings(dir, null, null, { enabled: projectMap });
      if (result.status === 'error') {
        console.warn('[settings] writePluginEnabled (project) failed:', result.error);
        return;
      }
      this.effective.plugins.enabled = { ...this.effective.plugins.enabled, [id]: enabled };
    });
  }

  #queued(section: string, write: () => Promise<void>): Promise<void> {
    const previous = this.#queues.get(section) ?? Promise.resolve();
    const next = previous.then(write, write);
    this.#queues.set(section, next);
    return next;
  }
}

export const settingsStore = new SettingsStore();

viewSettings.connect(settingsStore);
newFileSettings.connect(settingsStore);
