// The session tab strip: select, rename in place (Enter or leaving commits, Escape keeps the
// title), delete without selecting, and the new-session button.
import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import SessionTabs from './SessionTabs.svelte';

let component: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (component) unmount(component);
  component = null;
  document.body.innerHTML = '';
});

function render() {
  const events: unknown[][] = [];
  const target = document.createElement('div');
  document.body.appendChild(target);
  component = mount(SessionTabs, {
    target,
    props: {
      items: [{ id: 'a', title: 'Alpha' }, { id: 'b', title: 'Beta' }],
      activeId: 'a',
      testidPrefix: 'ai-agent-session',
      newLabel: 'New agent session',
      onSelect: (id: string) => events.push(['select', id]),
      onNew: () => events.push(['new']),
      onDelete: (id: string) => events.push(['delete', id]),
      onRename: (id: string, title: string) => events.push(['rename', id, title]),
    },
  });
  flushSync();
  const q = <T extends Element>(s: string) => target.querySelector<T>(s)!;
  return { target, events, q };
}

async function openEditor(q: ReturnType<typeof render>['q'], id: string) {
  q(`[data-testid="ai-agent-session-tab-${id}"] .title`).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
  flushSync();
  await tick();
  return q<HTMLInputElement>(`[data-testid="ai-agent-session-tab-${id}"] .title-edit`);
}

describe('SessionTabs', () => {
  it.each([
    ['Enter commits the typed text', 'Enter', [['rename', 'b', '  Gamma ']]],
    ['Escape keeps the title', 'Escape', []],
  ])('%s', async (_what, key, expected) => {
    const { q, events } = render();
    const box = await openEditor(q, 'b');
    expect(box.value).toBe('Beta');
    expect(document.activeElement).toBe(box);
    box.value = '  Gamma ';
    box.dispatchEvent(new Event('input', { bubbles: true }));
    box.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    flushSync();
    expect(events).toEqual(expected);
    expect(q('[data-testid="ai-agent-session-tab-b"] .title-edit')).toBeNull();
  });

  it('leaving the box commits', async () => {
    const { q, events } = render();
    const box = await openEditor(q, 'a');
    box.dispatchEvent(new FocusEvent('blur'));
    flushSync();
    expect(events).toEqual([['rename', 'a', 'Alpha']]);
  });

  it('× deletes without selecting; + asks for a new session; the active tab is marked', () => {
    const { q, events } = render();
    q<HTMLButtonElement>('[data-testid="ai-agent-session-close-b"]').click();
    q<HTMLButtonElement>('[data-testid="ai-agent-session-new"]').click();
    q<HTMLButtonElement>('[data-testid="ai-agent-session-tab-b"] .title').click();
    expect(events).toEqual([['delete', 'b'], ['new'], ['select', 'b']]);
    expect(q('[data-testid="ai-agent-session-tab-a"]').classList.contains('active')).toBe(true);
    expect(q('[data-testid="ai-agent-session-close-a"]').getAttribute('aria-label')).toBe('Delete session Alpha');
    expect(q('[data-testid="ai-agent-session-new"]').getAttribute('title')).toBe('New agent session');
  });
});
