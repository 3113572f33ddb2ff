import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import SessionTabs from './SessionTabs.svelte';

let mounted: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (mounted) unmount(mounted);
  mounted = null;
  document.body.innerHTML = '';
});

function render() {
  const calls: string[] = [];
  const target = document.createElement('div');
  document.body.append(target);
  mounted = mount(SessionTabs, {
    target,
    props: {
      items: [
        { id: 'a', title: 'First chat' },
        { id: 'b', title: 'Second chat' },
      ],
      activeId: 'a',
      testidPrefix: 'ai-talk-session',
      newLabel: 'New chat',
      onSelect: (id: string) => calls.push(`select ${id}`),
      onNew: () => calls.push('new'),
      onDelete: (id: string) => calls.push(`delete ${id}`),
      onRename: (id: string, title: string) => calls.push(`rename ${id} ${JSON.stringify(title)}`),
    },
  });
  flushSync();
  const q = <T extends Element>(sel: string) => target.querySelector<T & HTMLElement>(sel)!;
  return { calls, target, q };
}

const key = (el: Element, k: string) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));

describe('SessionTabs', () => {
  it('marks the active tab, names its parts and makes a new session', () => {
    const { calls, q } = render();
    expect(q('[data-testid="ai-talk-session-tab-a"]').classList.contains('active')).toBe(true);
    expect(q('[data-testid="ai-talk-session-tab-b"]').classList.contains('active')).toBe(false);
    expect(q('[data-testid="ai-talk-session-close-b"]').getAttribute('aria-label')).toBe('Delete session Second chat');
    const add = q('[data-testid="ai-talk-session-new"]');
    expect([add.title, add.getAttribute('aria-label')]).toEqual(['New chat', 'New chat']);
    add.click();
    expect(calls).toEqual(['new']);
  });

  it('deletes an inactive tab without selecting it', () => {
    const { calls, q } = render();
    q('[data-testid="ai-talk-session-close-b"]').click();
    expect(calls).toEqual(['delete b']);
  });

  it.each([
    ['Enter commits the text as typed', 'Enter', ['rename b "  Plot "']],
    ['Escape keeps the old title', 'Escape', []],
  ])('%s', (_name, k, renames) => {
    const { calls, q } = render();
    const title = q('[data-testid="ai-talk-session-tab-b"] .title');
    title.click();
    title.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    const box = q<HTMLInputElement>('[data-testid="ai-talk-session-tab-b"] .title-edit');
    expect(box.value).toBe('Second chat');
    box.value = '  Plot ';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    key(box, k);
    flushSync();
    expect(calls).toEqual(['select b', ...renames]);
    expect(q('.title-edit')).toBeNull();
  });

  it('commits when the box loses focus', () => {
    const { calls, q } = render();
    q('[data-testid="ai-talk-session-tab-a"] .title').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    flushSync();
    const box = q<HTMLInputElement>('.title-edit');
    box.value = '';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    box.dispatchEvent(new FocusEvent('blur'));
    flushSync();
    expect(calls).toEqual(['rename a ""']);
  });
});
