// Mounting components for component tests: each mounted into its own element in the page,
// all unmounted together after the test; and waiting for timers and effects to settle.
import { flushSync, mount, unmount } from 'svelte';

let mounted: ReturnType<typeof mount>[] = [];

export function render(component: unknown, props: Record<string, unknown> = {}): HTMLElement {
  const target = document.createElement('div');
  document.body.append(target);
  mounted.push(mount(component as never, { target, props } as never));
  flushSync();
  return target;
}

export function unmountAll(): void {
  for (const m of mounted) unmount(m);
  mounted = [];
}

/** A few short timer rounds, flushing effects after each. */
export async function settle(rounds = 6): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await new Promise((r) => setTimeout(r, 5));
    flushSync();
  }
}
