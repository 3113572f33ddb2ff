// The composer component: its menus under the keys, Send and Stop, and the context chips.
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import AiComposer from './AiComposer.svelte';
import { commandQuery, commandVisible, mentionQuery, mentionVisible } from './composerMenus';
import { type AiAttachment } from './context';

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
