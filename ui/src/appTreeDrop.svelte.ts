// Files dragged from the project tree onto the panes: the zone under the pointer, and the
// drop that opens the file in that pane or on a new right-hand split.
import { carriesTreePath, TREE_PATH_TYPE, uiStore, workspace, type DropTarget } from './lib/shell';

type Zone = Exclude<DropTarget, 'none'>;

export class TreeDrop {
  /** The zone the dragged file is over. */
  target = $state<DropTarget>('none');

  over = (e: DragEvent, zone: Zone): void => {
    if (!carriesTreePath(e.dataTransfer?.types)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
    this.target = zone;
  };

  leave = (zone: Zone): void => {
    if (this.target === zone) this.target = 'none';
  };

  drop = (e: DragEvent, zone: Zone): void => {
    if (!carriesTreePath(e.dataTransfer?.types)) return;
    e.preventDefault();
    const path = e.dataTransfer?.getData(TREE_PATH_TYPE);
    if (path) workspace.view.openFileInPane(zone, path);
  };

  /** The drag ended anywhere in the window. */
  end = (): void => {
    uiStore.sidebarFileDragActive = false;
    this.target = 'none';
  };
}
