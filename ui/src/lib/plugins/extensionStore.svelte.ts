// The window's registry of plugin pages: side panels and file editors taken from the
// installed plugins' `[ui]` tables, plus the two AI panels that share the panel switch.
// Filled once per window; plugins changed later show up in windows opened afterwards.
import { commands, type PluginInfo } from '../bindings';
import { assetUrl, homeDir } from '../ipc';

export interface UiExtension {
  pluginId: string;
  type: string;
  label: string;
  entryUrl: string;
  width?: number;
  fileExtensions?: string[];
  builtin?: true;
}

const builtinPanels = (): UiExtension[] => [
  { pluginId: 'ai-talk', type: 'panel', label: 'AI Talk', entryUrl: '', builtin: true },
  { pluginId: 'ai-agent', type: 'panel', label: 'AI Agent', entryUrl: '', builtin: true },
];
const BUILTIN_IDS = new Set(builtinPanels().map((p) => p.pluginId));

/** What the registry needs from the core; tests hand in their own. */
export interface ExtensionSource {
  listPlugins: typeof commands.listPlugins;
  getPluginsDir: typeof commands.getPluginsDir;
  homeDir: () => Promise<string>;
}

const coreSource: ExtensionSource = {
  listPlugins: () => commands.listPlugins(),
  getPluginsDir: () => commands.getPluginsDir(),
  homeDir: () => homeDir(),
};

function entryOf(plugin: PluginInfo, pluginsDir: string): UiExtension | null {
  const ui = plugin.ui;
  if (!ui || (ui.type !== 'panel' && ui.type !== 'file-handler')) return null;
  const entry: UiExtension = {
    pluginId: plugin.id,
    type: ui.type,
    label: ui.label ?? plugin.name,
    entryUrl: assetUrl(`${pluginsDir}/${plugin.id}/${ui.entry}`),
  };
  if (ui.width != null) entry.width = ui.width;
  if (ui.file_extensions != null) entry.fileExtensions = ui.file_extensions;
  return entry;
}

export class ExtensionStore {
  panels = $state.raw<UiExtension[]>(builtinPanels());
  fileHandlers = $state.raw<UiExtension[]>([]);
  activePanelId = $state<string | null>(null);
  #source: ExtensionSource;

  constructor(source: ExtensionSource = coreSource) {
    this.#source = source;
  }

  async getPluginsDir(): Promise<string> {
    const result = await this.#source.getPluginsDir();
    if (result.status === 'ok') return result.data;
    const home = await this.#source.homeDir();
    return `${home}${home.endsWith('/') ? '' : '/'}.quillory/plugins`;
  }

  async loadFromPlugins(): Promise<void> {
    try {
      const result = await this.#source.listPlugins();
      if (result.status !== 'ok') {
        this.#reset();
        return;
      }
      const panels: UiExtension[] = [];
      const handlers: UiExtension[] = [];
      for (const plugin of result.data) {
        if (!plugin.ui || BUILTIN_IDS.has(plugin.id)) continue;
        const entry = entryOf(plugin, await this.getPluginsDir());
        if (entry?.type === 'panel') panels.push(entry);
        else if (entry?.type === 'file-handler') handlers.push(entry);
      }
      this.panels = [...builtinPanels(), ...panels];
      this.fileHandlers = handlers;
    } catch (e) {
      console.warn('Failed to load UI extensions:', e);
      this.#reset();
    }
  }

  togglePanel = (id: string): void => {
    this.activePanelId = this.activePanelId === id ? null : id;
  };

  openPanel = (id: string): void => {
    this.activePanelId = id;
  };

  /** Only the file name is lower-cased: a handler listing ".MD" never matches. */
  getFileHandler = (fileName: string | null | undefined): UiExtension | null => {
    if (!fileName) return null;
    const lower = fileName.toLowerCase();
    return this.fileHandlers.find((h) => h.fileExtensions?.some((ext) => lower.endsWith(ext))) ?? null;
  };

  #reset(): void {
    this.panels = builtinPanels();
    this.fileHandlers = [];
  }
}

export const extensionStore = new ExtensionStore();

/** After the first paint, when the window is idle: the registry is not needed to show it. */
export function loadExtensionsWhenIdle(store: ExtensionStore = extensionStore): void {
  const load = () => void store.loadFromPlugins();
  if (typeof requestIdleCallback === 'function') requestIdleCallback(load, { timeout: 2000 });
  else setTimeout(load, 200);
}
