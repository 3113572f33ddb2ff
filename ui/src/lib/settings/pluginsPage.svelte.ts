// The state and actions of the settings dialog's "Plugins" page: the installed plugins read
// from the core, the two AI panels shown beside them, enabling, reloading and creating
// plugins. The page component only draws it; the core and the settings store are handed in.
import type { PluginInfo } from '../bindings';
import type { Result } from '../result';

export const PLUGIN_ID_PATTERN = /^[a-z0-9][a-z0-9-]*$/;
export const ALWAYS_ON = new Set(['ai-talk', 'ai-agent']);

export interface PluginsCore {
  listPlugins(): Promise<Result<PluginInfo[] | null, string>>;
  setPluginEnabled(id: string, enabled: boolean): Promise<Result<null, string>>;
  reloadPlugin(id: string): Promise<Result<null, string>>;
  scaffoldPlugin(id: string, displayName: string | null): Promise<Result<string, string>>;
  getPluginsDir(): Promise<Result<string, string>>;
  revealInFileManager(path: string): Promise<Result<null, string>>;
  /** Whether a project is open: only then is the flag also written to its settings. */
  projectOpen(): boolean;
  writePluginEnabled(id: string, enabled: boolean): Promise<void>;
}

type Translate = (key: string) => string;

/** The AI panels' cards, shaped like installed plugins, in the current language. */
export function aiEntries(t: Translate): PluginInfo[] {
  const entry = (id: string, key: string, permission: string): PluginInfo => ({
    id,
    name: t(`settings.plugins.${key}.name`),
    version: '0.1.0',
    description: t(`settings.plugins.${key}.description`),
    author: 'Quillory',
    builtin: true,
    enabled: true,
    active: true,
    icon: null,
    ui: { type: 'panel', entry: 'native', label: t(`settings.plugins.${key}.name`), file_extensions: null, width: null },
    permissions: [permission],
  });
  return [entry('ai-talk', 'aiTalk', 'ai:http'), entry('ai-agent', 'aiAgent', 'ai:claude-cli')];
}

/** The hint under the new plugin's id: none while it is empty or acceptable. */
export function idHint(id: string, listed: readonly PluginInfo[]): 'settings.plugins.scaffold.invalidId' | 'settings.plugins.scaffold.idTaken' | null {
  if (id === '') return null;
  if (!PLUGIN_ID_PATTERN.test(id)) return 'settings.plugins.scaffold.invalidId';
  if (listed.some((p) => p.id === id)) return 'settings.plugins.scaffold.idTaken';
  return null;
}

export class PluginsPage {
  plugins = $state.raw<PluginInfo[]>([]);
  loaded = $state(false);
  reloading = $state<string | null>(null);
  creating = $state(false);
  createError = $state<string | null>(null);
  #core: PluginsCore;

  constructor(core: PluginsCore) {
    this.#core = core;
  }

  /** Reads the list; a failed read keeps the one shown. */
  async load(): Promise<void> {
    try {
      const result = await this.#core.listPlugins();
      if (result.status === 'ok') this.plugins = result.data ?? [];
    } catch {
      // The list shown stays.
    }
    this.loaded = true;
  }

  groups(t: Translate): { builtin: PluginInfo[]; community: PluginInfo[] } {
    return { builtin: [...aiEntries(t), ...this.plugins.filter((p) => p.builtin)], community: this.plugins.filter((p) => !p.builtin) };
  }

  async toggle(plugin: PluginInfo): Promise<void> {
    if (ALWAYS_ON.has(plugin.id)) return;
    const enabled = !plugin.enabled;
    await this.#core.setPluginEnabled(plugin.id, enabled).catch(() => null);
    if (this.#core.projectOpen()) await this.#core.writePluginEnabled(plugin.id, enabled).catch(() => {});
    await this.load();
  }

  canReload(plugin: PluginInfo): boolean {
    return plugin.enabled && !ALWAYS_ON.has(plugin.id) && this.reloading !== plugin.id;
  }

  async reload(plugin: PluginInfo): Promise<void> {
    // One reload at a time from this page.
    if (!plugin.enabled || ALWAYS_ON.has(plugin.id) || this.reloading !== null) return;
    this.reloading = plugin.id;
    try {
      await this.#core.reloadPlugin(plugin.id).catch(() => null);
      await this.load();
    } finally {
      this.reloading = null;
    }
  }

  async openFolder(): Promise<void> {
    const dir = await this.#core.getPluginsDir().catch(() => null);
    if (dir?.status === 'ok') await this.#core.revealInFileManager(dir.data).catch(() => null);
  }

  canCreate(id: string): boolean {
    return id !== '' && idHint(id, this.plugins) === null && !this.creating;
  }

  /** Creates the plugin from the scaffold; true when it was made (the caller closes its dialog). */
  async create(id: string, displayName: string): Promise<boolean> {
    if (!this.canCreate(id)) return false;
    this.creating = true;
    this.createError = null;
    const name = displayName.trim();
    let result: Result<string, string>;
    try {
      result = await this.#core.scaffoldPlugin(id, name === '' ? null : name);
    } catch (e) {
      result = { status: 'error', error: e as string };
    } finally {
      this.creating = false;
    }
    if (result.status !== 'ok') {
      this.createError = typeof result.error === 'string' ? result.error : 'Unknown error';
      return false;
    }
    await this.load();
    await this.#core.revealInFileManager(result.data).catch(() => null);
    return true;
  }
}
