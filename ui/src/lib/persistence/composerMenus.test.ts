// The composer's menus and the rules both AI panels follow when driving it: when each menu
// shows, what it offers, what a pick does to the text, and the keys.
import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../projects';
import { builtinSkills, toOutboundAttachment, type AiAttachment } from './context';
import {
  commandQuery,
  composerKeyAction,
  moveHighlight,
  commandVisible,
  filterSlashCommands,
  mentionCandidates,
  mentionMenuItems,
  mentionQuery,
  mentionVisible,
  rankMentionCandidates,
  textAfterMention,
} from './composerMenus';

const file = (path: string): AiAttachment => ({
  ...toOutboundAttachment({ id: `file:${path}`, kind: 'project-file', label: path.slice(path.lastIndexOf('/') + 1), path, content: '' }),
});

const candidate = (label: string, path: string): AiAttachment => ({
  id: `file:${path}`,
  kind: 'project-file',
  label,
  path,
  content: '',
  source: 'project',
  mode: 'full',
  estimatedChars: 0,
  truncated: false,
});

describe('which menu shows, and its query', () => {
  it.each([
    ['/', true, '', false, ''],
    ['  /re', true, 're', false, ''],
    ['/line-', true, 'line-', false, ''],
    ['/rewrite ', false, 'rewrite', false, ''],
    ['/Re', false, 'Re', false, ''],
    ['hello', false, '', false, ''],
    ['@', false, '', true, ''],
    ['ask @Chap', false, '', true, 'chap'],
    ['line\n@', false, '', true, ''],
    ['see @chap ', false, '', false, ''],
    ['mail@x', false, '', false, ''],
    ['@x done', false, '', false, ''],
  ])('%j', (text, cmdShown, cmdQ, mentionShown, mentionQ) => {
    expect(commandVisible(text)).toBe(cmdShown);
    expect(commandQuery(text)).toBe(cmdQ);
    expect(mentionVisible(text)).toBe(mentionShown);
    expect(mentionQuery(text)).toBe(mentionQ);
  });
});

describe('the slash menu', () => {
  it.each([
    ['', 11],
    ['re', 1],
    ['line-', 1],
    ['rewrite', 1],
    ['plan', 1],
    ['zzz', 0],
  ])('query %j offers %i commands', (q, n) => {
    expect(filterSlashCommands(q)).toHaveLength(n);
  });

  it('lists the commands in their order with hints', () => {
    expect(filterSlashCommands('').map((e) => e.label)).toEqual([
      '/rewrite', '/summarize', '/continue', '/translate', '/line-edit', '/brainstorm', '/compact', '/clear', '/save', '/plan', '/act',
    ]);
    expect(filterSlashCommands('re')).toEqual([{ id: 'rewrite', label: '/rewrite', hint: 'rewrite selected or attached prose' }]);
  });
});

describe('the mention menu', () => {
  const candidates = ['/p/a.md', '/p/b.md', '/p/c.md', '/p/d.md'].map(file);

  it('offers the five tokens and then the first candidates, eight in all', () => {
    const items = mentionMenuItems('', candidates);
    expect(items.map((i) => i.label)).toEqual(['@selection', '@current', '@outline', '@file:path', '@folder:path', 'a.md', 'b.md', 'c.md']);
    expect(items[5]).toMatchObject({ token: '@file:/p/a.md', hint: '/p/a.md' });
  });

  const files = [candidate('chapter-1.md', '/p/chapter-1.md'), candidate('notes.md', '/p/chapter-notes/notes.md'), candidate('x.md', '/p/x.md'), candidate('y.md', '/p/y.md')];
  it.each([
    ['', files, ['@selection', '@current', '@outline', '@file:', '@folder:', '@file:/p/chapter-1.md', '@file:/p/chapter-notes/notes.md', '@file:/p/x.md']],
    // Tokens are filtered on their label and hint.
    ['fi', [], ['@current', '@outline', '@file:']],
    // The fixed tokens whose label or hint holds "fi" come before any candidate (these match by kind).
    ['fi', files, ['@current', '@outline', '@file:', '@file:/p/chapter-1.md', '@file:/p/chapter-notes/notes.md', '@file:/p/x.md', '@file:/p/y.md']],
    ['chapter', files, ['@file:/p/chapter-1.md', '@file:/p/chapter-notes/notes.md']],
  ])('query %j', (q, list, tokens) => {
    expect(mentionMenuItems(q, list).map((i) => i.token)).toEqual(tokens);
  });

  const nested = [file('/p/chapter/notes.md'), file('/p/chapter-1.md'), file('/p/x/chapter-2.md')];
  it.each([
    // A label start before a path hit, equal scores in their order.
    [nested, '@Chapter', ['chapter-1.md', 'chapter-2.md', 'notes.md']],
    [nested, 'zzz', []],
    [files, '@NOTES', ['notes.md']],
    // Label before path before kind, ties in order.
    [files, 'project', ['chapter-1.md', 'notes.md', 'x.md', 'y.md']],
  ])('ranking %#: %j', (list, q, labels) => {
    expect(rankMentionCandidates(list, q).map((c) => c.label)).toEqual(labels);
  });

  it('candidates: supported files in tree order, skills, sessions with turns', () => {
    const tree: TreeNode[] = [
      { name: 'a.md', path: '/p/a.md', is_dir: false, size: 7, mtime: null, ctime: null, expanded: false, loading: false },
      { name: 'pic.png', path: '/p/pic.png', is_dir: false, size: 1, mtime: null, ctime: null, expanded: false, loading: false },
      { name: 'd', path: '/p/d', is_dir: true, size: 0, mtime: null, ctime: null, expanded: false, loading: false, children: [{ name: 'b.KANBAN', path: '/p/d/b.KANBAN', is_dir: false, size: 2, mtime: null, ctime: null, expanded: false, loading: false }] },
    ];
    const sessions = [{ id: 's1', title: 'Talk', n: 1 }, { id: 's2', title: 'Empty', n: 0 }];
    const list = mentionCandidates(tree, builtinSkills, sessions, (s) => (s.n ? 'USER: hi' : null));
    expect(list.map((c) => [c.id, c.kind, c.label, c.estimatedChars])).toEqual([
      ['file:/p/a.md', 'project-file', 'a.md', 7],
      ['file:/p/d/b.KANBAN', 'project-file', 'b.KANBAN', 2],
      ['skill:builtin/line-editor', 'skill', 'Skill: line-editor', builtinSkills[0].content.length],
      ['skill:builtin/plot-doctor', 'skill', 'Skill: plot-doctor', builtinSkills[1].content.length],
      ['session:s1', 'session', 'Session: Talk', 4],
    ]);
  });

  it.each([
    ['ask about @chap', undefined, '@outline', 'ask about @outline '],
    ['use @ou', undefined, '@outline', 'use @outline '],
    ['@fi', undefined, '@file:', '@file: '],
    ['  ask about @chap', file('/p/chapter-1.md'), '@file:/p/chapter-1.md', 'ask about '],
    ['see @chap', file('/p/chapter-1.md'), '@file:/p/chapter-1.md', 'see '],
    ['@chap', file('/p/chapter-1.md'), '@file:/p/chapter-1.md', ''],
  ])('picking in %j', (text, attachment, token, after) => {
    expect(textAfterMention(text, token, attachment)).toBe(after);
  });
});

describe('keys in the composer', () => {
  const key = (k: string, mods: Partial<{ ctrl: boolean; meta: boolean; shift: boolean; composing: boolean; code: number }> = {}) => ({
    key: k,
    ctrlKey: mods.ctrl ?? false,
    metaKey: mods.meta ?? false,
    shiftKey: mods.shift ?? false,
    isComposing: mods.composing ?? false,
    keyCode: mods.code,
  });

  it.each([
    ['Enter picks from a shown menu', key('Enter'), true, false, true, 'pick'],
    ['Tab picks', key('Tab'), true, false, true, 'pick'],
    ['Shift+Tab does not', key('Tab', { shift: true }), true, false, true, 'default'],
    ['Shift+Enter is a line break', key('Enter', { shift: true }), true, false, true, 'default'],
    ['Arrow Down', key('ArrowDown'), true, false, true, 'next'],
    ['Arrow Up', key('ArrowUp'), true, false, true, 'prev'],
    ['arrows move the caret without a menu', key('ArrowDown'), false, false, true, 'default'],
    ['plain Enter without a menu', key('Enter'), false, false, true, 'default'],
    ['Ctrl+Enter sends even with the menu', key('Enter', { ctrl: true }), true, false, true, 'send'],
    ['Cmd+Enter sends', key('Enter', { meta: true }), false, false, true, 'send'],
    ['Ctrl+Enter stops a running reply', key('Enter', { ctrl: true }), false, true, false, 'stop'],
    ['Ctrl+Enter with only blanks does nothing', key('Enter', { ctrl: true }), false, false, false, 'nothing'],
    ['Enter that ends a composition', key('Enter', { composing: true }), true, false, true, 'default'],
    ['Ctrl+Enter during a composition', key('Enter', { ctrl: true, composing: true }), false, false, true, 'default'],
    ['the input method key code', key('Enter', { code: 229 }), true, false, true, 'default'],
  ])('%s', (_name, e, menu, busy, canSend, action) => {
    expect(composerKeyAction(e, menu as boolean, busy as boolean, canSend as boolean)).toBe(action);
  });

  it.each([
    [0, -1, 5, 4],
    [4, 1, 5, 0],
    [2, 1, 5, 3],
    [0, 1, 0, 0],
  ] as const)('moving the highlight from %i by %i among %i gives %i', (from, step, count, to) => {
    expect(moveHighlight(from, step, count)).toBe(to);
  });
});
