// An automation harness for the editor pane in the real web view: the end-to-end test and
// the editor benchmark inject this bundle into the running program's page and open files
// through the program's own commands, before the window itself can open projects.
import { flushSync, mount } from 'svelte';
import { commands } from '../../bindings';
import { projectStore, type FileEntry } from '../../stores/projectStore.svelte';
import { tabsStore } from '../../stores/tabsStore.svelte';
import Editor from '../Editor.svelte';

let host: HTMLElement | null = null;

function ensureMounted(): void {
  if (host) return;
  host = document.createElement('div');
  host.dataset.testid = 'editor-harness';
  host.style.cssText = 'position:fixed;inset:0;z-index:10000;display:flex;background:var(--quillory-bg, #fff)';
  document.body.append(host);
  mount(Editor, { target: host, props: { paneId: 'pane-1' } });
}

const frame = () => new Promise<number>((r) => requestAnimationFrame(r));

export interface OpenResult {
  /** From the start of the read to the second frame after the view exists. */
  ms: number;
  readMs: number;
}

/** Opens the project folder and a file of it in the pane, as the workspace would. */
export async function openFile(projectDir: string, path: string): Promise<OpenResult> {
  const started = performance.now();
  const listing = await commands.listDirectory(projectDir, null);
  if (listing.status !== 'ok') throw new Error(String(listing.error));
  const read = await commands.readFile(path);
  if (read.status !== 'ok') throw new Error(String(read.error));
  const readMs = performance.now() - started;
  projectStore.setProject(projectDir, null, listing.data as FileEntry[]);
  ensureMounted();
  tabsStore.openTabInPane('pane-1', path, read.data as string);
  flushSync();
  await frame();
  await frame();
  return { ms: performance.now() - started, readMs };
}

/**
 * The reference for the figures: the web view's own text area given the same file, timed
 * the same way (read, put in, two frames).
 */
export async function openInTextArea(path: string): Promise<OpenResult> {
  const started = performance.now();
  const read = await commands.readFile(path);
  if (read.status !== 'ok') throw new Error(String(read.error));
  const readMs = performance.now() - started;
  let area = document.querySelector<HTMLTextAreaElement>('textarea[data-testid="reference-area"]');
  if (!area) {
    area = document.createElement('textarea');
    area.dataset.testid = 'reference-area';
    area.style.cssText = 'position:fixed;inset:0;z-index:10001;width:100%;height:100%';
    document.body.append(area);
  }
  area.style.display = '';
  area.value = read.data as string;
  await frame();
  await frame();
  return { ms: performance.now() - started, readMs };
}

export function hideTextArea(): void {
  document.querySelector<HTMLTextAreaElement>('textarea[data-testid="reference-area"]')?.remove();
}

/** Closes every tab, as a crash would leave the window: nothing is saved. */
export function closeAllTabs(): void {
  tabsStore.closeAll();
  flushSync();
}

export function tabState(): { dirty: boolean; path: string | null } {
  const tab = tabsStore.getPaneActiveTab('pane-1');
  return { dirty: tab?.isDirty ?? false, path: tab?.filePath ?? null };
}

let timing: { selector: string; onKey: (e: Event) => void; latencies: number[] } | null = null;

/**
 * Times each key press in the element from its keydown to the end of the first frame after
 * it, which paints the edit; `stopKeyTiming` returns the latencies in milliseconds.
 */
export function startKeyTiming(selector = '.cm-content'): void {
  stopKeyTiming();
  const latencies: number[] = [];
  const onKey = (e: Event) => {
    const t0 = e.timeStamp || performance.now();
    // The frame callback runs before that frame is painted; a message posted from it is
    // handled once the frame is done.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => latencies.push(performance.now() - t0);
      channel.port2.postMessage(0);
    });
  };
  document.querySelector(selector)?.addEventListener('keydown', onKey, true);
  timing = { selector, onKey, latencies };
}

export function stopKeyTiming(): number[] {
  if (!timing) return [];
  document.querySelector(timing.selector)?.removeEventListener('keydown', timing.onKey, true);
  const { latencies } = timing;
  timing = null;
  return latencies;
}
