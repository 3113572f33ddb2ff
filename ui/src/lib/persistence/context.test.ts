// The context library: mentions, skills, slash commands, the budget and the outbound text.
import { afterEach, describe, expect, it, vi } from 'vitest';

const disk = vi.hoisted(() => ({ files: new Map<string, string>() }));
vi.mock('../bindings', () => ({
  commands: {
    readFile: async (path: string) =>
      disk.files.has(path) ? { status: 'ok', data: disk.files.get(path) } : { status: 'error', error: `File not found: ${path}` },
  },
}));

import { projectStore, type TreeNode } from '../projects';
import { editorViews, tabsStore } from '../workspace';
import {
  applyContextBudget,
  buildOutboundMessage,
  builtinSkills,
  cleanUserText,
  commandInstruction,
  folderSummaryItem,
  matchSkills,
  outlineOf,
  parseMentions,
  parseSkillRefs,
  parseSlashCommand,
  projectFileItem,
  renderOutboundText,
  resolveMentions,
  selectionItem,
  toContextItem,
  toOutboundAttachment,
  truncateForContext,
  type AiContextItem,
} from './context';

const file = (path: string, size = 10): TreeNode => ({ name: path.split('/').pop()!, path, is_dir: false, size, mtime: null, ctime: null });
const dir = (path: string, children: TreeNode[]): TreeNode => ({ name: path.split('/').pop()!, path, is_dir: true, size: 0, mtime: null, ctime: null, children });

afterEach(() => {
  disk.files.clear();
  projectStore.files = [];
});

describe('parseMentions and cleanUserText', () => {
  it.each([
    ['@current please', [['current-file', '@current']], 'please'],
    ['@currently', [['current-file', '@current']], 'ly'],
    ['email@current', [], 'email@current'],
    ['@current @current', [['current-file', '@current'], ['current-file', '@current']], ''],
    ['look at @file:ch1 and @folder:notes', [['project-file', '@file:ch1', 'ch1'], ['folder-summary', '@folder:notes', 'notes']], 'look at and'],
    ['bare @file: here', [], 'bare @file: here'],
    ['@selection\n@outline', [['selection', '@selection'], ['outline', '@outline']], ''],
    ['fix $Plot-Doctor\nthen\n$missing go', [], 'fix then go'],
  ])('%j', (text, mentions, cleaned) => {
    expect(parseMentions(text).map((m) => [m.kind, m.raw, ...(m.query ? [m.query] : [])])).toEqual(mentions);
    expect(cleanUserText(text)).toBe(cleaned);
  });
});

describe('parseSlashCommand and commandInstruction', () => {
  it.each([
    ['/summarize chapter 3', 'summarize', 'chapter 3', true],
    ['  /plan', 'plan', '', false],
    ['/clear\nmore', 'clear', 'more', false],
    ['/rewrite', 'rewrite', '', true],
    ['/unknown x', null, '', false],
    ['/Rewrite x', null, '', false],
    ['/rewrite, x', null, '', false],
    ['say /plan', null, '', false],
  ])('%j', (text, id, rest, hasInstruction) => {
    const cmd = parseSlashCommand(text);
    expect(cmd?.id ?? null).toBe(id);
    if (cmd) expect(cmd.rest).toBe(rest);
    expect(commandInstruction(cmd) !== null).toBe(hasInstruction);
  });
});

describe('skills', () => {
  const project = { id: 'skills/plot-doctor.md', kind: 'skill', path: '/p/.quillory/ai/skills/plot-doctor.md', name: 'plot-doctor', content: 'mine' };
  it.each([
    ['$Plot-Doctor', builtinSkills, ['builtin/plot-doctor']],
    ['$plot-doctor', [...builtinSkills, project], ['skills/plot-doctor.md']],
    ['$missing $line-editor $line-editor', builtinSkills, ['builtin/line-editor', 'builtin/line-editor']],
    ['cost$plot-doctor', builtinSkills, []],
  ])('%j', (text, skills, ids) => {
    expect(matchSkills(parseSkillRefs(text), skills).map((s) => s.id)).toEqual(ids);
  });
});

describe('budget and outbound text', () => {
  const item = (id: string, content: string, extra: Partial<AiContextItem> = {}): AiContextItem => ({ id, kind: 'project-file', label: id, path: `/p/${id}`, content, ...extra });

  it('cuts with a notice on top of the limit', () => {
    expect(truncateForContext('abcdef', 6)).toEqual({ content: 'abcdef', truncated: false });
    expect(truncateForContext('abcdef', 4)).toEqual({ content: 'abcd\n\n[...truncated 2 chars...]', truncated: true });
  });

  it('a long request leaves room for the first item only, and the count may pass the budget', () => {
    const bundle = applyContextBudget('u'.repeat(59990), [item('a', 'x'.repeat(100)), item('b', 'y')]);
    expect(bundle.items.map((i) => [i.id, i.truncated])).toEqual([['a', true]]);
    expect(bundle.items[0].content).toBe('x'.repeat(10) + '\n\n[...truncated 90 chars...]');
    expect(bundle.estimatedChars).toBeGreaterThan(60000);
  });

  it('items naming the same file are one', () => {
    expect(applyContextBudget('q', [item('a', '1'), { ...item('b', '2'), path: '/p/a' }]).items.map((i) => i.id)).toEqual(['a']);
  });

  it('renders numbered blocks before the request', () => {
    const text = renderOutboundText({ userText: 'go', items: [item('a', 'A'), { id: 'memory', kind: 'manual-note', label: 'Project memory', content: 'M', truncated: true }], estimatedChars: 0 });
    expect(text).toBe(
      '## Context 1: a\nKind: project-file\nPath: /p/a\n\nA\n\n## Context 2: Project memory\nKind: manual-note\nNote: content was truncated.\n\nM\n\n## User request\ngo',
    );
  });

  it('without attachments the trimmed text goes out unchanged; memory comes back as memory', () => {
    expect(buildOutboundMessage('  hi  ', []).outboundText).toBe('hi');
    const memory = toOutboundAttachment({ id: 'memory', kind: 'manual-note', label: 'Project memory', path: '/m.md', content: 'M' });
    expect(memory).toMatchObject({ kind: 'memory', source: 'ai-assets', mode: 'summary', estimatedChars: 1, truncated: false });
    const built = buildOutboundMessage('hi', [memory]);
    expect(built.outboundText).toContain('Kind: manual-note');
    expect(built.attachments[0].kind).toBe('memory');
    expect(toContextItem({ ...memory, kind: 'session' }).kind).toBe('manual-note');
  });
});

describe('project and editor items', () => {
  it('finds the first supported file, passing over other kinds, and reads it', async () => {
    projectStore.files = [dir('/p/art', [file('/p/art/notes.png')]), file('/p/Notes.md'), file('/p/notes.txt')];
    disk.files.set('/p/Notes.md', 'n'.repeat(18005));
    const found = await projectFileItem('notes');
    expect(found).toMatchObject({ id: 'file:/p/Notes.md', label: 'File: Notes.md', truncated: true });
    expect(found!.content.startsWith('n'.repeat(18000) + '\n\n[...truncated 5 chars')).toBe(true);
    expect(await projectFileItem('nothing')).toBeNull();
    disk.files.clear();
    expect(await projectFileItem('notes')).toBeNull();
  });

  it('summarises at most 40 files of a folder, or says none are loaded', async () => {
    const many = Array.from({ length: 50 }, (_, i) => file(`/p/book/c${i}.md`, i));
    projectStore.files = [dir('/p/book', many), dir('/p/art', [file('/p/art/a.png')])];
    const book = await folderSummaryItem('book');
    expect(book!.content.split('\n')).toHaveLength(40);
    expect(book!.content.split('\n')[1]).toBe('- c1.md (1 bytes)');
    expect((await folderSummaryItem('art'))!.content).toBe('(No loaded supported files in this folder.)');
  });

  it('@file: twice naming the same file resolves to one item', async () => {
    projectStore.files = [file('/p/chapter-1.md')];
    disk.files.set('/p/chapter-1.md', 'text');
    expect((await resolveMentions('@file:ch @file:chapter')).map((i) => i.id)).toEqual(['file:/p/chapter-1.md']);
  });

  it('the outline keeps headings, levels and nothing else', () => {
    expect(outlineOf('#Title\ntext')).toBeNull();
    expect(outlineOf('# One\n## Two\n###### Deep')).toBe('- One\n  - Two\n          - Deep');
  });

  it('a selection of 15000 characters is cut to 12000 and named by its whole length', () => {
    tabsStore.openTab('/p/a.md', 's'.repeat(15000));
    const tab = tabsStore.activeTab!;
    editorViews.register(tab.id, { getText: () => 's'.repeat(15000), setText: () => {}, focus: () => {}, selection: () => ({ from: 0, to: 15000 }) });
    const sel = selectionItem()!;
    expect(sel.label).toBe('Selection (15000 chars)');
    expect(sel.truncated).toBe(true);
    expect(sel.content.endsWith('[...truncated 3000 chars...]')).toBe(true);
    editorViews.unregister(tab.id);
  });
});
