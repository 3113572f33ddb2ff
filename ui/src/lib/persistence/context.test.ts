// The context library: mentions, skills, slash commands, editor and project items, the
// budget and the outbound text.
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
  currentFileItem,
  dedupeContext,
  folderSummaryItem,
  matchSkills,
  outlineItem,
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

const file = (path: string, size = 10): TreeNode => ({ name: path.split('/').pop()!, path, is_dir: false, size, mtime: null, ctime: null, expanded: false, loading: false });
const dir = (path: string, children: TreeNode[]): TreeNode => ({ name: path.split('/').pop()!, path, is_dir: true, size: 0, mtime: null, ctime: null, expanded: false, loading: false, children });

const item = (id: string, content: string, extra: Partial<AiContextItem> = {}): AiContextItem => ({
  id,
  kind: 'project-file',
  label: `File: ${id}`,
  path: id,
  content,
  ...extra,
});

afterEach(() => {
  disk.files.clear();
  projectStore.files = [];
});

describe('the context budget', () => {
  it('cuts the first item to the room left by a long request and drops the rest silently', () => {
    const user = 'u'.repeat(59990);
    const r = applyContextBudget(user, [item('a.md', 'A'.repeat(100)), item('b.md', 'B'.repeat(100))]);
    expect(r.items.map((i) => i.id)).toEqual(['a.md']);
    expect(r.items[0].content).toBe(`${'A'.repeat(10)}\n\n[...truncated 90 chars...]`);
    expect(r.items[0].truncated).toBe(true);
    expect(r.estimatedChars).toBe(59990 + r.items[0].content.length);
    expect(r.estimatedChars).toBeGreaterThan(60000);
  });

  it('keeps items that fit whole, untouched, and keeps an earlier cut flag', () => {
    const r = applyContextBudget('hi', [item('a.md', 'abc', { truncated: true }), item('b.md', 'de')], 100);
    expect(r.items).toEqual([item('a.md', 'abc', { truncated: true }), item('b.md', 'de')]);
    expect(r.estimatedChars).toBe(7);
  });

  it('items naming the same file are one', () => {
    expect(applyContextBudget('q', [item('/p/a', '1'), { ...item('b', '2'), path: '/p/a' }]).items.map((i) => i.id)).toEqual(['/p/a']);
  });

  it.each([
    // UTF-16 units; the notice comes on top of the limit.
    ['é😀abc', 3, { content: 'é😀\n\n[...truncated 3 chars...]', truncated: true }],
    ['abc', 3, { content: 'abc', truncated: false }],
    ['abcdef', 6, { content: 'abcdef', truncated: false }],
    ['abcdef', 4, { content: 'abcd\n\n[...truncated 2 chars...]', truncated: true }],
  ])('cutting %j to %i', (text, limit, expected) => {
    expect(truncateForContext(text, limit)).toEqual(expected);
  });
});

describe('editor items', () => {
  const snap = (content: string, from = 0, to = 0, path: string | null = '/p/ch.md') => ({
    ...(path ? { path } : {}),
    content,
    from,
    to,
    text: content.slice(from, to),
  });

  it('cuts a long selection to 12000 and names its whole length', () => {
    const s = selectionItem(snap('x'.repeat(15000), 0, 15000))!;
    expect(s.label).toBe('Selection (15000 chars)');
    expect(s.content).toBe(`${'x'.repeat(12000)}\n\n[...truncated 3000 chars...]`);
    expect(s.truncated).toBe(true);
    expect(selectionItem(snap('a   b', 1, 4))).toBeNull();
  });

  it("takes the active tab's live text and selection from its editor view", () => {
    tabsStore.openTab('/p/a.md', 's'.repeat(15000));
    const tab = tabsStore.activeTab!;
    editorViews.register(tab.id, { getText: () => 's'.repeat(15000), setText: () => {}, focus: () => {}, selection: () => ({ from: 0, to: 15000 }) });
    const sel = selectionItem()!;
    expect(sel.label).toBe('Selection (15000 chars)');
    expect(sel.path).toBe('/p/a.md');
    expect(sel.truncated).toBe(true);
    expect(sel.content.endsWith('[...truncated 3000 chars...]')).toBe(true);
    editorViews.unregister(tab.id);
  });

  it.each([
    ['# One\n## Two\n###### Deep\n#Title', '- One\n  - Two\n          - Deep'],
    ['```\n# in code\n```', '- in code'],
    ['#Title\ntext', null],
    ['no headings', null],
  ])('outline of %j', (content, expected) => {
    expect(outlineItem(snap(content))?.content ?? null).toBe(expected);
  });

  it('names the current file by its last path part, or untitled', () => {
    expect(currentFileItem(snap('text'))).toMatchObject({ id: 'current:/p/ch.md', label: 'Current file: ch.md' });
    expect(currentFileItem(snap('text', 0, 0, null))).toMatchObject({ id: 'current:untitled', label: 'Current file' });
    expect(currentFileItem(snap('  \n'))).toBeNull();
  });
});

describe('mentions, skills and commands in the text', () => {
  it.each([
    ['@current please', [['current-file', '@current']], 'please'],
    ['@currently', [['current-file', '@current']], 'ly'],
    ['see @currently\nplease  $Plot-Doctor now', [['current-file', '@current']], 'see ly please now'],
    ['email@current', [], 'email@current'],
    ['@current @current', [['current-file', '@current'], ['current-file', '@current']], ''],
    ['look at @file:ch1 and @folder:notes', [['project-file', '@file:ch1', 'ch1'], ['folder-summary', '@folder:notes', 'notes']], 'look at and'],
    ['@file:ch1.md x', [['project-file', '@file:ch1.md', 'ch1.md']], 'x'],
    ['bare @file: here', [], 'bare @file: here'],
    ['@file: bare', [], '@file: bare'],
    ['@selection\n@outline', [['selection', '@selection'], ['outline', '@outline']], ''],
    [
      '@file:notes and @folder:part1\n@outline @selection',
      [['project-file', '@file:notes', 'notes'], ['folder-summary', '@folder:part1', 'part1'], ['outline', '@outline'], ['selection', '@selection']],
      'and',
    ],
    ['fix $Plot-Doctor\nthen\n$missing go', [], 'fix then go'],
  ])('%j', (text, mentions, cleaned) => {
    expect(parseMentions(text).map((m) => [m.kind, m.raw, ...(m.query ? [m.query] : [])])).toEqual(mentions);
    expect(cleanUserText(text)).toBe(cleaned);
  });

  it.each([
    ['/summarize chapter 3', 'summarize', 'chapter 3', true],
    ['  /plan', 'plan', '', false],
    ['  /clear', 'clear', '', false],
    ['/clear\nmore', 'clear', 'more', false],
    ['/plan\nnext line', 'plan', 'next line', false],
    ['/rewrite', 'rewrite', '', true],
    ['/unknown x', null, '', false],
    ['/Rewrite x', null, '', false],
    ['/Rewrite', null, '', false],
    ['/rewrite, x', null, '', false],
    ['say /plan', null, '', false],
  ])('%j', (text, id, rest, hasInstruction) => {
    const cmd = parseSlashCommand(text);
    expect(cmd?.id ?? null).toBe(id);
    if (cmd) expect(cmd.rest).toBe(rest);
    expect(commandInstruction(cmd) !== null).toBe(hasInstruction);
  });

  it('gives instructions only to the six writing commands', () => {
    expect(commandInstruction(parseSlashCommand('/summarize x'))).toBe(
      'Summarize the attached material. Preserve names, chronology, causality, and unresolved questions.',
    );
    expect(commandInstruction(parseSlashCommand('/clear'))).toBeNull();
    expect(commandInstruction(null)).toBeNull();
  });

  it('reads skill names as typed', () => {
    expect(parseSkillRefs('$Plot-Doctor and $missing and $plot-doctor cost$x').map((r) => r.name)).toEqual(['Plot-Doctor', 'missing', 'plot-doctor']);
  });

  // A project skill named like a built-in one replaces it.
  const project = { id: 'skills/plot-doctor.md', kind: 'skill', path: '/p/.quillory/ai/skills/plot-doctor.md', name: 'plot-doctor', content: 'mine' };
  it.each([
    ['$Plot-Doctor', builtinSkills, ['builtin/plot-doctor']],
    ['$plot-doctor', [...builtinSkills, project], ['skills/plot-doctor.md']],
    ['$Plot-Doctor and $missing and $plot-doctor', builtinSkills, ['builtin/plot-doctor', 'builtin/plot-doctor']],
    ['$Plot-Doctor and $missing and $plot-doctor', [...builtinSkills, project], ['skills/plot-doctor.md', 'skills/plot-doctor.md']],
    ['$missing $line-editor $line-editor', builtinSkills, ['builtin/line-editor', 'builtin/line-editor']],
    ['cost$plot-doctor', builtinSkills, []],
  ])('skills of %j', (text, skills, ids) => {
    expect(matchSkills(parseSkillRefs(text), skills).map((s) => s.id)).toEqual(ids);
  });
});

describe('project items', () => {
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

  it('summarises the first 40 supported files of a folder, or says none are loaded', async () => {
    const many = Array.from({ length: 50 }, (_, i) => file(`/p/part/c${i}.md`, i));
    projectStore.files = [dir('/p/part', [file('/p/part/cover.png'), ...many]), dir('/p/pictures', [file('/p/pictures/a.png')])];
    const s = (await folderSummaryItem('PART'))!;
    expect(s).toMatchObject({ id: 'folder:/p/part', label: 'Folder: part' });
    expect(s.content.split('\n')).toHaveLength(40);
    expect(s.content.split('\n').slice(0, 2)).toEqual(['- c0.md (0 bytes)', '- c1.md (1 bytes)']);
    expect((await folderSummaryItem('pictures'))!.content).toBe('(No loaded supported files in this folder.)');
    // A tree passed in is searched instead of the project's.
    expect((await folderSummaryItem('book', [dir('/q/book', [file('/q/book/x.md', 3)])]))!.content).toBe('- x.md (3 bytes)');
  });

  it('@file: twice naming the same file resolves to one item', async () => {
    projectStore.files = [file('/p/chapter-1.md')];
    disk.files.set('/p/chapter-1.md', 'text');
    expect((await resolveMentions('@file:ch @file:chapter')).map((i) => i.id)).toEqual(['file:/p/chapter-1.md']);
  });

  it('dedupes by kind and path', () => {
    expect(dedupeContext([item('a.md', '1'), item('a.md', '2'), item('b.md', '3')]).map((i) => i.content)).toEqual(['1', '3']);
  });
});

describe('rendering and the attachment form', () => {
  const memory: AiContextItem = { id: 'memory', kind: 'manual-note', label: 'Project memory', path: '/p/m.md', content: 'M' };
  it.each([
    [
      'Do it',
      [memory, item('a.md', 'A', { truncated: true })],
      '## Context 1: Project memory\nKind: manual-note\nPath: /p/m.md\n\nM\n\n' +
        '## Context 2: File: a.md\nKind: project-file\nPath: a.md\nNote: content was truncated.\n\nA\n\n## User request\nDo it',
    ],
    [
      'go',
      [item('/p/a', 'A', { label: 'a' }), { id: 'memory', kind: 'manual-note' as const, label: 'Project memory', content: 'M', truncated: true }],
      '## Context 1: a\nKind: project-file\nPath: /p/a\n\nA\n\n## Context 2: Project memory\nKind: manual-note\nNote: content was truncated.\n\nM\n\n## User request\ngo',
    ],
    ['alone', [], 'alone'],
  ])('renders numbered context blocks before the request %j', (user, items, expected) => {
    expect(renderOutboundText(applyContextBudget(user, items))).toBe(expected);
  });

  it('sends the trimmed text alone without attachments; memory comes back as memory', () => {
    expect(buildOutboundMessage('  hi  ', [])).toEqual({ visibleText: 'hi', outboundText: 'hi', attachments: [], estimatedChars: 2 });
    const m = toOutboundAttachment(memory);
    expect(m).toMatchObject({ kind: 'memory', source: 'ai-assets', mode: 'summary', estimatedChars: 1, truncated: false });
    const built = buildOutboundMessage('hi', [m]);
    expect(built.outboundText).toContain('Kind: manual-note');
    expect(built.attachments[0].kind).toBe('memory');
  });

  it('a session travels as a note and comes back as a skill', () => {
    const session = { ...toOutboundAttachment({ id: 'session:1', kind: 'manual-note', label: 'Session: x', content: 'USER: a' }), kind: 'session' as const };
    expect(toContextItem(session).kind).toBe('manual-note');
    expect(buildOutboundMessage('hi', [session]).attachments[0]).toMatchObject({ kind: 'skill', source: 'ai-assets' });
  });
});
