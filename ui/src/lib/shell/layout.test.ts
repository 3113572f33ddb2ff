import { describe, expect, it } from 'vitest';
import {
  carriesTreePath,
  chooseRightPanel,
  chooseView,
  dropZones,
  paneContentKind,
  stripPanels,
  type RightPanelFlags,
} from './layout';
import { nothingOpen, type WorkspaceView } from './workspace.svelte';
import { windowTitle } from './windowTitle';

const none: RightPanelFlags = { draftVisible: false, snapshotVisible: false, statsVisible: false, templateVisible: false };
const tab = { id: 't', fileName: 'a.md', filePath: '/p/a.md', isDirty: false };
const ws = (over: Partial<WorkspaceView>): WorkspaceView => ({ ...nothingOpen, isOpen: true, ...over });

describe('view choice', () => {
  it.each([
    [false, false, 'welcome'],
    [false, true, 'welcome'],
    [true, true, 'zen'],
    [true, false, 'layout'],
  ] as const)('open %s, zen %s: %s', (open, zen, view) => {
    expect(chooseView(open, zen)).toBe(view);
  });
});

describe('pane content', () => {
  const plugin = (name: string) => name.endsWith('.mind');
  it.each([
    [null, 'empty'],
    ['Board.CANVAS', 'canvas'],
    ['todo.kanban', 'kanban'],
    ['ideas.mind', 'plugin'],
    ['chapter.md', 'editor'],
    ['notes.canvas.md', 'editor'],
  ] as const)('%s shows %s', (name, kind) => {
    expect(paneContentKind(name, plugin)).toBe(kind);
  });
});

describe('right panel', () => {
  it.each([
    { what: 'draft with a tab', flags: { draftVisible: true }, over: { activeTab: tab }, kind: 'draft' },
    { what: 'draft without a tab falls to the extension panel', flags: { draftVisible: true }, over: { activePanelId: 'ai-talk' }, kind: 'ai-talk' },
    { what: 'stats without a project folder', flags: { statsVisible: true }, over: {}, kind: 'none' },
    { what: 'stats with a project folder', flags: { statsVisible: true }, over: { dirPath: '/p' }, kind: 'stats' },
    { what: 'snapshots', flags: { snapshotVisible: true }, over: {}, kind: 'snapshot' },
    { what: 'templates', flags: { templateVisible: true }, over: { activePanelId: 'ai-agent' }, kind: 'template' },
    { what: 'the agent panel', flags: {}, over: { activePanelId: 'ai-agent' }, kind: 'ai-agent' },
    { what: 'a plugin panel only with a tab', flags: {}, over: { activePanelId: 'wordcloud' }, kind: 'none' },
    { what: 'a plugin panel with a tab', flags: {}, over: { activePanelId: 'wordcloud', activeTab: tab }, kind: 'plugin' },
  ])('$what', ({ flags, over, kind }) => {
    expect(chooseRightPanel({ ...none, ...flags }, ws(over)).kind).toBe(kind);
  });

  it('leaves the mind map out of the toggle strip', () => {
    const panels = [
      { pluginId: 'mindmap', label: 'Mind map' },
      { pluginId: 'ai-talk', label: 'AI' },
    ];
    expect(stripPanels(panels).map((p) => p.pluginId)).toEqual(['ai-talk']);
  });
});

describe('drop zones', () => {
  it('leave the right of pane-1 to "Split right" only while unsplit', () => {
    expect(dropZones('pane-1', false).map((z) => z.target)).toEqual(['pane-1', 'split-right']);
    expect(dropZones('pane-1', true).map((z) => z.target)).toEqual(['pane-1']);
    expect(dropZones('pane-2', true).map((z) => [z.target, z.labelKey])).toEqual([['pane-2', 'pane.drop.openHere']]);
    expect(dropZones('pane-2', false)).toEqual([]);
  });

  it.each([
    [['text/plain', 'application/x-quillory-path'], true],
    [['text/plain', 'Files'], false],
    [[], false],
    [null, false],
  ])('accept a drag carrying %j: %s', (types, accepted) => {
    expect(carriesTreePath(types)).toBe(accepted);
  });
});

describe('window title', () => {
  const base = { appName: 'Quillory', projectName: 'Novel', singleFileMode: false, hasProjectFolder: true };
  it.each([
    { over: { activeTab: { fileName: 'ch1.md', isDirty: true } }, title: '● ch1.md — Novel — Quillory' },
    { over: { activeTab: { fileName: 'ch1.md', isDirty: false } }, title: 'ch1.md — Novel — Quillory' },
    { over: { activeTab: { fileName: 'scratch.md', isDirty: false }, singleFileMode: true, hasProjectFolder: false }, title: 'scratch.md — Quillory' },
    { over: { activeTab: null }, title: 'Novel — Quillory' },
    { over: { activeTab: null, hasProjectFolder: false }, title: 'Quillory' },
  ])('$title', ({ over, title }) => {
    expect(windowTitle({ ...base, activeTab: null, ...over })).toBe(title);
  });
});
