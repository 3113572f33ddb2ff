// The session tab strip: select, rename in place (Enter or leaving commits, Escape keeps the
// title), delete without selecting, and the new-session button, as each panel names it.
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import SessionTabs from './SessionTabs.svelte';

let mounted: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (mounted) unmount(mounted);
  mounted = null;
  document.body.innerHTML = '';
});

function render(prefix = 'ai-talk-session', newLabel = 'New chat') {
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
      testidPrefix: prefix,
      newLabel,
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

async function openEditor(q: ReturnType<typeof render>['q'], id: string) {
  q(`[data-testid="ai-talk-session-tab-${id}"] .title`).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
  flushSync();
  await tick();
  return q<HTMLInputElement>(`[data-testid="ai-talk-session-tab-${id}"] .title-edit`);
}

describe('SessionTabs', () => {
  it.each([
    ['ai-talk-session', 'New chat'],
    ['ai-agent-session', 'New agent session'],
  ])('%s: marks the active tab, names its parts, selects, deletes without selecting, makes a new session', (prefix, label) => {
    const { calls, q } = render(prefix, label);
    expect(q(`[data-testid="${prefix}-tabs"]`)).not.toBeNull();
    expect(q(`[data-testid="${prefix}-tab-a"]`).classList.contains('active')).toBe(true);
    expect(q(`[data-testid="${prefix}-tab-b"]`).classList.contains('active')).toBe(false);
    expect(q(`[data-testid="${prefix}-close-b"]`).getAttribute('aria-label')).toBe('Delete session Second chat');
    expect(q(`[data-testid="${prefix}-close-b"]`).title).toBe('Delete session');
    const add = q(`[data-testid="${prefix}-new"]`);
    expect([add.title, add.getAttribute('aria-label')]).toEqual([label, label]);
    q(`[data-testid="${prefix}-close-b"]`).click();
    add.click();
    q(`[data-testid="${prefix}-tab-b"] .title`).click();
    expect(calls).toEqual(['delete b', 'new', 'select b']);
  });

  it.each([
    // A double click on an inactive title selects it (its clicks) and opens the box.
    ['after a click, Enter commits the text as typed', true, 'Enter', ['select b', 'rename b "  Plot "']],
    ['after a click, Escape keeps the old title', true, 'Escape', ['select b']],
    ['Enter commits the typed text', false, 'Enter', ['rename b "  Plot "']],
    ['Escape keeps the title', false, 'Escape', []],
  ])('%s', async (_name, clickFirst, k, calls_) => {
    const { calls, q } = render();
    if (clickFirst) q('[data-testid="ai-talk-session-tab-b"] .title').click();
    const box = await openEditor(q, 'b');
    expect(box.value).toBe('Second chat');
    expect(document.activeElement).toBe(box);
    box.value = '  Plot ';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    key(box, k);
    flushSync();
    expect(calls).toEqual(calls_);
    expect(q('.title-edit')).toBeNull();
  });

  it.each([
    ['an emptied box', '', ['rename a ""']],
    ['an untouched box', null, ['rename a "First chat"']],
  ])('leaving %s commits it', async (_name, typed, calls_) => {
    const { calls, q } = render();
    const box = await openEditor(q, 'a');
    if (typed !== null) {
      box.value = typed;
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
    box.dispatchEvent(new FocusEvent('blur'));
    flushSync();
    expect(calls).toEqual(calls_);
    expect(q('.title-edit')).toBeNull();
  });
});
