// Public face of the plugins' pages in the window: the extension registry. The host
// components PluginPanel and PluginFileEditor are loaded lazily by the shell by their files.
export {
  extensionStore,
  ExtensionStore,
  loadExtensionsWhenIdle,
  type ExtensionSource,
  type UiExtension,
} from './extensionStore.svelte';
