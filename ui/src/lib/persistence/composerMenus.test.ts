import { describe, expect, it } from 'vitest';
import { toOutboundAttachment, type AiAttachment } from './context';
import {
  commandQuery,
  composerKeyAction,
  moveHighlight,
  commandVisible,
  filterSlashCommands,
  mentionMenuItems,
  mentionQuery,
  mentionVisible,
  rankMentionCandidates,
  textAfterMention,
} from './composerMenus';

const file = (path: string): AiAttachment => ({
  ...toOutboundAttachment({ id: `file:${path}`, kind: 'project-file', label: path.slice(path.lastIndexOf('/') + 1), path, content: '' }),
});

describe('the slash menu', () => {
  it.each([
    ['/', true, '', 11],
    ['  /re', true, 're', 1],
    ['/line-', true, 'line-', 1],
    ['/rewrite ', false, 'rewrite', 1],
    ['/Re', false, 'Re', 1],
    ['hello', false, '', 11],
  ])('%j', (text, visible, query, count) => {
    expect(commandVisible(text)).toBe(visible);
    expect(commandQuery(text)).toBe(query);
    expect(filterSlashCommands(query.toLowerCase()).length).toBe(count);
  });

  it('lists the commands in their order with hints', () => {
    expect(filterSlashCommands('').map((e) => e.label)).toEqual([
      '/rewrite', '/summarize', '/continue', '/translate', '/line-edit', '/brainstorm', '/compact', '/clear', '/save', '/plan', '/act',
    ]);
    expect(filterSlashCommands('re')).toEqual([{ id: 'rewrite', label: '/rewrite', hint: 'rewrite selected or attached prose' }]);
  });
});

describe('the mention menu', () => {
  it.each([
    ['@', true, ''],
    ['ask @Chap', true, 'chap'],
    ['line\n@', true, ''],
    ['mail@x', false, ''],
    ['@x done', false, ''],
  ])('%j', (text, visible, query) => {
    expect(mentionVisible(text)).toBe(visible);
    expect(mentionQuery(text)).toBe(query);
  });

  const candidates = ['/p/a.md', '/p/b.md', '/p/c.md', '/p/d.md'].map(file);

  it('offers the five tokens and then the first candidates, eight in all', () => {
    const items = mentionMenuItems('', candidates);
    expect(items.map((i) => i.label)).toEqual(['@selection', '@current', '@outline', '@file:path', '@folder:path', 'a.md', 'b.md', 'c.md']);
    expect(items[5]).toMatchObject({ token: '@file:/p/a.md', hint: '/p/a.md' });
  });

  it('filters tokens on their label and hint', () => {
    expect(mentionMenuItems('fi', []).map((i) => i.label)).toEqual(['@current', '@outline', '@file:path']);
  });

  it('ranks a label start before a path hit, equal scores in their order', () => {
    const list = [file('/p/chapter/notes.md'), file('/p/chapter-1.md'), file('/p/x/chapter-2.md')];
    expect(rankMentionCandidates(list, '@Chapter').map((c) => c.label)).toEqual(['chapter-1.md', 'chapter-2.md', 'notes.md']);
    expect(rankMentionCandidates(list, 'zzz')).toEqual([]);
  });

  it.each([
    ['ask about @chap', undefined, '@outline', 'ask about @outline '],
    ['@fi', undefined, '@file:', '@file: '],
    ['  ask about @chap', file('/p/chapter-1.md'), '@file:/p/chapter-1.md', 'ask about '],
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
