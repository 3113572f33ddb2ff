import { describe, expect, it, vi } from 'vitest';
import type { PluginInfo, PluginUiConfig } from '../bindings';
import { ExtensionStore, type ExtensionSource } from './extensionStore.svelte';

function plugin(id: string, ui: Partial<PluginUiConfig> | null, extra: Partial<PluginInfo> = {}): PluginInfo {
  return {
    id,
    name: `${id} name`,
    version: '1.0.0',
    permissions: [],
    active: false,
    ui: ui && { type: 'panel', entry: 'index.html', width: null, label: null, file_extensions: null, ...ui },
    description: null,
    author: null,
    icon: null,
    builtin: false,
    enabled: false,
    ...extra,
  };
}

function source(plugins: PluginInfo[] | string, dir: string | null = '/home/u/.quillory/plugins', home = '/home/u'): ExtensionSource {
  return {
    listPlugins: async () => (typeof plugins === 'string' ? { status: 'error', error: plugins } : { status: 'ok', data: plugins }),
    getPluginsDir: async () => (dir === null ? { status: 'error', error: 'no dir' } : { status: 'ok', data: dir }),
    homeDir: async () => home,
  };
}

const ids = (list: { pluginId: string }[]) => list.map((e) => e.pluginId);

describe('extensionStore', () => {
  it('starts with the two AI panels, no handlers and no open panel', () => {
    const store = new ExtensionStore(source([]));
    expect(store.panels).toEqual([
      { pluginId: 'ai-talk', type: 'panel', label: 'AI Talk', entryUrl: '', builtin: true },
      { pluginId: 'ai-agent', type: 'panel', label: 'AI Agent', entryUrl: '', builtin: true },
    ]);
    expect(store.fileHandlers).toEqual([]);
    expect(store.activePanelId).toBeNull();
  });

  it('builds panels and handlers from the plugins in their order, enabled or not', async () => {
    const store = new ExtensionStore(
      source([
        plugin('no-ui', null),
        plugin('ai-talk', { type: 'panel' }),
        plugin('words', { type: 'panel', label: 'Word Count', width: 320, entry: 'ui/page.html' }),
        plugin('sheet', { type: 'file-handler', file_extensions: ['.csv'] }, { enabled: true }),
        plugin('odd', { type: 'toolbar' }),
        plugin('mindmap', { type: 'panel' }),
      ]),
    );
    await store.loadFromPlugins();
    expect(ids(store.panels)).toEqual(['ai-talk', 'ai-agent', 'words', 'mindmap']);
    expect(store.panels[2]).toEqual({
      pluginId: 'words',
      type: 'panel',
      label: 'Word Count',
      width: 320,
      entryUrl: 'asset://localhost/home/u/.quillory/plugins/words/ui/page.html',
    });
    expect(store.panels[3].label).toBe('mindmap name');
    expect(store.fileHandlers).toEqual([
      {
        pluginId: 'sheet',
        type: 'file-handler',
        label: 'sheet name',
        fileExtensions: ['.csv'],
        entryUrl: 'asset://localhost/home/u/.quillory/plugins/sheet/index.html',
      },
    ]);
  });

  it('keeps folders as path segments and escapes what a URL cannot hold', async () => {
    const store = new ExtensionStore(source([plugin('p', { type: 'panel', entry: 'ui/my page#1?.html' })], '/home/写作 u/plugins'));
    await store.loadFromPlugins();
    const url = store.panels[2].entryUrl;
    expect(url).toBe(`asset://localhost/home/${encodeURIComponent('写作 u')}/plugins/p/ui/my%20page%231%3F.html`);
    expect(new URL('style.css', url).href).toBe(`asset://localhost/home/${encodeURIComponent('写作 u')}/plugins/p/ui/style.css`);
  });

  it('falls back to the home folder when the core cannot name the plugins folder', async () => {
    for (const home of ['/home/u', '/home/u/']) {
      const store = new ExtensionStore(source([plugin('p', { type: 'panel' })], null, home));
      expect(await store.getPluginsDir()).toBe('/home/u/.quillory/plugins');
      await store.loadFromPlugins();
      expect(store.panels[2].entryUrl).toBe('asset://localhost/home/u/.quillory/plugins/p/index.html');
    }
  });

  it('keeps only the AI panels when listing fails or throws', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = new ExtensionStore(source([plugin('p', { type: 'panel' })]));
    await failing.loadFromPlugins();
    expect(ids(failing.panels)).toHaveLength(3);
    for (const bad of [
      source('list failed'),
      { ...source([plugin('p', { type: 'file-handler', file_extensions: ['.x'] })]), homeDir: async () => { throw new Error('x'); }, getPluginsDir: async () => ({ status: 'error' as const, error: 'e' }) },
    ]) {
      const store = new ExtensionStore(bad);
      await store.loadFromPlugins();
      expect(ids(store.panels)).toEqual(['ai-talk', 'ai-agent']);
      expect(store.fileHandlers).toEqual([]);
    }
    expect(warn).toHaveBeenCalledWith('Failed to load UI extensions:', expect.any(Error));
    warn.mockRestore();
  });

  it('toggles and opens panels by id', () => {
    const store = new ExtensionStore(source([]));
    store.togglePanel('ai-talk');
    expect(store.activePanelId).toBe('ai-talk');
    store.togglePanel('ai-agent');
    expect(store.activePanelId).toBe('ai-agent');
    store.togglePanel('ai-agent');
    expect(store.activePanelId).toBeNull();
    store.openPanel('mindmap');
    store.openPanel('mindmap');
    expect(store.activePanelId).toBe('mindmap');
  });

  it('finds the file handler of a name', async () => {
    const store = new ExtensionStore(
      source([
        plugin('first', { type: 'file-handler', file_extensions: ['.csv', '.tsv'] }),
        plugin('second', { type: 'file-handler', file_extensions: ['.csv', '.MD', 'json'] }),
        plugin('none', { type: 'file-handler' }),
        plugin('md', { type: 'file-handler', file_extensions: ['.md'] }),
      ]),
    );
    await store.loadFromPlugins();
    const cases: [string | null | undefined, string | null][] = [
      [null, null],
      [undefined, null],
      ['', null],
      ['data.csv', 'first'], // the first handler in list order wins
      ['DATA.TSV', 'first'], // the name is lower-cased
      ['notes.MD', 'md'], // ... but not the listed extension: ".MD" never matches
      ['x.geojson', 'second'], // an extension without a dot matches any ending
      ['readme.txt', null],
    ];
    for (const [name, expected] of cases) expect(store.getFileHandler(name)?.pluginId ?? null, String(name)).toBe(expected);
  });
});
