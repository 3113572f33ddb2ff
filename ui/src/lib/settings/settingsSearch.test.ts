import { beforeEach, describe, expect, it } from 'vitest';
import { i18n, t } from '../i18n';
import { buildSettingsSearchIndex, groupResultsBySection, pluginSettingsRegistry, searchSettings } from './settingsSearch';

const translate = (key: string) => t(key);
const ids = (query: string) => searchSettings(buildSettingsSearchIndex(translate), query, translate).map((e) => e.id);

beforeEach(() => {
  i18n.locale = 'en';
});

describe('searchSettings', () => {
  it.each([
    ['a blank query', '   ', []],
    ['every word must occur', 'sidebar font', ['editor.sidebarFontSize']],
    ['case does not matter', 'WEBDAV', ['sync.list']],
    ['a Chinese keyword in the English interface', '同步', ['sync.list']],
    ['the plugin pages by label and id', 'ai', ['plugin:ai-talk', 'plugin:ai-agent']],
    ['hint texts count', 'ellipsis', ['editor.sidebarWrapFileNames']],
    ['no match', 'zzz', []],
  ])('%s', (_name, query, expected) => expect(ids(query)).toEqual(expected));

  it('groups matches by section in order of first appearance under the plugin header', () => {
    const groups = groupResultsBySection(searchSettings(buildSettingsSearchIndex(translate), 'ai', translate));
    expect(groups.map((g) => [g.sectionId, g.sectionLabelKey, g.items.length])).toEqual([
      ['plugin:ai-talk', 'settings.plugins.section.pluginSettings', 1],
      ['plugin:ai-agent', 'settings.plugins.section.pluginSettings', 1],
    ]);
    const sidebar = groupResultsBySection(searchSettings(buildSettingsSearchIndex(translate), 'sidebar', translate));
    expect(sidebar).toHaveLength(1);
    expect(sidebar[0].items.map((e) => e.anchor)).toEqual(['settings-sidebar-font-size', 'settings-sidebar-wrap-filenames']);
  });

  it('knows the plugin settings pages', () => {
    expect(pluginSettingsRegistry.list().map((e) => e.pluginId)).toEqual(['ai-talk', 'ai-agent']);
    expect([pluginSettingsRegistry.has('ai-talk'), pluginSettingsRegistry.has('kanban')]).toEqual([true, false]);
  });
});
