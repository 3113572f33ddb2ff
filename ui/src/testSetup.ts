// Waits in tests give up after 15 s instead of 1 s: a module loaded on first use (the
// editor's grammar, KaTeX, an upload helper) can take seconds on a busy machine, and a
// wait is about what happens, never about how fast.
import { vi } from 'vitest';

const waitFor = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === 'number' ? options : { timeout: 15000, ...options })) as typeof vi.waitFor;
