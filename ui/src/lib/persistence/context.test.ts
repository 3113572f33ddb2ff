import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../projects';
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
  renderOutboundText,
  selectionItem,
  toContextItem,
  toOutboundAttachment,
  truncateForContext,
  type AiContextItem,
} from './context';

const item = (id: string, content: string, extra: Partial<AiContextItem> = {}): AiContextItem => ({
  id,
  kind: 'project-file',
  label: `File: ${id}`,
  path: id,
  content,
  ...extra,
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

  it('counts UTF-16 units and puts the notice on top of the limit', () => {
    expect(truncateForContext('é😀abc', 3)).toEqual({ content: 'é😀\n\n[...truncated 3 chars...]', truncated: true });
    expect(truncateForContext('abc', 3)).toEqual({ content: 'abc', truncated: false });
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

  it.each([
    ['# One\n## Two\n###### Deep\n#Title', '- One\n  - Two\n          - Deep'],
    ['```\n# in code\n```', '- in code'],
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
    ['@current @current', ['current-file', 'current-file']],
    ['see @currently', ['current-file']],
    ['email@current', []],
    ['@file: bare', []],
    ['@file:notes and @folder:part1\n@outline @selection', ['project-file', 'folder-summary', 'outline', 'selection']],
  ])('%j', (text, kinds) => {
    expect(parseMentions(text).map((m) => m.kind)).toEqual(kinds);
  });

  it('keeps a word run on to a mention and joins lines', () => {
    expect(cleanUserText('see @currently\nplease  $Plot-Doctor now')).toBe('see ly please now');
    expect(parseMentions('@file:ch1.md x')[0]).toEqual({ kind: 'project-file', raw: '@file:ch1.md', query: 'ch1.md' });
  });

  it.each([
    ['/summarize chapter 3', 'summarize', 'chapter 3'],
    ['  /clear', 'clear', ''],
    ['/plan\nnext line', 'plan', 'next line'],
    ['/unknown x', null, null],
    ['/Rewrite', null, null],
    ['/rewrite, now', null, null],
  ])('%j', (text, id, rest) => {
    const c = parseSlashCommand(text);
    expect(c?.id ?? null).toBe(id);
    if (c) expect(c.rest).toBe(rest);
  });

  it('gives instructions only to the six writing commands', () => {
    expect(commandInstruction(parseSlashCommand('/summarize x'))).toBe(
      'Summarize the attached material. Preserve names, chronology, causality, and unresolved questions.',
    );
    expect(commandInstruction(parseSlashCommand('/clear'))).toBeNull();
    expect(commandInstruction(null)).toBeNull();
  });

  it('matches skills by name in any case, a later skill of the same name winning', () => {
    const project = { id: 'p/plot', kind: 'skill', path: '/p/.quillory/ai/skills/plot-doctor.md', name: 'plot-doctor', content: 'mine' };
    const refs = parseSkillRefs('$Plot-Doctor and $missing and $plot-doctor');
    expect(refs.map((r) => r.name)).toEqual(['Plot-Doctor', 'missing', 'plot-doctor']);
    expect(matchSkills(refs, builtinSkills).map((s) => s.id)).toEqual(['builtin/plot-doctor', 'builtin/plot-doctor']);
    expect(matchSkills(refs, [...builtinSkills, project]).map((s) => s.content)).toEqual(['mine', 'mine']);
  });
});

describe('project items', () => {
  const node = (path: string, is_dir = false, children?: TreeNode[], size = 10): TreeNode => ({
    name: path.slice(path.lastIndexOf('/') + 1),
    path,
    is_dir,
    size,
    mtime: null,
    ctime: null,
    expanded: false,
    loading: false,
    ...(children ? { children } : {}),
  });

  it('summarises the first 40 supported files of a folder', async () => {
    const files = Array.from({ length: 50 }, (_, i) => node(`/p/part/c${i}.md`));
    const tree = [node('/p/part', true, [node('/p/part/cover.png'), ...files])];
    const s = (await folderSummaryItem('PART', tree))!;
    expect(s).toMatchObject({ id: 'folder:/p/part', label: 'Folder: part' });
    expect(s.content.split('\n')).toHaveLength(40);
    expect(s.content.split('\n')[0]).toBe('- c0.md (10 bytes)');
    const empty = (await folderSummaryItem('art', [node('/p/art', true, [node('/p/art/a.png')])]))!;
    expect(empty.content).toBe('(No loaded supported files in this folder.)');
  });

  it('dedupes by kind and path', () => {
    expect(dedupeContext([item('a.md', '1'), item('a.md', '2'), item('b.md', '3')]).map((i) => i.content)).toEqual(['1', '3']);
  });
});

describe('rendering and the attachment form', () => {
  it('renders numbered context blocks before the request', () => {
    const memory: AiContextItem = { id: 'memory', kind: 'manual-note', label: 'Project memory', path: '/p/m.md', content: 'M' };
    const text = renderOutboundText(applyContextBudget('Do it', [memory, item('a.md', 'A', { truncated: true })]));
    expect(text).toBe(
      '## Context 1: Project memory\nKind: manual-note\nPath: /p/m.md\n\nM\n\n' +
        '## Context 2: File: a.md\nKind: project-file\nPath: a.md\nNote: content was truncated.\n\nA\n\n## User request\nDo it',
    );
    expect(toOutboundAttachment(memory)).toMatchObject({ kind: 'memory', source: 'ai-assets', mode: 'summary', estimatedChars: 1, truncated: false });
  });

  it('sends the trimmed text alone without attachments; a session comes back as a skill', () => {
    expect(buildOutboundMessage('  hi  ', [])).toEqual({ visibleText: 'hi', outboundText: 'hi', attachments: [], estimatedChars: 2 });
    const session = { ...toOutboundAttachment({ id: 'session:1', kind: 'manual-note', label: 'Session: x', content: 'USER: a' }), kind: 'session' as const };
    expect(toContextItem(session).kind).toBe('manual-note');
    expect(buildOutboundMessage('hi', [session]).attachments[0]).toMatchObject({ kind: 'skill', source: 'ai-assets' });
  });
});
