// Keyboard shortcuts: the key-string grammar ("Cmd+Shift+P": modifiers first, the key last;
// "Cmd" is Meta or Control), matching, recording and display of key strings, and
// `shortcutStore`, which holds the 30 configurable shortcuts with the user's overrides.
import { i18n } from '../i18n';

export const SHORTCUTS_STORAGE_KEY = 'quillory-shortcuts';

/** The configurable shortcuts in matching order: the earlier of two equal keys wins. */
export const DEFAULT_SHORTCUTS: Readonly<Record<string, string>> = Object.freeze({
  'toggle-sidebar': 'Cmd+Shift+B',
  'toggle-outline': 'Cmd+Shift+1',
  'toggle-draft': 'Cmd+Shift+2',
  'toggle-snapshot': 'Cmd+Shift+3',
  'toggle-stats': 'Cmd+Shift+4',
  'toggle-template': 'Cmd+Alt+5',
  'save-current-as-template': '',
  'toggle-zen': 'Cmd+Alt+Z',
  'command-palette': 'Cmd+Shift+P',
  'toggle-split': 'Cmd+\\',
  'new-file': 'Cmd+N',
  'open-directory': 'Cmd+O',
  'export-project': 'Cmd+P',
  'close-tab': 'Cmd+W',
  'rename-file': 'Cmd+Shift+R',
  'move-file': 'Cmd+M',
  'open-settings': 'Cmd+,',
  'go-to-line': 'Cmd+G',
  'toggle-mindmap': 'Cmd+Shift+M',
  'toggle-ai-talk': 'Cmd+Shift+L',
  'toggle-ai-agent': 'Cmd+Shift+I',
  'ai-talk-new-session': 'Cmd+Alt+N',
  'ai-agent-new-session': 'Cmd+Alt+Shift+N',
  'ai-talk-save-chat': 'Cmd+Alt+S',
  'editor-bold': 'Cmd+B',
  'editor-italic': 'Cmd+I',
  'editor-link': 'Cmd+K',
  'editor-heading': 'Cmd+H',
  'editor-code-inline': 'Cmd+E',
  'editor-strikethrough': 'Cmd+Shift+X',
});

export const SHORTCUT_LABEL_KEYS: Readonly<Record<string, string>> = Object.freeze({
  'toggle-sidebar': 'command.toggleSidebar',
  'toggle-outline': 'command.toggleOutline',
  'toggle-draft': 'command.toggleDraft',
  'toggle-snapshot': 'command.toggleSnapshot',
  'toggle-stats': 'command.toggleStats',
  'toggle-template': 'command.toggleTemplate',
  'save-current-as-template': 'command.saveCurrentAsTemplate',
  'toggle-zen': 'command.toggleZen',
  'command-palette': 'command.commandPalette',
  'toggle-split': 'command.toggleSplit',
  'new-file': 'command.newFile',
  'open-directory': 'command.openDirectory',
  'export-project': 'command.exportProject',
  'close-tab': 'command.closeTab',
  'rename-file': 'command.renameFile',
  'move-file': 'command.moveFile',
  'open-settings': 'command.openSettings',
  'go-to-line': 'command.goToLine',
  'toggle-mindmap': 'command.toggleMindmap',
  'toggle-ai-talk': 'command.toggleAiTalk',
  'toggle-ai-agent': 'command.toggleAiAgent',
  'ai-talk-new-session': 'command.aiTalkNewSession',
  'ai-agent-new-session': 'command.aiAgentNewSession',
  'ai-talk-save-chat': 'command.aiTalkSaveChat',
  'editor-bold': 'command.bold',
  'editor-italic': 'command.italic',
  'editor-link': 'command.insertLink',
  'editor-heading': 'command.toggleHeading',
  'editor-code-inline': 'command.inlineCode',
  'editor-strikethrough': 'command.strikethrough',
});

export const EDITOR_FORMATTING_IDS: readonly string[] = Object.freeze([
  'editor-bold',
  'editor-italic',
  'editor-link',
  'editor-heading',
  'editor-code-inline',
  'editor-strikethrough',
]);

type KeyEventLike = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** Whether a key-down matches a key string. */
export function matchShortcut(e: KeyEventLike, keyString: string): boolean {
  if (!keyString) return false;
  const parts = keyString.split('+');
  const key = parts[parts.length - 1];
  const mods = parts.slice(0, -1).map((p) => p.toLowerCase());
  if ((e.metaKey || e.ctrlKey) !== mods.includes('cmd')) return false;
  if (e.shiftKey !== mods.includes('shift')) return false;
  if (e.altKey !== mods.includes('alt')) return false;
  const pressed = e.key === ' ' ? 'Space' : e.key;
  if (pressed.toLowerCase() === key.toLowerCase()) return true;
  // The physical key, for a character that Shift or Alt turned into another one.
  if (/^[0-9]$/.test(key)) return e.code === `Digit${key}`;
  if (/^[a-zA-Z]$/.test(key)) return e.code === `Key${key.toUpperCase()}`;
  return false;
}

const MODIFIER_KEYS = new Set(['Meta', 'Control', 'Alt', 'Shift']);

/** The key string of a key-down, or null for a modifier pressed alone. */
export function recordShortcut(e: KeyEventLike): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const parts: string[] = [];
  if (e.metaKey || e.ctrlKey) parts.push('Cmd');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  let key = e.key === ' ' ? 'Space' : e.key.length === 1 ? e.key.toUpperCase() : e.key;
  // Alt composes another character on many layouts; the physical key is what was meant.
  if (e.altKey && e.code) {
    const physical = /^Digit([0-9])$/.exec(e.code) ?? /^Key([A-Z])$/.exec(e.code);
    if (physical) key = physical[1];
  }
  parts.push(key);
  return parts.join('+');
}

export function isApplePlatform(userAgent: string = globalThis.navigator?.userAgent ?? ''): boolean {
  return /mac|iphone|ipad|ipod/i.test(userAgent);
}

const KEY_NAMES: Readonly<Record<string, string>> = {
  Space: '␣',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Escape: 'Esc',
};

/** A key string as the user reads it: "Ctrl+Shift+P" here, "⇧⌘P" on Apple platforms. */
export function displayShortcut(keyString: string, userAgent?: string): string {
  if (!keyString) return '';
  const parts = keyString.split('+');
  const rawKey = parts[parts.length - 1];
  const key = KEY_NAMES[rawKey] ?? rawKey;
  const mods = new Set(parts.slice(0, -1).map((p) => p.toLowerCase()));
  if (isApplePlatform(userAgent)) {
    return (
      (mods.has('ctrl') ? '⌃' : '') +
      (mods.has('alt') ? '⌥' : '') +
      (mods.has('shift') ? '⇧' : '') +
      (mods.has('cmd') ? '⌘' : '') +
      key
    );
  }
  const shown: string[] = [];
  if (mods.has('cmd') || mods.has('ctrl')) shown.push('Ctrl');
  if (mods.has('alt')) shown.push('Alt');
  if (mods.has('shift')) shown.push('Shift');
  shown.push(key);
  return shown.join('+');
}

/** Whether a row of the settings list passes the search; blanks never count. */
export function shortcutRowMatches(label: string, keyString: string, display: string, query: string): boolean {
  if (query.trim() === '') return true;
  const squash = (s: string) => s.toLowerCase().replace(/\s+/g, '');
  const q = squash(query);
  return [label, keyString, display].some((s) => squash(s).includes(q));
}

type Translate = (key: string) => string;

interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function browserStorage(): KeyValueStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function loadOverrides(storage: KeyValueStorage | null): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(SHORTCUTS_STORAGE_KEY) ?? 'null');
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) return parsed as Record<string, string>;
  } catch {
    // Unreadable: the defaults apply.
  }
  return {};
}

export class ShortcutStore {
  /** Replaced, never changed in place, so everything shown from it follows. */
  overrides = $state.raw<Record<string, string>>({});
  readonly defaults = DEFAULT_SHORTCUTS;
  readonly allCommandIds: readonly string[] = Object.keys(DEFAULT_SHORTCUTS);
  readonly appCommandIds: readonly string[] = this.allCommandIds.filter((id) => !EDITOR_FORMATTING_IDS.includes(id));
  readonly editorCommandIds = EDITOR_FORMATTING_IDS;
  #translate: Translate | null = null;
  readonly #storage: KeyValueStorage | null;

  constructor(storage: KeyValueStorage | null = browserStorage()) {
    this.#storage = storage;
    this.overrides = loadOverrides(storage);
  }

  /** The override (an empty one switches the shortcut off), else the default, else nothing. */
  get = (id: string): string => {
    if (Object.hasOwn(this.overrides, id)) return this.overrides[id];
    return Object.hasOwn(DEFAULT_SHORTCUTS, id) ? DEFAULT_SHORTCUTS[id] : '';
  };

  set = (id: string, keyString: string): void => {
    this.overrides = { ...this.overrides, [id]: keyString };
    this.#save();
  };

  reset = (id: string): void => {
    const next = { ...this.overrides };
    delete next[id];
    this.overrides = next;
    this.#save();
  };

  resetAll = (): void => {
    this.overrides = {};
    this.#save();
  };

  isCustomized = (id: string): boolean => Object.hasOwn(this.overrides, id);

  setTranslator = (translate: Translate): void => {
    this.#translate = translate;
  };

  /** The translated label of each configurable command. */
  get labels(): Record<string, string> {
    return Object.fromEntries(this.allCommandIds.map((id) => [id, this.#label(SHORTCUT_LABEL_KEYS[id])]));
  }

  #label(key: string): string {
    if (this.#translate) return this.#translate(key);
    const english = i18n.tIn('en', key);
    return english !== key ? english : key.slice(key.lastIndexOf('.') + 1);
  }

  // A failed write fails the call; the new overrides already hold in memory.
  #save(): void {
    this.#storage?.setItem(SHORTCUTS_STORAGE_KEY, JSON.stringify(this.overrides));
  }
}

export const shortcutStore = new ShortcutStore();
