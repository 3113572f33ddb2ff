// The folders the move palette offers: the project root, then every loaded folder of the
// tree in listing order, depth-first. Folders never listed are offered without their insides.
import type { TreeNode } from '../projects';

export interface MoveCandidate {
  path: string;
  label: string;
}

export function moveCandidates(root: string | null, files: readonly TreeNode[], rootLabel: string): MoveCandidate[] {
  if (root === null) return [];
  const out: MoveCandidate[] = [{ path: root, label: `/ (${rootLabel})` }];
  const labelOf = (path: string): string => (path.startsWith(root) ? path.slice(root.length + 1) : path);
  const walk = (nodes: readonly TreeNode[]): void => {
    for (const node of nodes) {
      if (!node.is_dir) continue;
      out.push({ path: node.path, label: labelOf(node.path) });
      if (node.children) walk(node.children);
    }
  };
  walk(files);
  return out;
}

/** The candidates without the active file's own folder, filtered by the query in any letter case. */
export function shownCandidates(candidates: readonly MoveCandidate[], activeFolder: string | null, query: string): MoveCandidate[] {
  const q = query.trim().toLowerCase();
  return candidates.filter((c) => c.path !== activeFolder && (q === '' || c.label.toLowerCase().includes(q)));
}
