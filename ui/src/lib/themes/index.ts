// Public face of the themes: records, built-ins, resolution, applying, custom themes, import.
export type { Theme } from './types';
export { THEME_VARIABLES, builtinThemes, builtinTheme } from './builtin';
export { themeToCss, isSafeDeclaration } from './css';
export { applyTheme } from './apply';
export {
  resolveTheme,
  loadThemeId,
  systemPrefersDark,
  SYSTEM_THEME_ID,
  THEME_STORAGE_KEY,
  DARK_SCHEME_QUERY,
} from './resolve';
export { loadCustomThemes, addCustomTheme, removeCustomTheme, CUSTOM_THEMES_STORAGE_KEY } from './custom';
export { importTyporaTheme, importedThemeName } from './typora';
export { importThemeFile } from './importFile';
export { prepaintTheme } from './prepaint';
