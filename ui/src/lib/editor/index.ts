// Public face of the editor: the live views of the panes' editors, the editing commands
// that act on the active one, the text conversion and copy commands, the developer
// commands and the slash menu's translated texts. The editor view, the outline panel and
// the zen overlay are loaded lazily by the shell (appViews.ts).
export { paneViews, mirrored, getActiveEditorView } from './paneViews';
export {
  toggleInlineMarker,
  wrapSelection,
  toggleHeadingPrefix,
  moveOutlineSection,
  scrollToPosition,
  promptGoToLine,
  jumpToAbsoluteLine,
  toggleBold,
  toggleItalic,
  toggleInlineCode,
  toggleStrikethrough,
  insertLink,
  toggleHeading,
  formattingCommands,
  handleGoToLine,
  type InlineMarker,
} from './commands';
export { convertChinese, copyPinyin, copyRichText, copyPlainText, type ClipboardWriter } from './textCommands';
export { runBenchmarkCommand, runScrollTestCommand } from './developerCommands';
export type { HeadingEntry } from './headings';
