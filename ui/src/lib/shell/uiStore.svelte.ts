// The window's layout and appearance: which side areas show, the sizes of the resizable
// areas, zen mode, the settings flag, the editor's look, the interface zoom and the theme.
// Sizes, zoom, editor settings and theme survive restarts in the web view's storage; every
// window reads them once at start and then keeps its own values.
import { applyTheme, DARK_SCHEME_QUERY, loadThemeId, resolveTheme, THEME_STORAGE_KEY, type Theme } from '../themes';

export type RightPanel = 'draft' | 'snapshot' | 'stats' | 'template';

export interface EditorSettings {
  fontFamily: string;
  fontSize: number;
  lineHeight: number;
  maxWidth: number;
  autoSaveMinutes: number;
  indentStyle: 2 | 4 | 8 | 'tab';
  highlightMatches: boolean;
  renderImages: boolean;
  /** Fields written by other versions are carried along untouched. */
  [other: string]: unknown;
}

export const DEFAULT_EDITOR_SETTINGS: Readonly<EditorSettings> = Object.freeze({
  fontFamily: '"LXGW WenKai Screen", "LXGW WenKai", "Noto Serif SC", Georgia, serif',
  fontSize: 16,
  lineHeight: 1.8,
  maxWidth: 720,
  autoSaveMinutes: 5,
  indentStyle: 4,
  highlightMatches: true,
  renderImages: true,
});

export const STORAGE_KEYS = {
  settings: 'quillory-settings',
  sidebarWidth: 'quillory-sidebar-width',
  rightPanelWidth: 'quillory-right-panel-width',
  splitRatio: 'quillory-split-ratio',
  zoom: 'quillory-zoom',
  zoomAutoInited: 'quillory-zoom-auto-inited',
  zoomUserSet: 'quillory-zoom-user-set',
  zoomDpiMigrated: 'quillory-zoom-dpi-v2-migrated',
} as const;

export const LIMITS = {
  sidebarWidth: [160, 480],
  rightPanelWidth: [180, 500],
  splitRatio: [0.2, 0.8],
  zoom: [0.5, 2],
} as const satisfies Record<string, readonly [number, number]>;

// Storage can be disabled or full; layout is never worth an error, so reads fall back to
// defaults and failed writes are dropped.
function readItem(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeItem(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // Kept for this window only.
  }
}

function clamp(v: number, [min, max]: readonly [number, number]): number {
  return Math.min(max, Math.max(min, v));
}

/** The stored text's leading number clamped to `limits`, else `fallback`. Never written back. */
export function readStoredNumber(key: string, limits: readonly [number, number], fallback: number): number {
  const raw = readItem(key);
  const n = raw === null ? NaN : parseFloat(raw);
  return Number.isFinite(n) ? clamp(n, limits) : fallback;
}

export function loadEditorSettings(): EditorSettings {
  try {
    const parsed: unknown = JSON.parse(readItem(STORAGE_KEYS.settings) ?? 'null');
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) {
      return { ...DEFAULT_EDITOR_SETTINGS, ...(parsed as Record<string, unknown>) };
    }
  } catch {
    // Unparsable: defaults.
  }
  return { ...DEFAULT_EDITOR_SETTINGS };
}

/** The zoom that makes text comfortable on a large screen that the system does not scale. */
export function recommendedZoom(
  width: number = globalThis.screen?.width || globalThis.innerWidth || 0,
  ratio: number = globalThis.devicePixelRatio || 1,
): number {
  const w = Number.isFinite(width) && width > 0 ? width : 0;
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  if (w === 0 || r >= 1.5) return 1;
  if (w >= 3840) return 1.2;
  if (w >= 2560) return 1.1;
  return 1;
}

function rootStyle(): CSSStyleDeclaration | null {
  return globalThis.document?.documentElement?.style ?? null;
}

export class UiStore {
  sidebarVisible = $state(true);
  outlineVisible = $state(false);
  activeRightPanel = $state<RightPanel | null>(null);
  sidebarWidth = $state(readStoredNumber(STORAGE_KEYS.sidebarWidth, LIMITS.sidebarWidth, 240));
  rightPanelWidth = $state(readStoredNumber(STORAGE_KEYS.rightPanelWidth, LIMITS.rightPanelWidth, 280));
  splitRatio = $state(readStoredNumber(STORAGE_KEYS.splitRatio, LIMITS.splitRatio, 0.5));
  zenMode = $state(false);
  settingsOpen = $state(false);
  editorSettings = $state<EditorSettings>(loadEditorSettings());
  zoomLevel = $state(readStoredNumber(STORAGE_KEYS.zoom, LIMITS.zoom, 1));
  sidebarFileDragActive = $state(false);
  themeId = $state(loadThemeId());
  // Raw: views compare it with the built-in records, and nothing edits a theme in place.
  currentTheme = $state.raw<Theme>(resolveTheme(this.themeId));

  get draftVisible(): boolean {
    return this.activeRightPanel === 'draft';
  }
  get snapshotVisible(): boolean {
    return this.activeRightPanel === 'snapshot';
  }
  get statsVisible(): boolean {
    return this.activeRightPanel === 'stats';
  }
  get templateVisible(): boolean {
    return this.activeRightPanel === 'template';
  }

  toggleSidebar = (): void => {
    this.sidebarVisible = !this.sidebarVisible;
  };
  toggleOutline = (): void => {
    this.outlineVisible = !this.outlineVisible;
  };
  toggleRightPanel = (panel: RightPanel): void => {
    this.activeRightPanel = this.activeRightPanel === panel ? null : panel;
  };
  toggleDraft = (): void => this.toggleRightPanel('draft');
  toggleSnapshot = (): void => this.toggleRightPanel('snapshot');
  toggleStats = (): void => this.toggleRightPanel('stats');
  toggleTemplate = (): void => this.toggleRightPanel('template');
  toggleZen = (): void => {
    this.zenMode = !this.zenMode;
  };
  toggleSettings = (): void => {
    this.settingsOpen = !this.settingsOpen;
  };

  setSidebarWidth = (px: number): void => {
    this.sidebarWidth = clamp(px, LIMITS.sidebarWidth);
    writeItem(STORAGE_KEYS.sidebarWidth, String(this.sidebarWidth));
  };
  setRightPanelWidth = (px: number): void => {
    this.rightPanelWidth = clamp(px, LIMITS.rightPanelWidth);
    writeItem(STORAGE_KEYS.rightPanelWidth, String(this.rightPanelWidth));
  };
  setSplitRatio = (ratio: number): void => {
    this.splitRatio = clamp(ratio, LIMITS.splitRatio);
    writeItem(STORAGE_KEYS.splitRatio, String(this.splitRatio));
  };

  zoomIn = (): void => this.setZoom(Math.min(this.zoomLevel + 0.1, 2), { userInitiated: true });
  zoomOut = (): void => this.setZoom(Math.max(this.zoomLevel - 0.1, 0.5), { userInitiated: true });
  resetZoom = (): void => this.setZoom(1, { userInitiated: true });

  /** Scales the whole page; one decimal so that repeated steps land on exact values. */
  setZoom = (value: unknown, { userInitiated = false }: { userInitiated?: boolean } = {}): void => {
    const v = typeof value === 'number' && Number.isFinite(value) ? value : 1;
    const z = Math.round(clamp(v, LIMITS.zoom) * 10) / 10;
    this.zoomLevel = z;
    const style = rootStyle();
    if (style) {
      if (z === 1) {
        style.removeProperty('transform');
        style.removeProperty('width');
        style.removeProperty('height');
      } else {
        // Scaled down to 1/z of the window first, so the scaled page fills it exactly.
        style.setProperty('transform', `scale(${z})`);
        style.setProperty('width', `${100 / z}%`);
        style.setProperty('height', `${100 / z}%`);
      }
      style.setProperty('transform-origin', 'top left');
    }
    writeItem(STORAGE_KEYS.zoom, String(z));
    if (userInitiated) writeItem(STORAGE_KEYS.zoomUserSet, '1');
  };

  setTheme = (id: string): void => {
    this.themeId = id;
    this.currentTheme = resolveTheme(id);
    writeItem(THEME_STORAGE_KEY, id);
    applyTheme(this.currentTheme);
  };

  updateEditorSettings = (partial: Partial<EditorSettings>): void => {
    this.editorSettings = { ...this.editorSettings, ...partial };
    this.applyEditorSettings();
    writeItem(STORAGE_KEYS.settings, JSON.stringify(this.editorSettings));
  };

  applyEditorSettings = (): void => {
    const style = rootStyle();
    if (!style) return;
    const s = this.editorSettings;
    style.setProperty('--quillory-editor-font', String(s.fontFamily));
    style.setProperty('--quillory-editor-font-size', `${s.fontSize}px`);
    style.setProperty('--quillory-editor-line-height', String(s.lineHeight));
    style.setProperty('--quillory-editor-max-width', `${s.maxWidth}px`);
  };

  /** Puts the stored look in force; runs once per window, before the shell's first frame. */
  init(): void {
    this.applyEditorSettings();
    applyTheme(this.currentTheme);

    // First run: pick a zoom for the screen, unless one was ever stored.
    if (readItem(STORAGE_KEYS.zoomAutoInited) === null) {
      if (readItem(STORAGE_KEYS.zoom) === null) this.setZoom(recommendedZoom());
      writeItem(STORAGE_KEYS.zoomAutoInited, '1');
    }

    // Once: earlier versions picked 1.25 or 1.5 for screens that now get less; lower such a
    // zoom the user never chose.
    if (readItem(STORAGE_KEYS.zoomDpiMigrated) === null) {
      writeItem(STORAGE_KEYS.zoomDpiMigrated, '1');
      if (readItem(STORAGE_KEYS.zoomAutoInited) !== null && readItem(STORAGE_KEYS.zoomUserSet) === null) {
        const z = parseFloat(readItem(STORAGE_KEYS.zoom) ?? '');
        if (Math.abs(z - 1.25) < 0.001 || Math.abs(z - 1.5) < 0.001) {
          const recommended = recommendedZoom();
          if (recommended < z) this.setZoom(recommended);
        }
      }
    }

    if (this.zoomLevel !== 1) this.setZoom(this.zoomLevel);

    try {
      globalThis.matchMedia?.(DARK_SCHEME_QUERY).addEventListener('change', () => {
        if (this.themeId !== 'system') return;
        this.currentTheme = resolveTheme('system');
        applyTheme(this.currentTheme);
      });
    } catch {
      // No media queries: "system" stays as resolved at start.
    }
  }
}

export const uiStore = new UiStore();
if (typeof document !== 'undefined') uiStore.init();
