import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { builtinThemes } from '../themes';
import { DEFAULT_EDITOR_SETTINGS, recommendedZoom, STORAGE_KEYS as K, UiStore } from './uiStore.svelte';

const root = () => document.documentElement.style;

function screenOf(width: number, ratio: number) {
  vi.spyOn(window.screen, 'width', 'get').mockReturnValue(width);
  vi.stubGlobal('devicePixelRatio', ratio);
}

function fakeColorScheme(dark: boolean) {
  const listeners: (() => void)[] = [];
  const mql = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.push(fn),
  };
  vi.stubGlobal('matchMedia', () => mql);
  return (nowDark: boolean) => {
    dark = nowDark;
    listeners.forEach((fn) => fn());
  };
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('style');
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('stored sizes', () => {
  it.each([
    // key, stored text, field, expected
    [K.sidebarWidth, null, 'sidebarWidth', 240],
    [K.sidebarWidth, '900', 'sidebarWidth', 480],
    [K.sidebarWidth, '100', 'sidebarWidth', 160],
    [K.sidebarWidth, '300px', 'sidebarWidth', 300],
    [K.sidebarWidth, 'Infinity', 'sidebarWidth', 240],
    [K.rightPanelWidth, '', 'rightPanelWidth', 280],
    [K.rightPanelWidth, '520', 'rightPanelWidth', 500],
    [K.splitRatio, 'abc', 'splitRatio', 0.5],
    [K.splitRatio, '0.1', 'splitRatio', 0.2],
    [K.splitRatio, '0.65', 'splitRatio', 0.65],
    [K.zoom, '3', 'zoomLevel', 2],
    [K.zoom, '1.25', 'zoomLevel', 1.25],
  ] as const)('%s stored as %j starts %s at %f', (key, stored, field, expected) => {
    if (stored !== null) localStorage.setItem(key, stored);
    const store = new UiStore();
    expect(store[field]).toBe(expected);
    // The clamped value is not written back until the user sets one.
    expect(localStorage.getItem(key)).toBe(stored);
  });

  it.each([
    ['setSidebarWidth', 100, 'sidebarWidth', K.sidebarWidth, 160],
    ['setSidebarWidth', 321.5, 'sidebarWidth', K.sidebarWidth, 321.5],
    ['setRightPanelWidth', 9999, 'rightPanelWidth', K.rightPanelWidth, 500],
    ['setSplitRatio', 0.95, 'splitRatio', K.splitRatio, 0.8],
    ['setSplitRatio', 0.3, 'splitRatio', K.splitRatio, 0.3],
  ] as const)('%s(%f) sets and stores %f', (op, value, field, key, expected) => {
    const store = new UiStore();
    store[op](value);
    expect(store[field]).toBe(expected);
    expect(localStorage.getItem(key)).toBe(String(expected));
  });

  it('keeps working when storage refuses writes', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const store = new UiStore();
    store.setSidebarWidth(300);
    store.zoomIn();
    expect([store.sidebarWidth, store.zoomLevel]).toEqual([300, 1.1]);
  });
});

describe('zoom', () => {
  it.each([
    ['zoomIn', 1.9, 2],
    ['zoomIn', 2, 2],
    ['zoomIn', 1.1, 1.2],
    ['zoomOut', 0.5, 0.5],
    ['zoomOut', 0.6, 0.5],
    ['zoomOut', 1, 0.9],
    ['resetZoom', 1.7, 1],
  ] as const)('%s at %f gives %f, marked as the user’s', (op, from, expected) => {
    const store = new UiStore();
    store.setZoom(from);
    expect(localStorage.getItem(K.zoomUserSet)).toBeNull();
    store[op]();
    expect(store.zoomLevel).toBe(expected);
    expect(localStorage.getItem(K.zoom)).toBe(String(expected));
    expect(localStorage.getItem(K.zoomUserSet)).toBe('1');
  });

  it.each([
    ['not a number', 'x', 1],
    ['NaN', NaN, 1],
    ['too large', 7, 2],
    ['many decimals', 1.26, 1.3],
    ['too small', 0.1, 0.5],
  ])('setZoom with %s gives %f', (_what, value, expected) => {
    const store = new UiStore();
    store.setZoom(value);
    expect(store.zoomLevel).toBe(expected);
  });

  it('scales the root so the page fills the window, and clears it at 1', () => {
    const store = new UiStore();
    store.setZoom(1.25);
    expect(store.zoomLevel).toBe(1.3);
    store.setZoom(0.5);
    expect([root().transform, root().width, root().height, root().transformOrigin]).toEqual(['scale(0.5)', '200%', '200%', 'top left']);
    store.setZoom(1);
    expect([root().transform, root().width, root().height, root().transformOrigin]).toEqual(['', '', '', 'top left']);
  });
});

describe('recommendedZoom', () => {
  it.each([
    [3840, 1, 1.2],
    [3840, 2, 1],
    [2560, 1, 1.1],
    [2560, 1.49, 1.1],
    [2560, 1.5, 1],
    [2559, 1, 1],
    [1920, 1, 1],
    [0, 1, 1],
    [NaN, 1, 1],
    [-3840, 1, 1],
    [3840, 0, 1.2],
    [3840, NaN, 1.2],
    [3840, -2, 1.2],
  ])('width %f at ratio %f gives %f', (w, r, expected) => {
    expect(recommendedZoom(w, r)).toBe(expected);
  });

  it('reads the screen, else the window width', () => {
    screenOf(3840, 1);
    expect(recommendedZoom()).toBe(1.2);
    vi.spyOn(window.screen, 'width', 'get').mockReturnValue(0);
    vi.stubGlobal('innerWidth', 2600);
    expect(recommendedZoom()).toBe(1.1);
  });
});

describe('start-up zoom', () => {
  type Stored = Partial<Record<(typeof K)[keyof typeof K], string>>;
  it.each<[string, Stored, number, number, number, Stored]>([
    ['first start on a wide screen', {}, 3840, 1, 1.2, { [K.zoom]: '1.2', [K.zoomAutoInited]: '1', [K.zoomDpiMigrated]: '1', [K.zoomUserSet]: undefined }],
    ['first start on a scaled wide screen', {}, 3840, 2, 1, { [K.zoom]: '1', [K.zoomAutoInited]: '1' }],
    ['a zoom stored before the first-run flag', { [K.zoom]: '0.8' }, 3840, 1, 0.8, { [K.zoom]: '0.8', [K.zoomAutoInited]: '1' }],
    ['an unreadable stored zoom still counts as stored', { [K.zoom]: 'abc' }, 3840, 1, 1, { [K.zoom]: 'abc', [K.zoomAutoInited]: '1' }],
    ['an old automatic 1.5 drops once', { [K.zoom]: '1.5', [K.zoomAutoInited]: '1' }, 2560, 1, 1.1, { [K.zoom]: '1.1', [K.zoomDpiMigrated]: '1' }],
    ['an old automatic 1.25 on a small screen', { [K.zoom]: '1.25', [K.zoomAutoInited]: '1' }, 1920, 1, 1, { [K.zoom]: '1', [K.zoomDpiMigrated]: '1' }],
    ['a 1.5 the user chose stays', { [K.zoom]: '1.5', [K.zoomAutoInited]: '1', [K.zoomUserSet]: '1' }, 2560, 1, 1.5, { [K.zoom]: '1.5', [K.zoomDpiMigrated]: '1' }],
    ['the correction ran before', { [K.zoom]: '1.5', [K.zoomAutoInited]: '1', [K.zoomDpiMigrated]: '1' }, 2560, 1, 1.5, { [K.zoom]: '1.5' }],
    ['a zoom that no version picked', { [K.zoom]: '1.4', [K.zoomAutoInited]: '1' }, 2560, 1, 1.4, { [K.zoom]: '1.4', [K.zoomDpiMigrated]: '1' }],
    ['an old automatic 1.25 on a 4K screen', { [K.zoom]: '1.25', [K.zoomAutoInited]: '1' }, 3840, 1, 1.2, { [K.zoom]: '1.2' }],
    ['an old 1.5 on a scaled screen', { [K.zoom]: '1.5', [K.zoomAutoInited]: '1' }, 3840, 2, 1, { [K.zoom]: '1', [K.zoomUserSet]: undefined }],
  ])('%s', (_what, before, width, ratio, zoom, after) => {
    for (const [k, v] of Object.entries(before)) localStorage.setItem(k, v!);
    screenOf(width, ratio);
    const store = new UiStore();
    store.init();
    expect(store.zoomLevel).toBe(zoom);
    for (const [k, v] of Object.entries(after)) expect(localStorage.getItem(k), k).toBe(v ?? null);
    expect(root().transform).toBe(zoom === 1 ? '' : `scale(${zoom})`);
  });
});

describe('right panels', () => {
  it('shows one right panel at a time beside an independent outline', () => {
    const store = new UiStore();
    const visible = () => [store.draftVisible, store.snapshotVisible, store.statsVisible, store.templateVisible];
    store.toggleStats();
    store.toggleStats();
    expect(store.activeRightPanel).toBeNull();
    store.toggleDraft();
    store.toggleOutline();
    expect(visible()).toEqual([true, false, false, false]);
    store.toggleStats();
    expect(store.activeRightPanel).toBe('stats');
    expect(visible()).toEqual([false, false, true, false]);
    store.toggleTemplate();
    store.toggleSnapshot();
    expect(visible()).toEqual([false, true, false, false]);
    expect(store.outlineVisible).toBe(true);
  });

  it('flips the plain flags', () => {
    const store = new UiStore();
    expect([store.sidebarVisible, store.zenMode, store.settingsOpen, store.sidebarFileDragActive]).toEqual([true, false, false, false]);
    store.toggleSidebar();
    store.toggleZen();
    store.toggleSettings();
    expect([store.sidebarVisible, store.zenMode, store.settingsOpen]).toEqual([false, true, true]);
  });
});

describe('editor settings', () => {
  it.each([
    ['absent', null, {}],
    ['not JSON', '{font', {}],
    ['an array', '[1]', {}],
    ['null', 'null', {}],
    ['one field', '{"fontSize":18}', { fontSize: 18 }],
    ['unknown and odd fields as stored', '{"maxWidth":3000,"future":"x"}', { maxWidth: 3000, future: 'x' }],
  ])('reads %s over the defaults', (_what, stored, overlay) => {
    if (stored !== null) localStorage.setItem(K.settings, stored);
    expect(new UiStore().editorSettings).toEqual({ ...DEFAULT_EDITOR_SETTINGS, ...overlay });
  });

  it('updates one field, keeps the others, applies and stores the whole record', () => {
    localStorage.setItem(K.settings, '{"lineHeight":2,"future":true}');
    const store = new UiStore();
    store.updateEditorSettings({ fontSize: 20 });
    expect(JSON.parse(localStorage.getItem(K.settings)!)).toEqual({ ...DEFAULT_EDITOR_SETTINGS, lineHeight: 2, future: true, fontSize: 20 });
    expect(root().getPropertyValue('--quillory-editor-font-size')).toBe('20px');
    expect(root().getPropertyValue('--quillory-editor-line-height')).toBe('2');
    expect(root().getPropertyValue('--quillory-editor-max-width')).toBe('720px');
    expect(root().getPropertyValue('--quillory-editor-font')).toBe(DEFAULT_EDITOR_SETTINGS.fontFamily);
  });
});

describe('theme', () => {
  it('starts from the stored id and applies it at init', () => {
    localStorage.setItem('quillory-theme', 'sepia');
    const store = new UiStore();
    store.init();
    expect([store.themeId, store.currentTheme.id]).toEqual(['sepia', 'sepia']);
    expect(root().getPropertyValue('--quillory-bg')).toBe('#f5f0e8');
    expect(root().getPropertyValue('--quillory-editor-line-height')).toBe('1.8');
  });

  it('setTheme stores, resolves and applies; an unknown id shows Light', () => {
    const store = new UiStore();
    store.setTheme('dracula');
    expect(localStorage.getItem('quillory-theme')).toBe('dracula');
    expect(store.currentTheme).toBe(builtinThemes[5]);
    expect(root().getPropertyValue('--quillory-bg')).toBe('#282a36');
    store.setTheme('typora-404');
    expect([store.themeId, store.currentTheme.id]).toEqual(['typora-404', 'light']);
  });

  it('follows the system scheme only while "system" is chosen', () => {
    const switchSystem = fakeColorScheme(false);
    const store = new UiStore();
    store.init();
    expect(store.currentTheme.id).toBe('light');
    switchSystem(true);
    expect(store.currentTheme.id).toBe('dark');
    expect(root().getPropertyValue('--quillory-bg')).toBe('#1c1c1e');
    store.setTheme('sepia');
    switchSystem(false);
    expect(store.currentTheme.id).toBe('sepia');
    expect(root().getPropertyValue('--quillory-bg')).toBe('#f5f0e8');
  });
});
