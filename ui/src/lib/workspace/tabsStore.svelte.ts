// The window's tabs in one pane or, split, two side by side. Every part of the front end
// opens, re-points, marks, reloads and closes tabs through this store; writing a tab's
// text is the save protocol's job (saveProtocol.ts).
import { commands } from '../bindings';
import { t } from '../i18n';
import type { PaneId } from '../shell';
import { editorViews } from './editorViews';
import { firstH1, isScratchFile, nextUntitledName } from './naming';
import { baseName } from '../projects';
import { saveAllDirty, saveBeforeClose, tryRenameAfterSave } from './saveProtocol';
import { savePrompt } from './savePrompt.svelte';

export type { PaneId };

export interface Tab {
  id: string;
  filePath: string;
  fileName: string;
  content: string;
  isDirty: boolean;
  scrollPosition: number;
  cursorPosition: number;
  version: number;
  justCreated: boolean;
  lastSyncedH1: string;
}

export interface Pane {
  id: PaneId;
  tabs: Tab[];
  activeTabId: string | null;
}

export interface OpenOptions {
  justCreated?: boolean;
}

const emptyPane = (id: PaneId): Pane => ({ id, tabs: [], activeTabId: null });

function newTab(path: string, content: string, fileName: string, options?: OpenOptions): Tab {
  return {
    id: crypto.randomUUID(),
    filePath: path,
    fileName,
    content,
    isDirty: false,
    scrollPosition: 0,
    cursorPosition: 0,
    version: 0,
    justCreated: options?.justCreated === true,
    lastSyncedH1: firstH1(content) ?? '',
  };
}

/** After removing index `at` of a pane whose active tab it was: the tab now there, else the last. */
function activeAfterRemoval(tabs: readonly Tab[], at: number): string | null {
  return (tabs[at] ?? tabs[tabs.length - 1])?.id ?? null;
}

export class TabsStore {
  panes = $state<Pane[]>([emptyPane('pane-1')]);
  activePaneId = $state<PaneId>('pane-1');

  get splitActive(): boolean {
    return this.panes.some((p) => p.id === 'pane-2');
  }
  get activePane(): Pane {
    return this.panes.find((p) => p.id === this.activePaneId) ?? this.panes[0];
  }
  get activeTab(): Tab | undefined {
    const pane = this.activePane;
    return pane.tabs.find((tab) => tab.id === pane.activeTabId);
  }
  get tabs(): Tab[] {
    return this.activePane.tabs;
  }
  get activeTabId(): string | null {
    return this.activePane.activeTabId;
  }
  get allTabs(): Tab[] {
    return this.panes.flatMap((p) => p.tabs);
  }
  get dirtyTabs(): Tab[] {
    return this.allTabs.filter((tab) => tab.isDirty);
  }

  #pane(id: string): Pane | undefined {
    return this.panes.find((p) => p.id === id);
  }

  #locate(tabId: string): { pane: Pane; index: number; tab: Tab } | undefined {
    for (const pane of this.panes) {
      const index = pane.tabs.findIndex((tab) => tab.id === tabId);
      if (index >= 0) return { pane, index, tab: pane.tabs[index] };
    }
    return undefined;
  }

  #tab(tabId: string): Tab | undefined {
    return this.#locate(tabId)?.tab;
  }

  #open(pane: Pane, path: string, content: string, fileName: () => string, options?: OpenOptions): void {
    const existing = pane.tabs.find((tab) => tab.filePath === path);
    if (existing) {
      pane.activeTabId = existing.id;
      return;
    }
    const tab = newTab(path, content, fileName(), options);
    pane.tabs.push(tab);
    pane.activeTabId = tab.id;
  }

  openTab(path: string, content: string, options?: OpenOptions): void {
    this.#open(this.activePane, path, content, () => (isScratchFile(path) ? nextUntitledName() : baseName(path)), options);
  }

  openTabInPane(paneId: string, path: string, content: string, options?: OpenOptions): void {
    const pane = this.#pane(paneId);
    if (pane) this.#open(pane, path, content, () => baseName(path), options);
  }

  moveTabToPane(tabId: string, targetPaneId: string): void {
    const from = this.#locate(tabId);
    const target = this.#pane(targetPaneId);
    if (!from || !target || target === from.pane) return;
    const [tab] = from.pane.tabs.splice(from.index, 1);
    if (from.pane.activeTabId === tabId) from.pane.activeTabId = activeAfterRemoval(from.pane.tabs, from.index);
    target.tabs.push(tab);
    target.activeTabId = tab.id;
  }

  /** Closes a tab, asking first when it holds unsaved text; the tab stays unless the user let it go. */
  async closeTab(tabId: string): Promise<void> {
    const found = this.#locate(tabId);
    if (!found) return;
    const { tab } = found;
    if (tab.isDirty) {
      const label = isScratchFile(tab.filePath) ? t('dialog.saveAs') : t('dialog.save');
      const answer = await savePrompt.ask(tab.fileName, label);
      if (answer === 'cancel') return;
      if (answer === 'save' && !(await saveBeforeClose(this, tab))) return;
    }
    // The tab may have moved or closed while the question was open.
    const now = this.#locate(tabId);
    if (!now) return;
    const path = now.tab.filePath;
    editorViews.deleteState(tabId);
    now.pane.tabs.splice(now.index, 1);
    if (now.pane.activeTabId === tabId) now.pane.activeTabId = activeAfterRemoval(now.pane.tabs, now.index);
    // Another tab of the same file still needs the watcher's conflict check.
    if (!this.findByPath(path)) {
      void commands.unregisterOpenFile(path).catch(() => {});
    }
  }

  activateTab(tabId: string): void {
    const found = this.#locate(tabId);
    if (!found) return;
    found.pane.activeTabId = tabId;
    this.activePaneId = found.pane.id;
  }

  cycleActiveTab(step: 1 | -1): void {
    const pane = this.activePane;
    const count = pane.tabs.length;
    if (count < 2) return;
    const current = Math.max(
      0,
      pane.tabs.findIndex((tab) => tab.id === pane.activeTabId),
    );
    pane.activeTabId = pane.tabs[(((current + step) % count) + count) % count].id;
  }

  setActivePane(paneId: PaneId): void {
    this.activePaneId = paneId;
  }

  toggleSplit(): void {
    if (!this.splitActive) {
      this.panes.push(emptyPane('pane-2'));
      return;
    }
    const first = this.panes[0];
    const second = this.#pane('pane-2')!;
    for (const tab of second.tabs) {
      const twin = first.tabs.find((other) => other.filePath === tab.filePath);
      if (!twin) {
        first.tabs.push(tab);
        continue;
      }
      // The right-hand tab is merged away; its unsaved text must survive in its twin.
      this.syncFromView(tab.id);
      const twinLive = editorViews.liveText(twin.id) ?? twin.content;
      if (tab.isDirty && tab.content !== twinLive) this.updateContent(twin.id, tab.content);
      editorViews.deleteState(tab.id);
      editorViews.unregister(tab.id);
    }
    this.panes = [first];
    this.activePaneId = 'pane-1';
  }

  getPaneTabs(paneId: string): Tab[] {
    return this.#pane(paneId)?.tabs ?? [];
  }
  getPaneActiveTabId(paneId: string): string | null {
    return this.#pane(paneId)?.activeTabId ?? null;
  }
  getPaneActiveTab(paneId: string): Tab | undefined {
    const pane = this.#pane(paneId);
    return pane?.tabs.find((tab) => tab.id === pane.activeTabId);
  }

  findByPath(path: string): Tab | undefined {
    return this.allTabs.find((tab) => tab.filePath === path);
  }
  findAllByPath(path: string): Tab[] {
    return this.allTabs.filter((tab) => tab.filePath === path);
  }

  markDirty(tabId: string): void {
    const tab = this.#tab(tabId);
    if (tab) tab.isDirty = true;
  }
  updateContent(tabId: string, text: string): void {
    const tab = this.#tab(tabId);
    if (!tab) return;
    tab.content = text;
    tab.isDirty = true;
  }
  syncFromView(tabId: string): void {
    const tab = this.#tab(tabId);
    const live = editorViews.liveText(tabId);
    if (!tab || live === null || live === tab.content) return;
    tab.content = live;
    tab.isDirty = true;
  }
  markSaved(tabId: string): void {
    const tab = this.#tab(tabId);
    if (tab) tab.isDirty = false;
  }
  markSavedByPath(path: string): void {
    for (const tab of this.findAllByPath(path)) tab.isDirty = false;
  }
  reloadContent(tabId: string, text: string): void {
    const tab = this.#tab(tabId);
    if (!tab) return;
    tab.content = text;
    tab.isDirty = false;
    tab.version++;
    tab.lastSyncedH1 = firstH1(text) ?? '';
    editorViews.deleteState(tabId);
  }
  updatePath(oldPath: string, newPath: string): void {
    for (const tab of this.findAllByPath(oldPath)) {
      tab.filePath = newPath;
      tab.fileName = baseName(newPath);
    }
  }
  updateFilePath(tabId: string, newPath: string): void {
    const tab = this.#tab(tabId);
    if (!tab) return;
    tab.filePath = newPath;
    tab.fileName = baseName(newPath);
  }
  setLastSyncedH1ByPath(path: string, text: string): void {
    for (const tab of this.findAllByPath(path)) tab.lastSyncedH1 = text;
  }

  tryRenameAfterSave(path: string, text: string): Promise<string> {
    return tryRenameAfterSave(this, path, text);
  }
  saveAllDirty(): Promise<boolean> {
    return saveAllDirty(this);
  }

  closeAll(): void {
    this.panes = [emptyPane('pane-1')];
    this.activePaneId = 'pane-1';
    editorViews.clearStates();
  }
}

export const tabsStore = new TabsStore();
