// How the settings search finds the theme section.
export const themeSearchEntries = [
  { id: 'theme.mode', section: 'theme', labelKey: 'settings.theme', keywords: ['dark', 'light', '深色', '浅色'] },
  { id: 'theme.importTypora', section: 'theme', labelKey: 'settings.theme.importTypora', keywords: [] as string[] },
] as const;
