// Public face of the export feature: the export dialog (loaded lazily by the shell, which
// takes it by its file), the Pandoc card of the publishing settings, and the export flow.
export { default as PandocCard } from './PandocCard.svelte';
export {
  EXPORT_FORMATS,
  exportableFiles,
  formatFilter,
  offersTheme,
  runExport,
  themeHeaderInclude,
  themeStyleSheet,
  type ExportDeps,
  type ExportFormat,
  type ExportStatus,
  type ExportView,
} from './exportFlow';
export { PANDOC_INSTALL_PAGE } from './pandocInstall';
