// What the settings dialog can find: the fixed index of its controls (with the control
// to scroll to), the plugin settings pages, and the search and grouping over them.
import type { Component } from 'svelte';

export const SETTINGS_SECTIONS = [
  { id: 'editor', labelKey: 'settings.editor' },
  { id: 'theme', labelKey: 'settings.theme' },
  { id: 'shortcuts', labelKey: 'settings.shortcuts' },
  { id: 'templates', labelKey: 'settings.templates' },
  { id: 'plugins', labelKey: 'settings.plugins' },
  { id: 'image-hosts', labelKey: 'settings.imageHosts' },
  { id: 'publish', labelKey: 'settings.publish' },
  { id: 'sync', labelKey: 'settings.sync' },
] as const;

export interface SettingsSearchEntry {
  id: string;
  sectionId: string;
  sectionLabelKey: string;
  labelKey: string; // "__plugin__" for a plugin page
  hintKey?: string;
  anchor?: string;
  keywords?: string[];
}

export interface PluginSettingsEntry {
  pluginId: string;
  label: string;
  labelKey: string;
  panelId?: string;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  load: () => Promise<{ default: Component<any> }>;
}

// Each page is its assistant's settings form in its full size, fetched when first shown.
const registry: PluginSettingsEntry[] = [
  {
    pluginId: 'ai-talk',
    label: 'AI Talk',
    labelKey: 'settings.plugins.aiTalk.name',
    panelId: 'ai-talk',
    load: () => import('../aiTalk/AiTalkSettings.svelte'),
  },
  {
    pluginId: 'ai-agent',
    label: 'AI Agent',
    labelKey: 'settings.plugins.aiAgent.name',
    panelId: 'ai-agent',
    load: () => import('../agent/AgentSettingsForm.svelte'),
  },
];

export const pluginSettingsRegistry = {
  has: (id: string): boolean => registry.some((e) => e.pluginId === id),
  get: (id: string): PluginSettingsEntry | undefined => registry.find((e) => e.pluginId === id),
  list: (): readonly PluginSettingsEntry[] => registry,
};

type Translate = (key: string) => string;

/** The translated label, else the fixed label, else the id. */
export function pluginDisplayLabel(entry: PluginSettingsEntry, t: Translate): string {
  const translated = t(entry.labelKey);
  if (translated && translated !== entry.labelKey) return translated;
  return entry.label || entry.pluginId;
}

const fixed = (
  id: string,
  sectionId: string,
  labelKey: string,
  extra: Partial<Pick<SettingsSearchEntry, 'hintKey' | 'anchor' | 'keywords'>> = {},
): SettingsSearchEntry => ({
  id,
  sectionId,
  sectionLabelKey: SETTINGS_SECTIONS.find((s) => s.id === sectionId)!.labelKey,
  labelKey,
  ...extra,
});

export function buildSettingsSearchIndex(t: Translate): SettingsSearchEntry[] {
  return [
    fixed('editor.language', 'editor', 'settings.language'),
    fixed('editor.font', 'editor', 'settings.font'),
    fixed('editor.size', 'editor', 'settings.size'),
    fixed('editor.lineHeight', 'editor', 'settings.lineHeight'),
    fixed('editor.width', 'editor', 'settings.width'),
    fixed('editor.autoSave', 'editor', 'settings.autoSave'),
    fixed('editor.tabIndent', 'editor', 'settings.tabIndent'),
    fixed('editor.highlightMatches', 'editor', 'settings.highlightMatches'),
    fixed('editor.renderImages', 'editor', 'settings.renderImages'),
    fixed('editor.sidebarFontSize', 'editor', 'settings.sidebar.fontSize', {
      anchor: 'settings-sidebar-font-size',
      keywords: ['sidebar', 'font', 'size', '侧边栏', '字体', '字号'],
    }),
    fixed('editor.sidebarWrapFileNames', 'editor', 'settings.sidebar.wrapFileNames', {
      hintKey: 'settings.sidebar.wrapFileNamesHint',
      anchor: 'settings-sidebar-wrap-filenames',
      keywords: ['sidebar', 'filename', 'ellipsis', 'wrap', '侧边栏', '文件名', '换行', '省略号'],
    }),
    fixed('newfile.template', 'editor', 'settings.editor.newFile.template', {
      hintKey: 'settings.editor.newFile.templateHint',
      anchor: 'settings-newfile-template',
      keywords: ['macro', 'date', 'datetime', 'h1', 'rename', 'title', '宏', '日期', '重命名', '标题'],
    }),
    fixed('newfile.defaultDir', 'editor', 'settings.editor.newFile.defaultDir', {
      hintKey: 'settings.editor.newFile.defaultDirHint',
      anchor: 'settings-newfile-defaultdir',
    }),
    fixed('theme.mode', 'theme', 'settings.theme', { keywords: ['dark', 'light', '深色', '浅色'] }),
    fixed('theme.importTypora', 'theme', 'settings.theme.importTypora'),
    fixed('shortcuts.list', 'shortcuts', 'settings.shortcuts', { keywords: ['keybinding', 'hotkey', '快捷键'] }),
    fixed('templates.list', 'templates', 'settings.templates'),
    fixed('plugins.list', 'plugins', 'settings.plugins'),
    fixed('imageHosts.list', 'image-hosts', 'settings.imageHosts', {
      keywords: ['s3', 'oss', 'qiniu', 'r2', 'imgur', 'sm.ms', '图床'],
    }),
    fixed('publish.list', 'publish', 'settings.publish', { keywords: ['ghost', 'wordpress', 'medium', '发布'] }),
    fixed('sync.list', 'sync', 'settings.sync', { keywords: ['webdav', 'snapshot', '同步', '快照'] }),
    ...registry.map((entry) => ({
      id: `plugin:${entry.pluginId}`,
      sectionId: `plugin:${entry.pluginId}`,
      sectionLabelKey: 'settings.plugins.section.pluginSettings',
      labelKey: '__plugin__',
      keywords: [pluginDisplayLabel(entry, t), entry.pluginId],
    })),
  ];
}

/** The entries holding every word of the query, in index order; none for a blank query. */
export function searchSettings(index: readonly SettingsSearchEntry[], query: string, t: Translate): SettingsSearchEntry[] {
  const trimmed = query.trim();
  if (trimmed === '') return [];
  const tokens = trimmed.toLowerCase().split(/\s+/).filter(Boolean);
  return index.filter((entry) => {
    const text = [
      entry.labelKey === '__plugin__' ? '' : t(entry.labelKey),
      entry.hintKey ? t(entry.hintKey) : '',
      t(entry.sectionLabelKey),
      ...(entry.keywords ?? []),
      entry.id,
    ]
      .join(' \n ')
      .toLowerCase();
    return tokens.every((token) => text.includes(token));
  });
}

export interface SettingsResultGroup {
  sectionId: string;
  sectionLabelKey: string;
  items: SettingsSearchEntry[];
}

export function groupResultsBySection(matches: readonly SettingsSearchEntry[]): SettingsResultGroup[] {
  const groups: SettingsResultGroup[] = [];
  for (const match of matches) {
    const group = groups.find((g) => g.sectionId === match.sectionId);
    if (group) group.items.push(match);
    else groups.push({ sectionId: match.sectionId, sectionLabelKey: match.sectionLabelKey, items: [match] });
  }
  return groups;
}
