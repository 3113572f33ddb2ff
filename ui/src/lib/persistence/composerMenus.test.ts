import { describe, expect, it } from 'vitest';
import { toOutboundAttachment, type AiAttachment } from './context';
import {
  commandQuery,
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
