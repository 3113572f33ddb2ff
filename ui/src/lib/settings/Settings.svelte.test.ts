// The settings dialog frame in a real DOM: navigation, search with jump and flash, the
// keys and clicks that close it, plugin pages, the sidebar rows writing through the
// settings store, and the shortcuts section with its recorder.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

const core = vi.hoisted(() => ({ calls: [] as unknown[][], portable: { enabled: false, data_root: '' }, answers: {} as Record<string, unknown> }));
vi.mock('../bindings', () => ({
  commands: new Proxy(
    {},
    {
      get: (_t, name: string) => {
        if (name === 'isPortableMode') return async () => core.portable;
        if (name === 'getImageHostSettings') return async () => ({ status: 'ok', data: { hosts: [], auto_on_paste: false } });
        return async (...args: unknown[]) => {
          core.calls.push([name, ...args]);
          return { status: 'ok', data: core.answers[name] ?? null };
        };
      },
    },
  ),
}));

import { shortcutStore } from '../actions';
import { i18n } from '../i18n';
import { DEFAULT_EDITOR_SETTINGS, uiStore } from '../shell';
import { settingsStore } from './settingsStore.svelte';
import Settings from './Settings.svelte';

let component: ReturnType<typeof mount> | null = null;
let target: HTMLElement;
let closed: number;

async function open(): Promise<void> {
  target = document.createElement('div');
  document.body.append(target);
  component = mount(Settings, { target, props: { onClose: () => closed++ } });
  flushSync();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
}

const q = (id: string) => target.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const navLabels = () => [...target.querySelectorAll('nav .item')].map((b) => b.textContent?.trim());
const search = q.bind(null, 'settings-search-input') as () => HTMLInputElement;

function type(text: string): void {
  const input = search();
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

function key(el: EventTarget, k: string): void {
  el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  flushSync();
}

beforeEach(() => {
  i18n.locale = 'en';
  closed = 0;
  core.calls = [];
  core.answers = {};
  core.portable = { enabled: false, data_root: '' };
  settingsStore.effective.view.sidebar_font_size = 14;
  settingsStore.dirPath = null;
  settingsStore.effective.is_project_scoped = false;
});
afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('settings dialog', () => {
  it('opens on Editor with the sections and the plugin pages in order', async () => {
    await open();
    expect(navLabels()).toEqual(['Editor', 'Theme', 'Shortcuts', 'Templates', 'Plugins', 'Image Hosts', 'Publish', 'Sync', 'AI Talk', 'AI Agent']);
    expect(q('settings-section-editor')!.classList.contains('active')).toBe(true);
    expect(q('settings-sidebar-font-size')).not.toBeNull();
    expect(q('portable-mode-banner')).toBeNull();
    q('settings-section-image-hosts')!.click();
    flushSync();
    await vi.waitFor(() => expect(q('settings-content')!.textContent).toContain('No image host configured yet. Add one below.'));
    q('settings-section-sync')!.click();
    flushSync();
    expect(q('settings-content')!.textContent).toContain('Open a project to configure sync.');
  });

  it('shows the data root in portable mode', async () => {
    core.portable = { enabled: true, data_root: '/opt/quillory/data' };
    await open();
    expect(q('portable-mode-banner')?.textContent).toBe('/opt/quillory/data');
  });

  it('searches, jumps to the control and flashes it for 1.4 seconds', async () => {
    await open();
    q('settings-section-theme')!.click();
    type('   ');
    expect(q('settings-search-results')).toBeNull();
    type('zzz');
    expect(q('settings-search-results')!.textContent).toContain('No matches.');
    key(search(), 'Enter');
    expect(search().value).toBe('zzz');

    vi.useFakeTimers();
    type('sidebar font');
    expect([...q('settings-search-results')!.querySelectorAll('button')].map((b) => b.textContent?.trim())).toEqual([
      'Sidebar font size',
    ]);
    key(search(), 'Enter');
    expect(search().value).toBe('');
    expect(q('settings-section-editor')!.classList.contains('active')).toBe(true);
    vi.advanceTimersByTime(20); // the next animation frame
    const control = q('settings-sidebar-font-size')!;
    expect(control.classList.contains('settings-search-flash')).toBe(true);
    vi.advanceTimersByTime(1400);
    expect(control.classList.contains('settings-search-flash')).toBe(false);
  });

  it('Escape in the search clears it and closes the dialog; the overlay closes it, the dialog does not', async () => {
    await open();
    type('webdav');
    key(search(), 'Escape');
    expect(search().value).toBe('');
    expect(closed).toBe(1);
    q('settings-dialog')!.click();
    expect(closed).toBe(1);
    q('settings-overlay')!.click();
    expect(closed).toBe(2);
  });

  it("hosts each assistant's settings form and opens its panel", async () => {
    await open();
    for (const [plugin, form] of [
      ['ai-agent', 'agent-settings'],
      ['ai-talk', 'ai-talk-settings'],
    ]) {
      q(`settings-section-plugin:${plugin}`)!.click();
      flushSync();
      expect(q('settings-content')!.textContent).toContain('Loading settings…');
      await vi.waitFor(() => expect(q(form)).not.toBeNull());
      // The full form, not the drawer's compact one.
      expect(q(form)!.classList.contains('compact')).toBe(false);
    }
    q('open-in-panel-ai-talk')!.click();
    expect(closed).toBe(1);
  });

  it('writes the sidebar rows through the settings store', async () => {
    await open();
    const select = q('settings-sidebar-font-size') as HTMLSelectElement;
    select.value = '17';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await vi.waitFor(() => expect(core.calls.some((c) => c[0] === 'writeGlobalSettings')).toBe(true));
    expect(core.calls.find((c) => c[0] === 'writeGlobalSettings')![1]).toMatchObject({ sidebar_font_size: 17 });
    await vi.waitFor(() => expect(settingsStore.effective.view.sidebar_font_size).toBe(17));
  });
});

describe('the plugins page', () => {
  const installed = (id: string, builtin: boolean, enabled: boolean) => ({
    id,
    name: id === 'words' ? 'Word Lens' : id,
    version: '2.0.0',
    permissions: ['editor:read'],
    active: enabled,
    ui: null,
    description: null,
    author: 'Ann',
    icon: null,
    builtin,
    enabled,
  });
  const cardIds = () => [...target.querySelectorAll('[data-testid^="plugin-card-"]')].map((c) => c.getAttribute('data-testid')!.slice('plugin-card-'.length));
  const settle = async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    flushSync();
  };

  it('with no plugins shows the AI cards, always on and configurable, and says none is installed', async () => {
    await open();
    q('settings-section-plugins')!.click();
    flushSync();
    await settle();
    expect(core.calls.filter(([name]) => name === 'listPlugins')).toHaveLength(1);
    expect(cardIds()).toEqual(['ai-talk', 'ai-agent']);
    expect(target.textContent).toContain('No plugins installed.');
    expect(target.textContent).toContain('Plugin settings apply globally (no project open).');
    for (const id of ['ai-talk', 'ai-agent']) {
      const switchBox = q(`plugin-switch-${id}`) as HTMLInputElement;
      expect(switchBox.disabled).toBe(true);
      expect(switchBox.closest('label')!.title).toBe('Built-in panel — always on');
    }
    q('plugin-card-ai-agent')!.querySelector<HTMLButtonElement>('[aria-label="Configure AI Agent"]')!.click();
    flushSync();
    expect(q('settings-section-plugin:ai-agent')!.classList.contains('active')).toBe(true);
  });

  it('groups the installed plugins, switches one through the core and reads the list again', async () => {
    core.answers.listPlugins = [installed('canvas', true, true), installed('words', false, false)];
    await open();
    q('settings-section-plugins')!.click();
    flushSync();
    await settle();
    expect(cardIds()).toEqual(['ai-talk', 'ai-agent', 'canvas', 'words']);
    expect([...target.querySelectorAll('[data-testid="settings-plugins"] h4')].map((h) => h.textContent)).toEqual(['Built-in', 'Community']);
    const words = q('plugin-card-words')!;
    expect(words.textContent).toContain('v2.0.0');
    expect(words.querySelector('[aria-label^="Configure"]')).toBeNull();
    expect(words.querySelector<HTMLButtonElement>('[aria-label="Reload plugin"]')!.disabled).toBe(true);

    core.calls = [];
    (q('plugin-switch-words') as HTMLInputElement).click();
    await settle();
    expect(core.calls.map(([name, ...args]) => [name, ...args])).toEqual([['setPluginEnabled', 'words', true], ['listPlugins']]);

    // Another page and back: the list is not read again while the dialog stays open.
    q('settings-section-editor')!.click();
    q('settings-section-plugins')!.click();
    flushSync();
    await settle();
    expect(core.calls.filter(([name]) => name === 'listPlugins')).toHaveLength(1);
  });

  it('creates a plugin from the dialog: hints while typing, Escape closes only the dialog', async () => {
    core.answers.listPlugins = [installed('words', false, true)];
    core.answers.scaffoldPlugin = '/home/ann/.quillory/plugins/lens';
    await open();
    q('settings-section-plugins')!.click();
    flushSync();
    await settle();
    target.querySelector<HTMLButtonElement>('[aria-label="Add plugin"]')!.click();
    flushSync();
    [...target.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === 'Create from template…')!.click();
    flushSync();
    const id = q('new-plugin-id') as HTMLInputElement;
    const create = [...q('new-plugin-dialog')!.querySelectorAll('button')].find((b) => b.textContent === 'Create')!;
    const typeId = (text: string) => {
      id.value = text;
      id.dispatchEvent(new Event('input', { bubbles: true }));
      flushSync();
    };
    typeId('words');
    expect(q('new-plugin-hint')!.textContent).toBe('A plugin with this ID already exists');
    expect(create.disabled).toBe(true);
    typeId('Lens');
    expect(q('new-plugin-hint')!.textContent).toBe('ID must be lowercase letters, digits, or hyphens, starting with a letter or digit');
    typeId('lens');
    expect(q('new-plugin-hint')).toBeNull();
    expect((q('new-plugin-name') as HTMLInputElement).placeholder).toBe('lens');

    key(id, 'Escape');
    expect(q('new-plugin-dialog')).toBeNull();
    expect(closed).toBe(0);

    [...target.querySelectorAll<HTMLButtonElement>('[aria-label="Add plugin"]')][0].click();
    flushSync();
    [...target.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === 'Create from template…')!.click();
    flushSync();
    const again = q('new-plugin-id') as HTMLInputElement;
    again.value = 'lens';
    again.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    core.calls = [];
    key(again, 'Enter');
    await settle();
    expect(core.calls).toEqual([['scaffoldPlugin', 'lens', null], ['listPlugins'], ['revealInFileManager', '/home/ann/.quillory/plugins/lens']]);
    expect(q('new-plugin-dialog')).toBeNull();
  });
});

describe('editor section', () => {
  const field = <T extends HTMLElement>(id: string) => q(id) as T;
  const rootVar = (name: string) => document.documentElement.style.getPropertyValue(name);

  function choose(id: string, value: string): void {
    const select = field<HTMLSelectElement>(id);
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    flushSync();
  }

  function enter(input: HTMLInputElement, value: string): void {
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
  }

  beforeEach(() => {
    localStorage.removeItem('quillory-settings');
    uiStore.editorSettings = { ...DEFAULT_EDITOR_SETTINGS };
    uiStore.applyEditorSettings();
  });

  it('shows the stored values; the default font is none of the six choices', async () => {
    uiStore.editorSettings = { ...DEFAULT_EDITOR_SETTINGS, maxWidth: 2000, autoSaveMinutes: 10, indentStyle: 'tab' };
    await open();
    expect(field<HTMLSelectElement>('settings-language').value).toBe('en');
    expect(field<HTMLSelectElement>('settings-autosave').value).toBe('10');
    expect(field<HTMLSelectElement>('settings-indent').value).toBe('tab');
    expect(field<HTMLSelectElement>('settings-font').selectedIndex).toBe(-1);
    expect(field<HTMLSelectElement>('settings-size').value).toBe('16');
    expect(field<HTMLSelectElement>('settings-line-height').value).toBe('1.8');
    expect(field<HTMLInputElement>('settings-width').value).toBe('1600');
    expect(field<HTMLInputElement>('settings-width-number').value).toBe('2000');
    expect(field<HTMLInputElement>('settings-highlight').checked).toBe(true);
    expect(field<HTMLInputElement>('settings-render-images').checked).toBe(true);
    expect([...field('settings-font').querySelectorAll('option')].map((o) => o.textContent)).toEqual([
      'LXGW WenKai',
      'Noto Serif SC',
      'System Serif',
      'System Sans',
      'Source Han Serif',
      'PingFang SC',
    ]);
    expect([...field('settings-size').querySelectorAll('option')].map((o) => o.textContent)).toEqual(
      ['13', '14', '15', '16', '17', '18', '20', '22', '24'].map((s) => `${s}px`),
    );
  });

  it('applies the look at once and stores the whole record', async () => {
    await open();
    choose('settings-size', '20');
    choose('settings-line-height', '2.2');
    choose('settings-font', '"Noto Serif SC", Georgia, serif');
    expect(rootVar('--quillory-editor-font-size')).toBe('20px');
    expect(rootVar('--quillory-editor-line-height')).toBe('2.2');
    expect(rootVar('--quillory-editor-font')).toBe('"Noto Serif SC", Georgia, serif');
    const preview = field('settings-editor-preview');
    expect(preview.style.fontSize).toBe('20px');
    expect(preview.textContent).toContain('落霞与孤鹜齐飞，秋水共长天一色。');
    expect(JSON.parse(localStorage.getItem('quillory-settings')!)).toMatchObject({ fontSize: 20, lineHeight: 2.2, fontFamily: '"Noto Serif SC", Georgia, serif' });
  });

  it.each<[string, string, string, Record<string, unknown>]>([
    ['auto-save off', 'settings-autosave', '0', { autoSaveMinutes: 0 }],
    ['auto-save every minute', 'settings-autosave', '1', { autoSaveMinutes: 1 }],
    ['indent with a tab', 'settings-indent', 'tab', { indentStyle: 'tab' }],
    ['indent with 8 spaces', 'settings-indent', '8', { indentStyle: 8 }],
  ])('%s', async (_what, id, value, stored) => {
    await open();
    choose(id, value);
    expect(uiStore.editorSettings).toMatchObject(stored);
  });

  it('switches match highlighting and image previews', async () => {
    await open();
    field<HTMLInputElement>('settings-highlight').click();
    field<HTMLInputElement>('settings-render-images').click();
    flushSync();
    expect(uiStore.editorSettings).toMatchObject({ highlightMatches: false, renderImages: false });
  });

  it.each<[string, 'settings-width' | 'settings-width-number', string, number, string]>([
    ['typing 300 sets 480', 'settings-width-number', '300', 480, '480'],
    ['typing 12000 sets 9999', 'settings-width-number', '12000', 9999, '1600'],
    ['a fraction is rounded', 'settings-width-number', '1000.4', 1000, '1000'],
    ['the slider sets its value', 'settings-width', '1200', 1200, '1200'],
  ])('width: %s', async (_what, id, typed, stored, slider) => {
    await open();
    enter(field<HTMLInputElement>(id), typed);
    expect(uiStore.editorSettings.maxWidth).toBe(stored);
    expect(rootVar('--quillory-editor-max-width')).toBe(`${stored}px`);
    expect(field<HTMLInputElement>('settings-width').value).toBe(slider);
  });

  it('leaves the typed width in the field until it is left, and ignores an emptied field', async () => {
    await open();
    const number = field<HTMLInputElement>('settings-width-number');
    enter(number, '3');
    expect(uiStore.editorSettings.maxWidth).toBe(480);
    expect(number.value).toBe('3');
    enter(number, '');
    expect(uiStore.editorSettings.maxWidth).toBe(480);
    enter(number, '900');
    expect(uiStore.editorSettings.maxWidth).toBe(900);
    number.dispatchEvent(new FocusEvent('blur'));
    flushSync();
    expect(number.value).toBe('900');
    enter(number, '40');
    number.dispatchEvent(new FocusEvent('blur'));
    flushSync();
    expect(number.value).toBe('480');
  });

  it('switches the language of the window', async () => {
    // Start-up loads both tables; a switch re-renders with the one in the cache.
    await i18n.loadTable('zh-CN');
    await open();
    choose('settings-language', 'zh-CN');
    expect(q('settings-section-editor')!.textContent).toBe('编辑器');
    expect(i18n.locale).toBe('zh-CN');
    expect(localStorage.getItem('quillory-locale')).toBe('zh-CN');
    localStorage.removeItem('quillory-locale');
  });
});

describe('the shortcuts section', () => {
  const badge = (id: string) => q(`shortcut-badge-${id}`);
  const rowIds = () => [...target.querySelectorAll<HTMLElement>('[data-testid^="shortcut-row-"]')].map((r) => r.dataset.testid!.slice(13));

  async function openShortcuts(): Promise<void> {
    shortcutStore.resetAll();
    await open();
    q('settings-section-shortcuts')!.click();
    flushSync();
  }

  function typeQuery(text: string): void {
    const input = q('shortcut-search-input') as HTMLInputElement;
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
  }

  function press(init: KeyboardEventInit): KeyboardEvent {
    const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    (document.activeElement ?? document.body).dispatchEvent(e);
    flushSync();
    return e;
  }

  afterEach(() => shortcutStore.resetAll());

  it('lists the 24 application and 6 formatting shortcuts with their keys as this desktop writes them', async () => {
    await openShortcuts();
    const groups = [...target.querySelectorAll('.group')].map((g) => g.textContent);
    expect(groups).toEqual(['Application', 'Editor Formatting']);
    expect(rowIds()).toEqual(shortcutStore.allCommandIds);
    expect(badge('toggle-sidebar')!.textContent).toBe('Ctrl+Shift+B');
    expect(badge('toggle-sidebar')!.title).toBe('Click to change shortcut');
    expect(badge('save-current-as-template')!.textContent).toBe('—');
    expect((q('shortcut-search-input') as HTMLInputElement).placeholder).toBe(
      'Search by name or key (e.g. "outline", "Ctrl+Shift+P", "Ctrl+B")',
    );
    expect(q('shortcut-reset-all')!.textContent).toBe('Reset All to Defaults');
  });

  it('filters by name or key, hides an empty group and says when nothing matches', async () => {
    await openShortcuts();
    typeQuery('outline');
    expect(rowIds()).toEqual(['toggle-outline']);
    expect([...target.querySelectorAll('.group')].map((g) => g.textContent)).toEqual(['Application']);
    typeQuery('ctrl+b');
    expect(rowIds()).toEqual(['editor-bold']);
    typeQuery('zzz');
    expect(rowIds()).toEqual([]);
    expect(q('shortcut-search-empty')!.textContent).toBe('No shortcuts match your search.');
    (target.querySelector('[aria-label="clear"]') as HTMLElement).click();
    flushSync();
    expect(rowIds()).toHaveLength(30);
    expect(target.querySelector('[aria-label="clear"]')).toBeNull();
  });

  it('records a new key before the window sees it, shows it as customised, and resets it', async () => {
    // The window's own key handler, installed before the dialog, must not see the keys.
    const windowKeys: string[] = [];
    const earlier = (e: KeyboardEvent) => windowKeys.push(e.key);
    window.addEventListener('keydown', earlier);
    try {
      await openShortcuts();
      badge('toggle-sidebar')!.click();
      flushSync();
      expect(q('shortcut-recording-toggle-sidebar')!.textContent).toBe('Press keys...');
      expect(q('shortcut-row-toggle-sidebar')!.classList.contains('recording')).toBe(true);
      press({ key: 'Control', ctrlKey: true });
      expect(q('shortcut-recording-toggle-sidebar')).not.toBeNull();
      const e = press({ key: 'j', code: 'KeyJ', ctrlKey: true, altKey: true });
      expect(e.defaultPrevented).toBe(true);
      expect(windowKeys).toEqual([]);
      expect(shortcutStore.get('toggle-sidebar')).toBe('Cmd+Alt+J');
      expect(localStorage.getItem('quillory-shortcuts')).toBe('{"toggle-sidebar":"Cmd+Alt+J"}');
      expect(badge('toggle-sidebar')!.textContent).toBe('Ctrl+Alt+J');
      expect(badge('toggle-sidebar')!.classList.contains('customized')).toBe(true);

      q('shortcut-reset-toggle-sidebar')!.click();
      flushSync();
      expect(shortcutStore.get('toggle-sidebar')).toBe('Cmd+Shift+B');
      expect(q('shortcut-reset-toggle-sidebar')).toBeNull();
      expect(closed).toBe(0);
    } finally {
      window.removeEventListener('keydown', earlier);
    }
  });

  it('Escape ends a recording and leaves the dialog open; Escape when idle closes it', async () => {
    await openShortcuts();
    badge('editor-bold')!.click();
    flushSync();
    press({ key: 'Escape' });
    expect(q('shortcut-recording-editor-bold')).toBeNull();
    expect(shortcutStore.isCustomized('editor-bold')).toBe(false);
    expect(closed).toBe(0);
    press({ key: 'Escape' });
    expect(closed).toBe(1);
  });

  it('takes a key another command already has without a word, and resets everything at once', async () => {
    await openShortcuts();
    badge('close-tab')!.click();
    flushSync();
    press({ key: 'b', code: 'KeyB', ctrlKey: true });
    expect(shortcutStore.get('close-tab')).toBe('Cmd+B');
    expect(badge('close-tab')!.textContent).toBe('Ctrl+B');
    expect(badge('editor-bold')!.textContent).toBe('Ctrl+B');
    q('shortcut-reset-all')!.click();
    flushSync();
    expect(shortcutStore.overrides).toEqual({});
    expect(badge('close-tab')!.textContent).toBe('Ctrl+W');
  });
});
