// The window's model of what it has open: the project folder (or single-file mode), its
// configuration, and a lazily listed tree of the folder with each folder's expanded state.
// It never watches the disk: folders are re-listed when the sidebar, the watcher's events
// or the periodic refresh ask for it.
import { commands, type FileEntry, type ProjectConfig } from '../bindings';
import { baseName } from './paths';
import { normalizeSortMode, type SortMode } from './sortOrder';
import { viewSettings } from './viewSettings.svelte';

export interface TreeNode extends FileEntry {
  expanded: boolean;
  loading: boolean;
  /** Absent: never listed. Empty also after a failed first listing. */
  children?: TreeNode[];
  dragOver?: boolean;
}

export function toTreeNode(entry: FileEntry): TreeNode {
  return {
    name: entry.name,
    path: entry.path,
    is_dir: entry.is_dir,
    size: entry.size,
    mtime: entry.mtime,
    ctime: entry.ctime,
    expanded: false,
    loading: false,
  };
}

/** A fresh listing of one level, keeping the loaded children of folders that stay folders. */
export function mergeListing(old: readonly TreeNode[], entries: readonly FileEntry[]): TreeNode[] {
  const byPath = new Map(old.map((node) => [node.path, node]));
  return entries.map((entry) => {
    const before = byPath.get(entry.path);
    if (before && before.is_dir && entry.is_dir) {
      const node = toTreeNode(entry);
      node.expanded = before.expanded;
      if (before.children !== undefined) node.children = before.children;
      return node;
    }
    return toTreeNode(entry);
  });
}

function findIn(nodes: readonly TreeNode[], path: string): TreeNode | undefined {
  for (const node of nodes) {
    if (!node.is_dir) continue;
    if (node.path === path) return node;
    if (node.children) {
      const found = findIn(node.children, path);
      if (found) return found;
    }
  }
  return undefined;
}

const childFolders = (node: TreeNode): TreeNode[] => (node.children ?? []).filter((c) => c.is_dir);

export class ProjectStore {
  dirPath = $state<string | null>(null);
  config = $state<ProjectConfig | null>(null);
  files = $state<TreeNode[]>([]);
  isLoading = $state(false);
  singleFileMode = $state(false);

  get sortMode(): SortMode {
    return normalizeSortMode(viewSettings.source.view.sort_mode);
  }
  get showHiddenFiles(): boolean {
    return viewSettings.source.view.show_hidden_files;
  }
  get wrapFileNames(): boolean {
    return viewSettings.source.view.wrap_file_names;
  }
  get sidebarFontSize(): number {
    return viewSettings.source.view.sidebar_font_size;
  }
  get isOpen(): boolean {
    return this.dirPath !== null || this.singleFileMode;
  }
  get name(): string {
    if (this.config?.project?.name) return this.config.project.name;
    if (this.dirPath === null) return 'No Project';
    return baseName(this.dirPath) || 'Untitled';
  }

  setProject(dir: string, config: ProjectConfig | null, entries: readonly FileEntry[]): void {
    this.dirPath = dir;
    this.config = config;
    this.files = entries.map(toTreeNode);
    this.isLoading = false;
    this.singleFileMode = false;
    void viewSettings.source.load(dir).catch((e) => console.warn('[settings] load failed:', e));
  }

  enterSingleFileMode(): void {
    this.singleFileMode = true;
    this.dirPath = null;
    this.config = null;
    this.files = [];
  }

  close(): void {
    this.dirPath = null;
    this.config = null;
    this.files = [];
    this.singleFileMode = false;
    void viewSettings.source.load(null).catch((e) => console.warn('[settings] load failed:', e));
  }

  async setSortMode(mode: string): Promise<void> {
    await viewSettings.source.writeView({ sort_mode: mode });
  }

  updateFiles(entries: readonly FileEntry[]): void {
    this.files = mergeListing(this.files, entries);
  }

  findFolder(path: string): TreeNode | undefined {
    return findIn(this.files, path);
  }

  async expandFolder(path: string): Promise<void> {
    const node = this.findFolder(path);
    if (!node) return;
    await this.#expandNode(node);
  }

  async #expandNode(node: TreeNode): Promise<void> {
    if (node.children === undefined) {
      node.loading = true;
      const result = await commands.listDirectory(node.path, this.showHiddenFiles);
      node.children = result.status === 'ok' ? result.data.map(toTreeNode) : [];
      node.loading = false;
    }
    node.expanded = true;
  }

  collapseFolder(path: string): void {
    const node = this.findFolder(path);
    if (node) node.expanded = false;
  }

  #startingSet(path: string): TreeNode[] {
    if (path === this.dirPath) return this.files.filter((n) => n.is_dir);
    const node = this.findFolder(path);
    return node ? [node] : [];
  }

  async expandFolderRecursive(path: string): Promise<void> {
    const queue = this.#startingSet(path);
    while (queue.length > 0) {
      const node = queue.shift()!;
      await this.#expandNode(node);
      queue.push(...childFolders(node));
    }
  }

  collapseFolderRecursive(path: string): void {
    const stack = this.#startingSet(path);
    while (stack.length > 0) {
      const node = stack.pop()!;
      node.expanded = false;
      stack.push(...childFolders(node));
    }
  }

  async refreshFolder(path: string): Promise<void> {
    if (path === this.dirPath) {
      const result = await commands.listDirectory(path, this.showHiddenFiles);
      // The project may have changed while the listing ran.
      if (result.status === 'ok' && path === this.dirPath) this.updateFiles(result.data);
      return;
    }
    if (this.findFolder(path)?.children === undefined) return;
    const result = await commands.listDirectory(path, this.showHiddenFiles);
    if (result.status !== 'ok') return;
    // Merge into the node as it stands now, not as it stood when the listing started.
    const node = this.findFolder(path);
    if (node?.children !== undefined) node.children = mergeListing(node.children, result.data);
  }

  async refreshLoadedFolders(): Promise<void> {
    const root = this.dirPath;
    if (root === null) return;
    const loaded: string[] = [];
    const walk = (nodes: readonly TreeNode[]): void => {
      for (const node of nodes) {
        if (!node.is_dir || node.children === undefined) continue;
        loaded.push(node.path);
        walk(node.children);
      }
    };
    walk(this.files);
    for (const path of loaded) await this.refreshFolder(path);
    await this.refreshFolder(root);
  }
}

export const projectStore = new ProjectStore();
