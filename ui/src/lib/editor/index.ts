// Public face of the editor: the live views of the panes' editors. The editor view itself
// is loaded lazily by the shell (appViews.ts).
export { paneViews, mirrored } from './paneViews';
