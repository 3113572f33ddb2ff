import { afterEach, expect, it, vi } from 'vitest';
import { openNewWindow } from './newWindow';

afterEach(() => vi.restoreAllMocks());

it('opens a 1200 by 800 window labelled by the time, and logs a refusal', async () => {
  const create = vi.fn(async () => {});
  await openNewWindow(create, () => 1700000000123);
  expect(create).toHaveBeenCalledWith('quillory-1700000000123', { title: 'Quillory', width: 1200, height: 800 });

  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  await expect(openNewWindow(() => Promise.reject('window limit'), () => 1)).resolves.toBeUndefined();
  expect(error).toHaveBeenCalledWith('Failed to open new window:', 'window limit');
});
