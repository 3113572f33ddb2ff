import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import { i18n } from '../i18n';
import BoundaryFixture from './fixtures/BoundaryFixture.svelte';
import LaterFault from './fixtures/LaterFault.svelte';

let mounted: ReturnType<typeof mount>[] = [];
function render<P extends Record<string, unknown>>(component: unknown, props: P): HTMLElement {
  const target = document.createElement('div');
  document.body.append(target);
  mounted.push(mount(component as never, { target, props } as never));
  flushSync();
  return target;
}

beforeEach(() => {
  i18n.locale = 'en';
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  for (const m of mounted) unmount(m);
  mounted = [];
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('ErrorBoundary', () => {
  it.each([
    { thrown: 'plain text failure', shown: 'plain text failure' },
    { thrown: new TypeError('bad state'), shown: 'bad state' },
    { thrown: 42, shown: '42' },
  ])('shows the error view with $shown and keeps the rest of the window working', ({ thrown, shown }) => {
    const fault = { value: thrown as unknown, renders: 0 };
    const target = render(BoundaryFixture, { fault });
    const view = target.querySelector('[data-testid="error-view"]');
    expect(view?.querySelector('h2')?.textContent).toBe('Something went wrong');
    expect(view?.querySelector('pre')?.textContent).toBe(shown);
    expect(target.querySelector('[data-testid="faulty"]')).toBeNull();

    const sibling = target.querySelector<HTMLButtonElement>('[data-testid="sibling"]')!;
    sibling.click();
    flushSync();
    expect(sibling.textContent).toBe('1');
  });

  it('renders the view anew on Try Again', () => {
    const fault = { value: 'once' as unknown, renders: 0 };
    const target = render(BoundaryFixture, { fault });
    expect(target.querySelector('[data-testid="error-view"]')).not.toBeNull();
    fault.value = undefined;
    const retry = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Try Again')!;
    retry.click();
    flushSync();
    expect(target.querySelector('[data-testid="error-view"]')).toBeNull();
    expect(target.querySelector('[data-testid="faulty"]')?.textContent).toBe('rendered');
    expect(fault.renders).toBe(2);
  });

  it('catches a failure in a later update of the view', () => {
    const control = $state({ value: null as string | null });
    const target = render(LaterFault, { control });
    expect(target.querySelector('[data-testid="later"]')?.textContent).toBe('fine');
    control.value = 'broke on update';
    flushSync();
    expect(target.querySelector('[data-testid="error-view"] pre')?.textContent).toBe('broke on update');
  });

  it('is invisible while nothing fails', () => {
    const target = render(BoundaryFixture, { fault: { value: undefined, renders: 0 } });
    expect(target.querySelector('[data-testid="faulty"]')).not.toBeNull();
    expect(target.querySelector('[data-testid="error-view"]')).toBeNull();
  });
});
