// The composer and its menus: when each menu shows, what it offers, the keys, and what a
// pick does to the panel's text.
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import AiComposer from './AiComposer.svelte';
import {
  commandQuery,
  commandVisible,
  filterSlashCommands,
  mentionCandidates,
  mentionMenuItems,
  mentionQuery,
  mentionVisible,
  rankMentionCandidates,
  textAfterCandidatePick,
  textAfterTokenPick,
} from './composerModel';
import { builtinSkills, type AiAttachment } from './context';
import type { TreeNode } from '../projects';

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
    ['/rewrite ', false, 'rewrite', false, ''],
    ['/Re', false, 'Re', false, ''],
    ['@', false, '', true, ''],
    ['see @Chap', false, '', true, 'chap'],
    ['see @chap ', false, '', false, ''],
    ['mail@x', false, '', false, ''],
    ['plain text', false, '', false, ''],
  ])('%j', (text, cmdShown, cmdQ, mentionShown, mentionQ) => {
    expect(commandVisible(text)).toBe(cmdShown);
    expect(commandQuery(text)).toBe(cmdQ);
    expect(mentionVisible(text)).toBe(mentionShown);
    if (mentionShown) expect(mentionQuery(text)).toBe(mentionQ);
  });
});

describe('menu contents', () => {
  it.each([
    ['', 11],
    ['re', 1],
    ['plan', 1],
    ['zzz', 0],
  ])('slash query %j offers %i commands', (q, n) => {
    expect(filterSlashCommands(q)).toHaveLength(n);
  });

  const files = [candidate('chapter-1.md', '/p/chapter-1.md'), candidate('notes.md', '/p/chapter-notes/notes.md'), candidate('x.md', '/p/x.md'), candidate('y.md', '/p/y.md')];
  it.each([
    ['', ['@selection', '@current', '@outline', '@file:', '@folder:', '@file:/p/chapter-1.md', '@file:/p/chapter-notes/notes.md', '@file:/p/x.md']],
    // The fixed tokens whose label or hint holds "fi" come before any candidate (these match by kind).
    ['fi', ['@current', '@outline', '@file:', '@file:/p/chapter-1.md', '@file:/p/chapter-notes/notes.md', '@file:/p/x.md', '@file:/p/y.md']],
    ['chapter', ['@file:/p/chapter-1.md', '@file:/p/chapter-notes/notes.md']],
  ])('mention query %j', (q, tokens) => {
    expect(mentionMenuItems(q, files).map((i) => i.token)).toEqual(tokens);
  });

  it('ranks label before path before kind, ties in order', () => {
    expect(rankMentionCandidates(files, '@NOTES').map((c) => c.label)).toEqual(['notes.md']);
    expect(rankMentionCandidates(files, 'project').map((c) => c.label)).toEqual(['chapter-1.md', 'notes.md', 'x.md', 'y.md']);
  });

  it('candidates: supported files in tree order, skills, sessions with turns', () => {
    const tree: TreeNode[] = [
      { name: 'a.md', path: '/p/a.md', is_dir: false, size: 7, mtime: null, ctime: null },
      { name: 'pic.png', path: '/p/pic.png', is_dir: false, size: 1, mtime: null, ctime: null },
      { name: 'd', path: '/p/d', is_dir: true, size: 0, mtime: null, ctime: null, children: [{ name: 'b.KANBAN', path: '/p/d/b.KANBAN', is_dir: false, size: 2, mtime: null, ctime: null }] },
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
    ['see @chap', 'see '],
    ['@chap', ''],
  ])('picking a candidate in %j leaves %j', (text, after) => {
    expect(textAfterCandidatePick(text)).toBe(after);
  });
  it('picking a fixed token replaces the @ word', () => {
    expect(textAfterTokenPick('use @ou', '@outline')).toBe('use @outline ');
  });
});

describe('AiComposer', () => {
  let component: ReturnType<typeof mount> | null = null;
  afterEach(() => {
    if (component) unmount(component);
    component = null;
    document.body.innerHTML = '';
  });

  function render(props: Partial<Record<string, unknown>>) {
    const events: unknown[][] = [];
    const target = document.createElement('div');
    document.body.appendChild(target);
    const text = (props.value as string) ?? '';
    component = mount(AiComposer, {
      target,
      props: {
        value: text,
        placeholder: 'Ask',
        attachments: [],
        commandVisible: commandVisible(text),
        commandQuery: commandQuery(text),
        mentionVisible: mentionVisible(text),
        mentionQuery: mentionQuery(text),
        canSend: text.trim() !== '',
        onInput: (t: string) => events.push(['input', t]),
        onSend: () => events.push(['send']),
        onStop: () => events.push(['stop']),
        onPickCommand: (id: string) => events.push(['command', id]),
        onPickMention: (token: string, a?: AiAttachment) => events.push(['mention', token, a?.id]),
        onRemoveAttachment: (id: string) => events.push(['remove', id]),
        onClearAttachments: () => events.push(['clear']),
        inputTestId: 'box',
        ...props,
      },
    });
    flushSync();
    const box = target.querySelector<HTMLTextAreaElement>('[data-testid="box"]')!;
    const key = (key: string, init: KeyboardEventInit = {}) => {
      const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
      box.dispatchEvent(e);
      flushSync();
      return e.defaultPrevented;
    };
    return { target, events, key };
  }

  it('arrows wrap and Enter picks the highlighted command without a line break', () => {
    const { target, events, key } = render({ value: '/' });
    expect(target.querySelectorAll('[data-testid="ai-command-menu"] .item')).toHaveLength(11);
    key('ArrowUp');
    expect(target.querySelector('.item.active')?.textContent).toContain('/act');
    expect(key('Enter')).toBe(true);
    expect(events).toEqual([['command', 'act']]);
  });

  it('Tab picks a mention candidate with its attachment', () => {
    const { events, key } = render({ value: 'see @chap', mentionCandidates: [candidate('chapter-1.md', '/p/chapter-1.md')] });
    expect(key('Tab')).toBe(true);
    expect(events).toEqual([['mention', '@file:/p/chapter-1.md', 'file:/p/chapter-1.md']]);
  });

  it.each([
    ['Ctrl+Enter sends', { value: 'hi' }, { ctrlKey: true }, [['send']]],
    ['Ctrl+Enter while busy stops', { value: 'hi', busy: true }, { ctrlKey: true }, [['stop']]],
    ['Ctrl+Enter with only spaces does nothing', { value: '   ' }, { ctrlKey: true }, []],
    ['Ctrl+Enter over an open menu sends instead of picking', { value: '/re' }, { ctrlKey: true }, [['send']]],
    ['plain Enter without a menu is the text box\'s own', { value: 'hi' }, {}, []],
  ])('%s', (_what, props, init, expected) => {
    const { events, key } = render(props);
    key('Enter', init);
    expect(events).toEqual(expected);
  });

  it('shows Stop while busy and the attached chips with a preview', () => {
    const long = { ...candidate('big.md', '/p/big.md'), content: 'z'.repeat(2000) };
    const { target, events } = render({ value: '', busy: true, stopTestId: 'stop', attachments: [long] });
    expect(target.querySelector('[data-testid="stop"]')).not.toBeNull();
    const chip = target.querySelector<HTMLButtonElement>('[data-testid="ai-context-chip-file:/p/big.md"]')!;
    chip.click();
    flushSync();
    expect(target.querySelector('.preview')?.textContent).toBe('z'.repeat(1600) + '\n…');
    chip.click();
    flushSync();
    expect(target.querySelector('.preview')).toBeNull();
    target.querySelector<HTMLButtonElement>('[aria-label="Remove context"]')!.click();
    expect(events).toEqual([['remove', 'file:/p/big.md']]);
  });
});
