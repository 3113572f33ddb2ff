// Moving entries by dragging them in the project tree: onto a folder row, or onto the
// tree's background for the project root. A drag that began elsewhere (a tab, a file from
// the desktop) has no dragged entry here and does nothing in the tree.
import { commands } from '../bindings';
import { projectStore, type TreeNode, isPathInside, parentPath } from '../projects';
import { uiStore } from '../shell';
import { isOpenableFile } from '../workspace';
import { repointTabs } from './fileActions';

export const TREE_PATH_TYPE = 'application/x-quillory-path';

export function hasPathDrag(types: readonly string[] | null | undefined): boolean {
  return (types ?? []).some((type) => type.toLowerCase() === TREE_PATH_TYPE);
}

/** A folder cannot take itself or a folder above it. */
function closedTo(dragged: TreeNode, target: TreeNode): boolean {
  return dragged.is_dir && (target.path === dragged.path || isPathInside(target.path, dragged.path));
}

function clearDragOver(nodes: readonly TreeNode[]): void {
  for (const node of nodes) {
    if (node.dragOver) node.dragOver = false;
    if (node.children) clearDragOver(node.children);
  }
}

async function moveTo(dragged: TreeNode, folder: string): Promise<void> {
  const moved = await commands.moveItem(dragged.path, folder);
  if (moved.status !== 'ok') {
    console.error('Move failed:', moved.error);
    return;
  }
  repointTabs(dragged.path, moved.data);
  await projectStore.refreshFolder(parentPath(dragged.path));
  await projectStore.refreshFolder(folder);
}

export class TreeDrag {
  dragged: TreeNode | null = null;
  rootDragOver = $state(false);

  start = (e: DragEvent, node: TreeNode): void => {
    if (!node.is_dir && !isOpenableFile(node.name)) return;
    this.dragged = node;
    if (!e.dataTransfer) return;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData(TREE_PATH_TYPE, node.path);
    e.dataTransfer.setData('text/plain', node.path);
    if (!node.is_dir) uiStore.sidebarFileDragActive = true;
  };

  overRow = (e: DragEvent, node: TreeNode): void => {
    if (this.dragged === null || !node.is_dir) return;
    if (closedTo(this.dragged, node)) {
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
      return;
    }
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
    node.dragOver = true;
  };

  leaveRow = (_e: DragEvent, node: TreeNode): void => {
    node.dragOver = false;
  };

  dropOnRow = async (e: DragEvent, node: TreeNode): Promise<void> => {
    e.preventDefault();
    node.dragOver = false;
    const dragged = this.dragged;
    // Cleared at once, so the same drop reaching the background finds nothing to move.
    this.dragged = null;
    if (dragged === null || !node.is_dir || closedTo(dragged, node) || dragged.path === node.path) return;
    const from = parentPath(dragged.path);
    if (from === '' || from === node.path) return;
    await moveTo(dragged, node.path);
  };

  overBackground = (e: DragEvent): void => {
    // A folder row already took this event.
    if (e.defaultPrevented) {
      this.rootDragOver = false;
      return;
    }
    const root = projectStore.dirPath;
    if (this.dragged === null || root === null) return;
    const from = parentPath(this.dragged.path);
    if (from === '' || from === root) {
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
      return;
    }
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
    this.rootDragOver = true;
  };

  leaveBackground = (): void => {
    this.rootDragOver = false;
  };

  dropOnBackground = async (e: DragEvent): Promise<void> => {
    e.preventDefault();
    this.rootDragOver = false;
    const dragged = this.dragged;
    this.dragged = null;
    const root = projectStore.dirPath;
    if (dragged === null || root === null) return;
    const from = parentPath(dragged.path);
    if (from === '' || from === root) return;
    await moveTo(dragged, root);
  };

  end = (): void => {
    if (this.dragged !== null) clearDragOver(projectStore.files);
    this.dragged = null;
    this.rootDragOver = false;
    uiStore.sidebarFileDragActive = false;
  };
}
