// A window's bid for a file the core is placing: from memory only, answered at once,
// because the core decides after 250 ms with whatever bids have come.
import { commands } from '../bindings';
import { currentWindowLabel, listen } from '../ipc';
import { projectStore, isPathInside, parentPath } from '../projects';
import { tabsStore } from '../workspace';

export interface FileOpenBid {
  canClaim: boolean;
  hasProject: boolean;
}

interface BidRequest {
  bid_id: number;
  path: string;
}

/** A project window claims its own files, a window of loose files the files beside them, an empty window anything. */
export function computeFileOpenBid(path: string): FileOpenBid {
  const dir = projectStore.dirPath;
  if (dir !== null) return { canClaim: isPathInside(path, dir), hasProject: true };
  const tabs = tabsStore.panes.flatMap((p) => p.tabs);
  if (tabs.length > 0) {
    const folder = parentPath(path);
    return { canClaim: tabs.some((t) => parentPath(t.filePath) === folder), hasProject: false };
  }
  return { canClaim: true, hasProject: false };
}

/** Answers every bid request, this window's own included; resolves to the unsubscribe function. */
export function listenFileOpenBids(): Promise<() => void> {
  const label = currentWindowLabel();
  return listen<BidRequest>('file-open-bid-request', (e) => {
    const { canClaim, hasProject } = computeFileOpenBid(e.payload.path);
    try {
      commands
        .submitFileOpenBid(e.payload.bid_id, label, canClaim, hasProject)
        .catch((err: unknown) => console.warn('[file-route] submitFileOpenBid failed:', err));
    } catch (err) {
      console.warn('[file-route] submitFileOpenBid failed:', err);
    }
  });
}
