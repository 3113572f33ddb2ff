// Public face of the editor: the live views of the panes' editors, the editing commands
// that act on the active one, and the slash menu's translated texts. The editor view
// itself is loaded lazily by the shell (appViews.ts).
export { paneViews, mirrored, getActiveEditorView } from './paneViews';
export {
  toggleInlineMarker,
  wrapSelection,
  toggleHeadingPrefix,
  moveOutlineSection,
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
