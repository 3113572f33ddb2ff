// Public face of the snapshot panel: how a snapshot is described. The panel itself is loaded
// lazily by the shell by its file (appViews.ts).
export { formatSize, snapshotDetail } from './snapshotFormat';
