// The editor pane mounted with the real tab and project stores, against file commands that
// work on real files in a temporary folder and draft notes kept in memory.
import { undo } from '@codemirror/commands';
import { getIndentUnit } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DiskCommands } from '../workspace/testSupport/diskCommands';
import { render, settle, unmountAll } from '../workspace/testSupport/mounting';

const hoisted = vi.hoisted(() => ({
  disk: null as null | { commands: Record<string, unknown> },
  drafts: new Map<string, string>(),
  draftCalls: [] as string[],
  invoked: [] as [string, Record<string, unknown>][],
  messages: [] as string[],
}));

vi.mock('../bindings', () => {
  const draftKey = (dir: string, path: string) => `${dir}|${path}`;
  const ok = (data: unknown) => ({ status: 'ok', data });
  const drafts = {
    hasDraftNote: async (dir: string, path: string) => (hoisted.draftCalls.push(`has ${path}`), ok(hoisted.drafts.has(draftKey(dir, path)))),
    readDraftNote: async (dir: string, path: string) => ok(hoisted.drafts.get(draftKey(dir, path)) ?? null),
    writeDraftNote: async (dir: string, path: string, content: string) => (hoisted.drafts.set(draftKey(dir, path), content), ok(null)),
    deleteDraftNote: async (dir: string, path: string) => (hoisted.draftCalls.push(`delete ${path}`), hoisted.drafts.delete(draftKey(dir, path)), ok(null)),
  };
  return {
    commands: new Proxy(
      {},
      {
        get: (_t, name: string) =>
          (drafts as Record<string, unknown>)[name] ?? hoisted.disk?.commands[name] ?? (async () => ok(null)),
      },
    ),
  };
});
vi.mock('../ipc', () => ({
  saveDialog: vi.fn(async () => null),
  message: vi.fn(async (text: string) => void hoisted.messages.push(text)),
  ask: vi.fn(async () => false),
  openUrl: vi.fn(async () => {}),
  invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => void hoisted.invoked.push([cmd, args])),
}));

import { i18n } from '../i18n';
import { savePrompt } from '../workspace/savePrompt.svelte';
import type { FileEntry } from '../bindings';
import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from '../workspace/tabsStore.svelte';
import { paneEditors } from '../workspace/paneEditors';
import { uiStore } from '../shell/uiStore.svelte';
import Editor from './Editor.svelte';
import { highlightMatchesCompartment } from './extensions';

// jsdom lays nothing out; the view measures text ranges when it scrolls the caret into view.
const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getClientRects ??= noRects;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

// Each test builds real editor views; a loaded machine needs more than the default time.
vi.setConfig({ testTimeout: 30000 });

let d: DiskCommands;

const viewIn = (el: HTMLElement) => EditorView.findFromDOM(el.querySelector('.cm-editor') as HTMLElement)!;

function typeAtEnd(view: EditorView, text: string): void {
  const end = view.state.doc.length;
  view.dispatch({ changes: { from: end, insert: text }, selection: { anchor: end + text.length }, userEvent: 'input.type' });
  flushSync();
}

async function openProject(): Promise<void> {
  const listing = await d.commands.listDirectory(d.root, false);
  projectStore.setProject(d.root, null, (listing as { data: FileEntry[] }).data);
}

function openFileTab(rel: string, text: string, paneId = 'pane-1'): string {
  const path = d.write(rel, text);
  tabsStore.openTabInPane(paneId, path, text);
  return path;
}

/** The save that the window's Ctrl+S runs: the active pane's editor saves its tab. */
function pressSave(_el: HTMLElement): void {
  void paneEditors.active()?.saveCurrentFile();
}

beforeEach(() => {
  i18n.locale = 'en';
  d = new DiskCommands();
  hoisted.disk = d;
  hoisted.drafts.clear();
  hoisted.draftCalls.length = 0;
  hoisted.invoked.length = 0;
  hoisted.messages.length = 0;
  tabsStore.closeAll();
  projectStore.close();
  uiStore.zenMode = false;
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
  while (savePrompt.pending) savePrompt.answer('cancel');
  d.remove();
});

describe('editing and saving', () => {
  it('shows the tab, marks it dirty on typing, saves with Ctrl+S and keeps the figures', async () => {
    await openProject();
    openFileTab('a.md', '# Title\n\nOne two');
    const figures = { wordCount: 0, cursorLine: 1, cursorCol: 1, headings: [] as unknown[] };
    const el = render(Editor, { paneId: 'pane-1', figures });
    const view = viewIn(el);
    expect(view.state.doc.toString()).toBe('# Title\n\nOne two');
    expect(figures.wordCount).toBe(4);

    typeAtEnd(view, ' three');
    expect(tabsStore.activeTab?.isDirty).toBe(true);
    expect(figures).toMatchObject({ cursorLine: 3, cursorCol: 14 });
    // The count follows the typing within its throttle window.
    await vi.waitFor(() => expect(figures).toMatchObject({ wordCount: 5, headings: [{ level: 1, text: 'Title', from: 0 }] }));
    pressSave(el);
    await settle();
    expect(d.read('a.md')).toBe('# Title\n\nOne two three');
    expect(tabsStore.activeTab?.isDirty).toBe(false);
  });

  it('lists the headings the parser reaches after the load without an edit', async () => {
    await openProject();
    const text = Array.from({ length: 300 }, (_, i) => `## Part ${i + 1}\n\nSome words of part ${i + 1}.\n`).join('\n');
    openFileTab('a.md', text);
    const figures = { wordCount: 0, cursorLine: 1, cursorCol: 1, headings: [] as { text: string }[] };
    const el = render(Editor, { paneId: 'pane-1', figures });
    const view = viewIn(el);
    await vi.waitFor(() => expect(figures.headings).toHaveLength(300));
    expect(figures.headings.at(-1)?.text).toBe('Part 300');
    expect(view.state.doc.toString()).toBe(text);
    expect(tabsStore.activeTab?.isDirty).toBe(false);
  });

  it('reports a failed write and keeps the text and the dirty mark', async () => {
    const path = openFileTab('a.md', 'start');
    d.failWrites.set(path, 'IO error: No space left on device (os error 28)');
    const el = render(Editor, { paneId: 'pane-1' });
    typeAtEnd(viewIn(el), ' more');
    pressSave(el);
    await settle();
    expect(hoisted.messages).toEqual(['IO error: No space left on device (os error 28)']);
    expect(d.read('a.md')).toBe('start');
    expect(tabsStore.activeTab).toMatchObject({ isDirty: true });
    expect(viewIn(el).state.doc.toString()).toBe('start more');
  });

  it('saving a clean file writes nothing and records nothing', async () => {
    await openProject();
    openFileTab('a.md', 'same');
    const el = render(Editor, { paneId: 'pane-1' });
    pressSave(el);
    await settle();
    expect(d.named('writeFile')).toEqual([]);
    expect(hoisted.invoked).toEqual([]);
  });

  it('records the writing session after a save in a project', async () => {
    await openProject();
    openFileTab('a.md', 'one');
    const el = render(Editor, { paneId: 'pane-1' });
    typeAtEnd(viewIn(el), ' two three');
    vi.spyOn(Date, 'now').mockReturnValue(Date.now() + 3 * 60000);
    pressSave(el);
    await settle();
    vi.mocked(Date.now).mockRestore();
    expect(hoisted.invoked).toEqual([['record_writing_stats', { projectDir: d.root, wordDelta: 2, minutes: 3 }]]);
    // The save removed the recovery draft of the path it saved.
    expect(hoisted.draftCalls).toContain(`delete ${d.path('a.md')}.~recovery`);
  });
});

describe('two panes on one file', () => {
  it('mirrors typing into the other view; undo there does not undo it', async () => {
    const path = openFileTab('a.md', 'text');
    tabsStore.toggleSplit();
    tabsStore.openTabInPane('pane-2', path, 'text');
    const left = viewIn(render(Editor, { paneId: 'pane-1' }));
    const right = viewIn(render(Editor, { paneId: 'pane-2' }));
    typeAtEnd(left, '!');
    expect(right.state.doc.toString()).toBe('text!');
    expect(tabsStore.findAllByPath(path).map((t) => t.isDirty)).toEqual([true, true]);
    undo(right);
    expect(right.state.doc.toString()).toBe('text!');
    undo(left);
    expect(right.state.doc.toString()).toBe('text');
  });

  it('a hidden tab of the same file in the other pane shows the new text when it comes back', async () => {
    const path = openFileTab('a.md', 'text');
    tabsStore.toggleSplit();
    tabsStore.openTabInPane('pane-2', path, 'text');
    const rightEl = render(Editor, { paneId: 'pane-2' });
    typeAtEnd(viewIn(rightEl), ' kept');
    openFileTab('b.md', 'other', 'pane-2');
    flushSync();
    const left = viewIn(render(Editor, { paneId: 'pane-1' }));
    typeAtEnd(left, '!');
    tabsStore.activateTab(tabsStore.getPaneTabs('pane-2')[0].id);
    flushSync();
    expect(viewIn(rightEl).state.doc.toString()).toBe('text kept!');
    expect(tabsStore.getPaneTabs('pane-2')[0]).toMatchObject({ content: 'text kept!', isDirty: true });
  });

  it('a view rebuilt in one pane leaves the caret where the user types; with nothing focused it takes it', async () => {
    openFileTab('a.md', 'left');
    tabsStore.toggleSplit();
    openFileTab('b.md', 'right', 'pane-2');
    const leftEl = render(Editor, { paneId: 'pane-1' });
    const right = viewIn(render(Editor, { paneId: 'pane-2' }));
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)));
    await frame();
    right.focus();
    expect(right.hasFocus).toBe(true);
    tabsStore.reloadContent(tabsStore.getPaneTabs('pane-1')[0].id, 'from disk');
    flushSync();
    await frame();
    expect(right.hasFocus).toBe(true);

    (document.activeElement as HTMLElement).blur();
    tabsStore.reloadContent(tabsStore.getPaneTabs('pane-1')[0].id, 'again');
    flushSync();
    await frame();
    expect(viewIn(leftEl).hasFocus).toBe(true);
  });
});


describe('modes', () => {
  it('opens a listed file of 3.5 MiB read-only with its banner', async () => {
    d.write('big.md', 'x'.repeat(3670016));
    await openProject();
    tabsStore.openTabInPane('pane-1', d.path('big.md'), 'x'.repeat(3670016));
    const el = render(Editor, { paneId: 'pane-1' });
    expect(el.querySelector('[data-testid="readonly-banner"]')?.textContent).toContain(
      'Read-only — file is 3.5MB. Use "Split into Chunks" to edit in smaller files.',
    );
    expect(viewIn(el).state.readOnly).toBe(true);
  });

  it('opens a 1 MiB file without the preview and a smaller one with it', async () => {
    const big = '**b**\n' + 'y'.repeat(1048576);
    d.write('large.md', big);
    d.write('small.md', '**b**\n');
    await openProject();
    tabsStore.openTabInPane('pane-1', d.path('large.md'), big);
    const el = render(Editor, { paneId: 'pane-1' });
    expect(el.querySelector('[data-testid="readonly-banner"]')).toBeNull();
    expect(el.querySelector('.cm-quillory-bold')).toBeNull();
    tabsStore.openTabInPane('pane-1', d.path('small.md'), '**b**\n');
    flushSync();
    await vi.waitFor(() => expect(el.querySelector('.cm-quillory-bold')).not.toBeNull(), { timeout: 10000 });
  });

  it('rebuilds from the tab when the file is reloaded from disk, and the tab stays clean', async () => {
    openFileTab('a.md', 'old');
    const el = render(Editor, { paneId: 'pane-1' });
    typeAtEnd(viewIn(el), ' edit');
    tabsStore.reloadContent(tabsStore.tabs[0].id, 'from disk');
    flushSync();
    expect(viewIn(el).state.doc.toString()).toBe('from disk');
    expect(tabsStore.tabs[0].isDirty).toBe(false);
  });

  it('keeps a tab’s edits and undo history across a tab switch', async () => {
    openFileTab('a.md', 'a');
    openFileTab('b.md', 'b');
    tabsStore.activateTab(tabsStore.tabs[0].id);
    const el = render(Editor, { paneId: 'pane-1' });
    typeAtEnd(viewIn(el), '1');
    tabsStore.activateTab(tabsStore.tabs[1].id);
    flushSync();
    expect(viewIn(el).state.doc.toString()).toBe('b');
    // The hidden tab holds the edit, so a save or close from elsewhere sees it.
    expect(tabsStore.tabs[0]).toMatchObject({ content: 'a1', isDirty: true });
    tabsStore.activateTab(tabsStore.tabs[0].id);
    flushSync();
    const view = viewIn(el);
    expect(view.state.doc.toString()).toBe('a1');
    undo(view);
    expect(view.state.doc.toString()).toBe('a');
  });
});

describe('settings and timers', () => {
  it('auto-saves dirty tabs on the settings period, in place', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const before = uiStore.editorSettings.autoSaveMinutes;
    try {
      uiStore.updateEditorSettings({ autoSaveMinutes: 1 });
      openFileTab('a.md', 'x');
      const el = render(Editor, { paneId: 'pane-1' });
      typeAtEnd(viewIn(el), 'y');
      vi.advanceTimersByTime(59000);
      await settle(2);
      expect(d.read('a.md')).toBe('x');
      vi.advanceTimersByTime(1000);
      await settle();
      expect(d.read('a.md')).toBe('xy');
      expect(tabsStore.activeTab?.isDirty).toBe(false);
    } finally {
      uiStore.updateEditorSettings({ autoSaveMinutes: before });
      vi.useRealTimers();
    }
  });

  it('switches selection-match highlighting in place, without a new view', async () => {
    const before = uiStore.editorSettings.highlightMatches;
    try {
      openFileTab('a.md', 'word word');
      const el = render(Editor, { paneId: 'pane-1' });
      const view = viewIn(el);
      expect(highlightMatchesCompartment.get(view.state)).not.toEqual([]);
      uiStore.updateEditorSettings({ highlightMatches: false });
      flushSync();
      expect(viewIn(el)).toBe(view);
      expect(highlightMatchesCompartment.get(view.state)).toEqual([]);
    } finally {
      uiStore.updateEditorSettings({ highlightMatches: before });
    }
  });

  it('takes a new indentation at a view’s next load, not in the view shown', async () => {
    const before = uiStore.editorSettings.indentStyle;
    try {
      openFileTab('a.md', 'a');
      openFileTab('b.md', 'b');
      tabsStore.activateTab(tabsStore.tabs[0].id);
      const el = render(Editor, { paneId: 'pane-1' });
      expect(getIndentUnit(viewIn(el).state)).toBe(4);
      uiStore.updateEditorSettings({ indentStyle: 2 });
      flushSync();
      expect(getIndentUnit(viewIn(el).state)).toBe(4);
      tabsStore.activateTab(tabsStore.tabs[1].id);
      flushSync();
      expect(getIndentUnit(viewIn(el).state)).toBe(2);
    } finally {
      uiStore.updateEditorSettings({ indentStyle: before });
    }
  });

  it('installs the slash menu’s texts in the language in use', async () => {
    await i18n.loadTable('zh-CN');
    i18n.locale = 'zh-CN';
    openFileTab('a.md', '');
    const view = viewIn(render(Editor, { paneId: 'pane-1' }));
    view.state.facet(EditorView.inputHandler).some((h) => h(view, 0, 0, '/', () => view.state.update({})));
    flushSync();
    expect(document.querySelector('.cm-slash-menu-label')?.textContent).toBe('一级标题');
    expect(document.querySelector('.cm-slash-menu-desc')?.textContent).toBe('大号章节标题');
  });

  it('takes the colours for a dark ground on a dark theme, and switches in place with the theme', async () => {
    const before = uiStore.themeId;
    try {
      uiStore.setTheme('nord');
      openFileTab('a.md', '```js\nconst a = 1;\n```\n');
      const el = render(Editor, { paneId: 'pane-1' });
      const view = viewIn(el);
      expect(view.state.facet(EditorView.darkTheme)).toBe(true);
      uiStore.setTheme('sepia');
      flushSync();
      expect(viewIn(el)).toBe(view);
      expect(view.state.facet(EditorView.darkTheme)).toBe(false);
      uiStore.setTheme('dracula');
      flushSync();
      expect(view.state.facet(EditorView.darkTheme)).toBe(true);
    } finally {
      uiStore.setTheme(before);
    }
  });

  it('toggling zen mode keeps the undo history, and later edits still mark the tab dirty', async () => {
    openFileTab('a.md', 'a');
    const el = render(Editor, { paneId: 'pane-1' });
    typeAtEnd(viewIn(el), 'b');
    tabsStore.markSaved(tabsStore.tabs[0].id);
    uiStore.zenMode = true;
    flushSync();
    const view = viewIn(el);
    expect(view.state.doc.toString()).toBe('ab');
    undo(view);
    expect(view.state.doc.toString()).toBe('a');
    expect(tabsStore.tabs[0].isDirty).toBe(true);
  });
});

describe('recovery drafts', () => {
  it('offers a draft found at load; Recover puts it in and removes it', async () => {
    await openProject();
    const path = d.write('a.md', 'saved text');
    hoisted.drafts.set(`${d.root}|${path}.~recovery`, 'unsaved text');
    tabsStore.openTabInPane('pane-1', path, 'saved text');
    const el = render(Editor, { paneId: 'pane-1' });
    await settle();
    expect(el.querySelector('[data-testid="recovery-banner"]')?.textContent).toContain('Recovery draft found for "a.md"');
    (el.querySelector('[data-testid="recovery-accept"]') as HTMLElement).click();
    flushSync();
    expect(viewIn(el).state.doc.toString()).toBe('unsaved text');
    expect(tabsStore.activeTab?.isDirty).toBe(true);
    expect(hoisted.drafts.size).toBe(0);
    expect(el.querySelector('[data-testid="recovery-banner"]')).toBeNull();
  });

  it.each([
    ['equal to the file: removed without a banner', 'same', 0],
    ['empty: left alone and never shown', '', 1],
  ])('a draft %s', async (_n, draft, left) => {
    await openProject();
    const path = d.write('a.md', 'same');
    hoisted.drafts.set(`${d.root}|${path}.~recovery`, draft);
    tabsStore.openTabInPane('pane-1', path, 'same');
    const el = render(Editor, { paneId: 'pane-1' });
    await settle();
    expect(el.querySelector('[data-testid="recovery-banner"]')).toBeNull();
    expect(hoisted.drafts.size).toBe(left);
  });

  it('shows no banner over another tab when the check ends late', async () => {
    await openProject();
    const a = d.write('a.md', 'A');
    hoisted.drafts.set(`${d.root}|${a}.~recovery`, 'draft of A');
    tabsStore.openTabInPane('pane-1', a, 'A');
    const el = render(Editor, { paneId: 'pane-1' });
    openFileTab('b.md', 'B');
    flushSync();
    await settle();
    expect(el.querySelector('[data-testid="recovery-banner"]')).toBeNull();
  });

  it('writes the dirty tab’s text as a draft every 90 seconds; none outside a project', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    try {
      await openProject();
      const path = openFileTab('a.md', 'x');
      const el = render(Editor, { paneId: 'pane-1' });
      typeAtEnd(viewIn(el), 'y');
      vi.advanceTimersByTime(90000);
      await settle(2);
      expect(hoisted.drafts.get(`${d.root}|${path}.~recovery`)).toBe('xy');
      projectStore.close();
      hoisted.drafts.clear();
      vi.advanceTimersByTime(90000);
      await settle(2);
      expect(hoisted.drafts.size).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});
