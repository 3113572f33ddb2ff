// The window messages between the host and a plugin page. The page is another origin and
// may be any code: a message counts only when it comes from the frame's own window and
// has exactly the expected shape; everything else is dropped without a reply.
export type PageMessage =
  | { type: 'navigate'; position: number }
  | { type: 'file-save'; filePath: string; content: string }
  | { type: 'mark-dirty' };

export type PageMessageType = PageMessage['type'];

/** The page's message, or null when it is not from `frame` or not one of `accepted`. */
export function readPageMessage(
  event: Pick<MessageEvent, 'source' | 'data'>,
  frame: Window | null | undefined,
  accepted: readonly PageMessageType[],
): PageMessage | null {
  if (!frame || event.source !== frame) return null;
  const data: unknown = event.data;
  if (typeof data !== 'object' || data === null) return null;
  const m = data as Record<string, unknown>;
  if (typeof m.type !== 'string' || !accepted.includes(m.type as PageMessageType)) return null;
  switch (m.type) {
    case 'navigate':
      return typeof m.position === 'number' && Number.isFinite(m.position) ? { type: 'navigate', position: m.position } : null;
    case 'file-save':
      return typeof m.filePath === 'string' && m.filePath !== '' && typeof m.content === 'string'
        ? { type: 'file-save', filePath: m.filePath, content: m.content }
        : null;
    case 'mark-dirty':
      return { type: 'mark-dirty' };
  }
  return null;
}

export const THEME_VARIABLES_FOR_PAGES = [
  '--quillory-bg',
  '--quillory-bg-secondary',
  '--quillory-text',
  '--quillory-text-secondary',
  '--quillory-accent',
  '--quillory-border',
] as const;

/** The theme as the page receives it: the six variables as the document computes them now. */
export function themeMessage(root: Element = document.documentElement): { type: 'theme-update'; theme: Record<string, string> } {
  const style = getComputedStyle(root);
  const theme: Record<string, string> = {};
  for (const name of THEME_VARIABLES_FOR_PAGES) theme[name] = style.getPropertyValue(name);
  return { type: 'theme-update', theme };
}

/** Posts to a page; its origin is its own, so no target origin can be named. */
export function postToPage(frame: HTMLIFrameElement | null | undefined, message: unknown): boolean {
  const target = frame?.contentWindow;
  if (!target) return false;
  target.postMessage(message, '*');
  return true;
}
