// The two frame hosts against a stand-in page: what they post to it, what its messages do,
// and that messages from any other window are ignored.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const core = vi.hoisted(() => ({ calls: [] as unknown[][], failWrite: false }));
vi.mock('../bindings', () => ({
  commands: {
    setWindowAppearance: async () => null,
    registerWriteIgnore: async (path: string) => (core.calls.push(['ignore', path]), { status: 'ok', data: null }),
    writeFile: async (path: string, content: string) => {
      core.calls.push(['write', path, content]);
      return core.failWrite ? { status: 'error', error: 'IO error: disk full' } : { status: 'ok', data: null };
    },
  },
}));

import { tabsStore } from '../workspace';
import { render, settle, unmountAll } from '../workspace/testSupport/mounting';
import type { UiExtension } from './extensionStore.svelte';
import PluginFileEditor from './PluginFileEditor.svelte';
import PluginPanel from './PluginPanel.svelte';

const handler: UiExtension = { pluginId: 'sheet', type: 'file-handler', label: 'Sheet', entryUrl: 'asset://localhost/%2Fplugins%2Fsheet%2Findex.html', fileExtensions: ['.csv'] };
const panel: UiExtension = { pluginId: 'words', type: 'panel', label: 'Words', entryUrl: 'about:blank' };

/** The page in the frame: what the host posted to it, and a way to speak as it (or as another window). */
function page(root: HTMLElement) {
  const frame = root.querySelector('iframe') as HTMLIFrameElement;
  const win = frame.contentWindow as Window;
  const received: unknown[] = [];
  vi.spyOn(win, 'postMessage').mockImplementation((m: unknown) => void received.push(m));
  return {
    frame,
    received,
    loaded: () => frame.dispatchEvent(new Event('load')),
    say: (data: unknown, source: Window | null = win) => window.dispatchEvent(new MessageEvent('message', { data, source })),
  };
}

beforeEach(() => {
  core.calls = [];
  core.failWrite = false;
  tabsStore.closeAll();
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('PluginFileEditor', () => {
  it('opens the file in the page once loaded, and saves what the page sends back', async () => {
    tabsStore.openTabInPane('pane-1', '/p/data.csv', 'a,b');
    const root = render(PluginFileEditor, { extension: handler, paneId: 'pane-1' });
    const p = page(root);
    expect(p.frame.title).toBe('Sheet');
    expect(p.frame.getAttribute('sandbox')).not.toContain('allow-top-navigation');
    await settle(1);
    expect(p.received).toEqual([]); // nothing before the page has loaded
    p.loaded();
    await settle(1);
    expect(p.received).toContainEqual({ type: 'file-open', filePath: '/p/data.csv', content: 'a,b' });
    expect(p.received.some((m) => (m as { type: string }).type === 'theme-update')).toBe(true);

    p.received.length = 0;
    p.say({ type: 'mark-dirty' });
    expect(tabsStore.activeTab?.isDirty).toBe(true);
    p.say({ type: 'file-save', filePath: '/p/data.csv', content: 'a,b\n1,2' });
    await settle(2);
    expect(core.calls).toEqual([
      ['ignore', '/p/data.csv'],
      ['write', '/p/data.csv', 'a,b\n1,2'],
    ]);
    expect(tabsStore.activeTab).toMatchObject({ content: 'a,b\n1,2', isDirty: false });
    // The stored text changed, so the page is told the file again.
    expect(p.received).toContainEqual({ type: 'file-open', filePath: '/p/data.csv', content: 'a,b\n1,2' });
  });

  it('ignores saves of other files, malformed saves and other windows, and keeps a failed save dirty', async () => {
    tabsStore.openTabInPane('pane-1', '/p/data.csv', 'a');
    const p = page(render(PluginFileEditor, { extension: handler }));
    p.loaded();
    await settle(1);
    const other = {} as Window;
    p.say({ type: 'file-save', filePath: '/p/other.csv', content: 'x' });
    p.say({ type: 'file-save', filePath: '', content: 'x' });
    p.say({ type: 'file-save', filePath: '/p/data.csv', content: 7 });
    p.say({ type: 'file-save', filePath: '/p/data.csv', content: 'x' }, other);
    p.say({ type: 'mark-dirty' }, other);
    p.say({ type: 'mark-dirty' }, window);
    await settle(2);
    expect(core.calls).toEqual([]);
    expect(tabsStore.activeTab?.isDirty).toBe(false);

    core.failWrite = true;
    p.say({ type: 'mark-dirty' });
    p.say({ type: 'file-save', filePath: '/p/data.csv', content: 'new' });
    await settle(2);
    expect(core.calls.map((c) => c[0])).toEqual(['ignore', 'write']);
    expect(tabsStore.activeTab).toMatchObject({ content: 'a', isDirty: true });
  });
});

describe('PluginPanel', () => {
  it('sends the active tab text and the theme, and navigates only for its own frame', async () => {
    tabsStore.openTabInPane('pane-1', '/p/ch1.md', '# One');
    const onNavigate = vi.fn();
    const root = render(PluginPanel, { extension: panel, onNavigate });
    const p = page(root);
    tabsStore.updateContent(tabsStore.activeTab!.id, '# One!');
    await settle(1);
    expect(p.received).toContainEqual({ type: 'content-update', content: '# One!' });
    p.say({ type: 'navigate', position: 12 });
    p.say({ type: 'navigate', position: '12' });
    p.say({ type: 'navigate', position: 3 }, {} as Window);
    p.say({ type: 'navigate', position: 4 }, window);
    expect(onNavigate.mock.calls).toEqual([[12]]);
  });
});
