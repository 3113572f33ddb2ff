// The multi-window front end: labels, seeds, bids, routing and delivered files.
export { newWindowLabel, seededWindowLabel } from './labels';
export { consumeWindowSeed, positiveLine, readSeed, seedPage, seedQuery, type WindowSeed } from './seed';
export { computeFileOpenBid, listenFileOpenBids, type FileOpenBid } from './bid';
export {
  handleCliOpen,
  openFileInNewWindow,
  openProjectInNewWindow,
  routeExternalOpen,
  spawnSeededWindow,
} from './route';
export { GOTO_LINE_EVENT, openDeliveredFile } from './deliver';
