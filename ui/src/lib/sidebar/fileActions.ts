// The sidebar's file actions and the application's new-file flows, as plain async functions
// over the file commands and the window's stores. None shows an error: a failed command is
// logged with its fixed prefix and the tree stays as it was.
import { commands } from '../bindings';
import { projectStore, type TreeNode, isPathInside, parentPath } from '../projects';
import {
  tabsStore,
  type PaneId,
  parseTemplate,
  nextNewFileName,
  expandTemplate,
  newFileNaming,
  newFileSettings,
  isOpenableFile,
} from '../workspace';
import { uiStore } from '../shell';

async function register(path: string): Promise<void> {
  try {
    await commands.registerOpenFile(path);
  } catch {
    // Without the registration only the outside-change check is missing.
  }
}

/** Reads the file and opens it in the active pane; false when it cannot be read. */
async function openCreated(path: string): Promise<boolean> {
  const read = await commands.readFile(path);
  if (read.status !== 'ok') return false;
  tabsStore.openTab(path, read.data, { justCreated: true });
  await register(path);
  return true;
}

export async function relistRoot(): Promise<void> {
  const dir = projectStore.dirPath;
  if (dir === null) return;
  const result = await commands.listDirectory(dir, projectStore.showHiddenFiles);
  if (result.status === 'ok' && dir === projectStore.dirPath) projectStore.updateFiles(result.data);
}

/** The name a new file in `folder` gets; `ext` replaces the ".md" ending for other file types. */
export async function chooseNewFileName(folder: string, ext?: string): Promise<string> {
  const listing = await commands.listDirectory(folder, null);
  const names = listing.status === 'ok' ? listing.data.filter((e) => !e.is_dir).map((e) => e.name) : [];
  const expanded = expandTemplate(newFileNaming.template, {
    activeFilePath: tabsStore.activeTab?.filePath ?? null,
    projectDir: projectStore.dirPath,
  });
  const template = parseTemplate(expanded) ?? parseTemplate('Untitled {N}')!;
  let name = nextNewFileName(names, template);
  if (ext) {
    const dot = name.lastIndexOf('.');
    if (dot > 0) name = name.slice(0, dot);
    name += ext;
  }
  return name;
}

/** The `new-file` command while a project is open: a numbered file where new files go, opened. */
export async function newFileInProject(): Promise<void> {
  const root = projectStore.dirPath;
  if (root === null) return;
  let folder = newFileSettings.source.resolveNewFileDir(root);
  if (folder !== root && (await commands.listDirectory(folder, null)).status !== 'ok') folder = root;
  let created: string;
  try {
    const made = await commands.createFile(folder, await chooseNewFileName(folder));
    if (made.status !== 'ok') return;
    created = made.data;
  } catch {
    return;
  }
  await newFileSettings.source.recordLastUsedDir(folder);
  if (folder === root) await relistRoot();
  else {
    await projectStore.expandFolder(folder);
    await projectStore.refreshFolder(folder);
  }
  await openCreated(created);
}

/** The `new-file` command with no project open: a scratch file in single-file mode. */
export async function newScratchFile(): Promise<void> {
  const made = await commands.createScratchFile();
  if (made.status !== 'ok') return;
  const read = await commands.readFile(made.data);
  if (read.status !== 'ok') return;
  projectStore.enterSingleFileMode();
  uiStore.sidebarVisible = false;
  tabsStore.openTab(made.data, read.data, { justCreated: true });
  await register(made.data);
}

/** The node of a path in the loaded tree, depth-first. */
export function findNode(path: string, nodes: readonly TreeNode[] = projectStore.files): TreeNode | undefined {
  for (const node of nodes) {
    if (node.path === path) return node;
    if (node.children) {
      const found = findNode(path, node.children);
      if (found) return found;
    }
  }
  return undefined;
}

/** Creates a file named by the naming rules in `folder` and returns its tree node to rename. */
export async function newFileInFolder(folder: string, ext?: string): Promise<TreeNode | undefined> {
  let created: string;
  try {
    const made = await commands.createFile(folder, await chooseNewFileName(folder, ext === '.md' ? undefined : ext));
    if (made.status !== 'ok') {
      console.error('Failed to create file:', made.error);
      return undefined;
    }
    created = made.data;
  } catch (e) {
    console.error('Failed to create file:', e);
    return undefined;
  }
  await newFileSettings.source.recordLastUsedDir(folder);
  return showCreated(folder, created);
}

export async function newFolderInFolder(folder: string): Promise<TreeNode | undefined> {
  const made = await commands.createDirectory(folder, 'new-folder');
  if (made.status !== 'ok') {
    console.error('Failed to create folder:', made.error);
    return undefined;
  }
  return showCreated(folder, made.data);
}

async function showCreated(folder: string, created: string): Promise<TreeNode | undefined> {
  if (folder !== projectStore.dirPath) await projectStore.expandFolder(folder);
  await projectStore.refreshFolder(folder);
  return findNode(created);
}

/** The header's name field: creates in the project root; a file is opened. */
export async function commitCreate(mode: 'file' | 'folder', text: string): Promise<void> {
  const root = projectStore.dirPath;
  const name = text.trim();
  if (name === '' || root === null) return;
  if (mode === 'file') {
    const made = await commands.createFile(root, name);
    if (made.status !== 'ok') {
      console.error('Failed to create file:', made.error);
      return;
    }
    await newFileSettings.source.recordLastUsedDir(root);
    await relistRoot();
    await openCreated(made.data);
    return;
  }
  const made = await commands.createDirectory(root, name);
  if (made.status !== 'ok') {
    console.error('Failed to create folder:', made.error);
    return;
  }
  await relistRoot();
}

/** Points every tab of `oldPath`, or of a file below it, at the same place under `newPath`. */
export function repointTabs(oldPath: string, newPath: string): void {
  for (const tab of tabsStore.allTabs) {
    if (tab.filePath === oldPath) tabsStore.updateFilePath(tab.id, newPath);
    else if (isPathInside(tab.filePath, oldPath)) tabsStore.updateFilePath(tab.id, newPath + tab.filePath.slice(oldPath.length));
  }
}

/** Renames in place without a collision bump: a taken name fails and the entry keeps its name. */
export async function commitRename(node: TreeNode | null, text: string): Promise<void> {
  if (node === null || text.trim() === '' || text === node.name) return;
  const renamed = await commands.renameItem(node.path, text.trim(), null);
  if (renamed.status !== 'ok') {
    console.error('Failed to rename:', renamed.error);
    return;
  }
  const newPath = renamed.data;
  repointTabs(node.path, newPath);
  const oldParent = parentPath(node.path);
  const newParent = parentPath(newPath);
  if (oldParent !== '') await projectStore.refreshFolder(oldParent);
  if (newParent !== '' && newParent !== oldParent) await projectStore.refreshFolder(newParent);
}

export async function duplicateEntry(node: TreeNode): Promise<void> {
  if (node.is_dir) return;
  const copy = await commands.duplicateFile(node.path);
  if (copy.status !== 'ok') {
    console.error('Failed to duplicate file:', copy.error);
    return;
  }
  await relistRoot();
  const read = await commands.readFile(copy.data);
  if (read.status !== 'ok') return;
  tabsStore.openTab(copy.data, read.data);
  await register(copy.data);
}

/**
 * Deletes after the user confirmed. An open tab of the path is closed first; when the user
 * keeps it (Cancel in its save prompt), the file is not deleted, so no edit is lost.
 * The question may answer with a promise (the shell's confirm does): only its settled
 * answer counts, never the promise itself.
 */
export async function deleteEntry(
  node: TreeNode,
  confirmDelete: (name: string) => boolean | Promise<boolean>,
): Promise<void> {
  if (!(await confirmDelete(node.name))) return;
  const tab = tabsStore.findByPath(node.path);
  if (tab) {
    await tabsStore.closeTab(tab.id);
    if (tabsStore.allTabs.some((t) => t.id === tab.id)) return;
  }
  const removed = await commands.deleteItem(node.path);
  if (removed.status !== 'ok') {
    console.error('Failed to delete:', removed.error);
    return;
  }
  await relistRoot();
}

export async function openInOtherPane(node: TreeNode): Promise<void> {
  if (node.is_dir || !isOpenableFile(node.name)) return;
  const other: PaneId = tabsStore.activePaneId === 'pane-1' ? 'pane-2' : 'pane-1';
  if (!tabsStore.splitActive) tabsStore.toggleSplit();
  const read = await commands.readFile(node.path);
  if (read.status !== 'ok') return;
  tabsStore.openTabInPane(other, node.path, read.data);
  await register(node.path);
}

/** The path below the project folder, without its leading separator; else the whole path. */
export function relativePath(path: string, root: string | null): string {
  if (root === null || !path.startsWith(root)) return path;
  const rest = path.slice(root.length);
  return rest.startsWith('/') || rest.startsWith('\\') ? rest.slice(1) : rest;
}

export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    console.error('Failed to copy:', e);
  }
}
