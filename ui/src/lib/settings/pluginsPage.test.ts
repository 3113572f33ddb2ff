// The plugins page's actions against a recording core: which commands run in which order
// for enabling, reloading and creating plugins, the id hints of the new-plugin dialog, and
// the groups the cards are shown in.
import { describe, expect, it } from 'vitest';
import type { PluginInfo } from '../bindings';
import { idHint, PluginsPage, type PluginsCore } from './pluginsPage.svelte';

const plugin = (id: string, over: Partial<PluginInfo> = {}): PluginInfo => ({
  id,
  name: id,
  version: '1.0.0',
  permissions: [],
  active: true,
  ui: null,
  description: null,
  author: null,
  icon: null,
  builtin: false,
  enabled: true,
  ...over,
});

function recordingCore(list: PluginInfo[], over: Partial<PluginsCore> & { project?: boolean } = {}) {
  const calls: string[] = [];
  let release: (() => void) | null = null;
  const core: PluginsCore = {
    listPlugins: async () => (calls.push('listPlugins'), { status: 'ok', data: list }),
    setPluginEnabled: async (id, enabled) => (calls.push(`setPluginEnabled ${id} ${enabled}`), { status: 'ok', data: null }),
    reloadPlugin: (id) => {
      calls.push(`reloadPlugin ${id}`);
      return new Promise((resolve) => (release = () => resolve({ status: 'ok', data: null })));
    },
    scaffoldPlugin: async (id, name) => (calls.push(`scaffoldPlugin ${id} ${JSON.stringify(name)}`), { status: 'ok', data: `/plugins/${id}` }),
    getPluginsDir: async () => (calls.push('getPluginsDir'), { status: 'ok', data: '/plugins' }),
    revealInFileManager: async (path) => (calls.push(`reveal ${path}`), { status: 'ok', data: null }),
    projectOpen: () => over.project ?? false,
    writePluginEnabled: async (id, enabled) => void calls.push(`writePluginEnabled ${id} ${enabled}`),
    ...over,
  };
  return { core, calls, release: () => release?.() };
}

const t = (key: string) => key;

describe('idHint', () => {
  it.each([
    ['', null],
    ['My-plugin', 'settings.plugins.scaffold.invalidId'],
    ['-plugin', 'settings.plugins.scaffold.invalidId'],
    ['my_plugin', 'settings.plugins.scaffold.invalidId'],
    ['plugin-', null],
    ['9lives', null],
    ['words', 'settings.plugins.scaffold.idTaken'],
    // The AI panels are not installed plugins.
    ['ai-talk', null],
  ])('%j gives %j', (id, hint) => {
    expect(idHint(id, [plugin('words')])).toBe(hint);
  });
});

describe('PluginsPage', () => {
  it('shows the AI panels first among the built-ins, and the rest as community plugins', async () => {
    const { core } = recordingCore([plugin('canvas', { builtin: true }), plugin('words')]);
    const page = new PluginsPage(core);
    expect(page.loaded).toBe(false);
    await page.load();
    const groups = page.groups(t);
    expect(groups.builtin.map((p) => p.id)).toEqual(['ai-talk', 'ai-agent', 'canvas']);
    expect(groups.community.map((p) => p.id)).toEqual(['words']);
    expect(groups.builtin[0].permissions).toEqual(['ai:http']);
    expect(groups.builtin[1].permissions).toEqual(['ai:claude-cli']);
  });

  it('keeps the list shown when a read fails', async () => {
    let fail = false;
    const { core } = recordingCore([plugin('words')], {
      listPlugins: async () => (fail ? { status: 'error', error: 'boom' } : { status: 'ok', data: [plugin('words')] }),
    });
    const page = new PluginsPage(core);
    await page.load();
    fail = true;
    await page.load();
    expect(page.plugins.map((p) => p.id)).toEqual(['words']);
    expect(page.loaded).toBe(true);
  });

  it.each([
    [false, ['setPluginEnabled words false', 'listPlugins']],
    [true, ['setPluginEnabled words false', 'writePluginEnabled words false', 'listPlugins']],
  ])('switching a plugin off with a project open: %s', async (project, expected) => {
    const { core, calls } = recordingCore([plugin('words')], { project });
    const page = new PluginsPage(core);
    await page.toggle(plugin('words'));
    expect(calls).toEqual(expected);
  });

  it('never switches the AI panels', async () => {
    const { core, calls } = recordingCore([]);
    const page = new PluginsPage(core);
    for (const entry of page.groups(t).builtin) await page.toggle(entry);
    expect(calls).toEqual([]);
  });

  it('reloads one plugin at a time, never a disabled one, and reads the list after', async () => {
    const { core, calls, release } = recordingCore([plugin('a'), plugin('b')]);
    const page = new PluginsPage(core);
    expect(page.canReload(plugin('off', { enabled: false }))).toBe(false);
    await page.reload(plugin('off', { enabled: false }));
    const first = page.reload(plugin('a'));
    expect(page.reloading).toBe('a');
    expect(page.canReload(plugin('a'))).toBe(false);
    await page.reload(plugin('b'));
    release();
    await first;
    expect(page.reloading).toBe(null);
    expect(calls).toEqual(['reloadPlugin a', 'listPlugins']);
  });

  it.each([
    ['', null],
    ['   ', null],
    ['  Word Lens ', 'Word Lens'],
  ])('creates a plugin named %j as %j, re-reads the list and shows the new folder', async (name, sent) => {
    const { core, calls } = recordingCore([]);
    const page = new PluginsPage(core);
    expect(await page.create('lens', name)).toBe(true);
    expect(calls).toEqual([`scaffoldPlugin lens ${JSON.stringify(sent)}`, 'listPlugins', 'reveal /plugins/lens']);
  });

  it.each([
    ['a message', { status: 'error', error: 'Plugin lens already exists' }, 'Plugin lens already exists'],
    ['no text', { status: 'error', error: { code: 1 } }, 'Unknown error'],
  ])('keeps the dialog open with the error when creating fails with %s', async (_what, answer, shown) => {
    const { core, calls } = recordingCore([], { scaffoldPlugin: async () => answer as never });
    const page = new PluginsPage(core);
    expect(await page.create('lens', '')).toBe(false);
    expect(page.createError).toBe(shown);
    expect(page.creating).toBe(false);
    expect(calls).toEqual([]);
  });

  it('creates nothing for an id with a hint', async () => {
    const { core, calls } = recordingCore([plugin('words')]);
    const page = new PluginsPage(core);
    await page.load();
    expect(page.canCreate('words')).toBe(false);
    expect(page.canCreate('Words')).toBe(false);
    expect(await page.create('words', '')).toBe(false);
    expect(calls).toEqual(['listPlugins']);
  });

  it('opens the plugins folder, and does nothing when its path is unknown', async () => {
    const found = recordingCore([]);
    await new PluginsPage(found.core).openFolder();
    expect(found.calls).toEqual(['getPluginsDir', 'reveal /plugins']);
    const lost = recordingCore([], { getPluginsDir: async () => ({ status: 'error', error: 'no home' }) });
    await new PluginsPage(lost.core).openFolder();
    expect(lost.calls).toEqual([]);
  });
});
