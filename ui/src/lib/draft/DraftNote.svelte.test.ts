// The draft-note panel mounted with a real editor and the real project store against notes
// kept in memory: its header, the unsaved mark, Mod-s, and following the active tab.
import { EditorView } from '@codemirror/view';
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const notes = vi.hoisted(() => ({ stored: new Map<string, string>(), log: [] as string[] }));
vi.mock('../bindings', () => ({
  commands: {
    readDraftNote: async (dir: string, path: string) => {
      notes.log.push(`read ${path}`);
      return { status: 'ok', data: notes.stored.get(`${dir}|${path}`) ?? null };
    },
    writeDraftNote: async (dir: string, path: string, content: string) => {
      notes.log.push(`write ${path}`);
      notes.stored.set(`${dir}|${path}`, content);
      return { status: 'ok', data: null };
    },
  },
}));

import { projectStore } from '../projects/projectStore.svelte';
import DraftNote from './DraftNote.svelte';
import { noteFileName } from './noteFileName';

// jsdom lays nothing out; the view measures text ranges when it scrolls the caret into view.
Range.prototype.getClientRects ??= () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

let target: HTMLElement;
let panel: ReturnType<typeof mount> | null = null;
const props = $state({ filePath: '/book/ch1.md' });

const q = (id: string) => target.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const view = () => EditorView.findFromDOM(target.querySelector('.cm-editor') as HTMLElement)!;
const settle = async () => {
  for (let i = 0; i < 6; i++) await new Promise((r) => setTimeout(r, 0));
  flushSync();
};

function show(): void {
  target = document.createElement('div');
  document.body.append(target);
  panel = mount(DraftNote, { target, props });
  flushSync();
}

beforeEach(() => {
  notes.stored.clear();
  notes.log = [];
  props.filePath = '/book/ch1.md';
  projectStore.dirPath = '/book';
});
afterEach(() => {
  if (panel) unmount(panel);
  panel = null;
  target?.remove();
  projectStore.dirPath = null;
});

// The first editor view of a file loads the Markdown grammar, which can take seconds on a busy machine.
describe('DraftNote', { timeout: 30000 }, () => {
  it('shows the note under the title and file name, marks edits and saves on Mod-s', async () => {
    notes.stored.set('/book|/book/ch1.md', 'Ideas for chapter one');
    show();
    await settle();
    expect(q('draft-title')!.textContent!.trim()).toBe('DRAFT');
    expect(q('draft-file-name')!.textContent).toBe('ch1.md');
    expect(view().state.doc.toString()).toBe('Ideas for chapter one');
    expect(q('draft-unsaved')).toBeNull();

    view().dispatch({ changes: { from: view().state.doc.length, insert: '\nCut scene' } });
    flushSync();
    expect(q('draft-unsaved')!.textContent).toBe('●');

    const key = new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true, bubbles: true, cancelable: true });
    let reachedWindow = false;
    const onWindowKey = () => (reachedWindow = true);
    window.addEventListener('keydown', onWindowKey);
    view().contentDOM.dispatchEvent(key);
    window.removeEventListener('keydown', onWindowKey);
    await settle();
    expect(notes.stored.get('/book|/book/ch1.md')).toBe('Ideas for chapter one\nCut scene');
    expect(q('draft-unsaved')).toBeNull();
    expect(reachedWindow).toBe(true); // the window's own Ctrl+S still saves the document
  });

  it('keeps the panel while the tab changes, saving the previous note first', async () => {
    notes.stored.set('/book|/book/ch2.md', 'Second');
    show();
    await settle();
    const editorArea = q('draft-editor');
    view().dispatch({ changes: { from: 0, insert: 'typed' } });
    props.filePath = '/book/ch2.md';
    flushSync();
    await settle();
    expect(notes.log).toEqual(['read /book/ch1.md', 'write /book/ch1.md', 'read /book/ch2.md']);
    expect(notes.stored.get('/book|/book/ch1.md')).toBe('typed');
    expect(view().state.doc.toString()).toBe('Second');
    expect(q('draft-editor')).toBe(editorArea);
    expect(target.querySelectorAll('.cm-editor')).toHaveLength(1);
  });

  it('without a project shows the header over an empty area, and loads once one opens', async () => {
    projectStore.dirPath = null;
    show();
    await settle();
    expect(q('draft-title')!.textContent!.trim()).toBe('DRAFT');
    expect(q('draft-file-name')!.textContent).toBe('ch1.md');
    expect(target.querySelector('.cm-editor')).toBeNull();
    expect(notes.log).toEqual([]);
    projectStore.dirPath = '/book';
    flushSync();
    await settle();
    expect(target.querySelector('.cm-editor')).not.toBeNull();
  });

  it('closing with unsaved text saves it', async () => {
    show();
    await settle();
    view().dispatch({ changes: { from: 0, insert: 'before closing' } });
    unmount(panel!);
    panel = null;
    await settle();
    expect(notes.stored.get('/book|/book/ch1.md')).toBe('before closing');
  });

  it.each([
    ['C:\\Book\\part 1\\ch1.md', 'ch1.md'],
    ['/home/u/Book/ch1.md', 'ch1.md'],
    ['ch1.md', 'ch1.md'],
    ['/home/u/Book/back\\slash.md', 'slash.md'],
  ])('names %s as %s', (path, name) => expect(noteFileName(path)).toBe(name));
});
