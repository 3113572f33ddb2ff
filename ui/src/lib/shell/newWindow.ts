// A new empty window of the application: the default page with no project or file to open.
import { createWindow, type WindowOptions } from '../ipc';

export async function openNewWindow(
  create: (label: string, options: WindowOptions) => Promise<void> = createWindow,
  now: () => number = Date.now,
): Promise<void> {
  try {
    await create(`quillory-${now()}`, { title: 'Quillory', width: 1200, height: 800 });
  } catch (e) {
    console.error('Failed to open new window:', e);
  }
}
