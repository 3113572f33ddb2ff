// The small menu a right click on a drawn picture opens: copy its path, reveal or upload a
// local picture, open a web picture, edit its caption, delete it. At most one is open.
import type { EditorView } from '@codemirror/view';
import { commands } from '../bindings';
import { openUrl } from '../ipc';
import { revealLabel } from '../sidebar';
import './imageMenu.css';

let closeOpenMenu: (() => void) | null = null;

export function closeImageMenu(): void {
  closeOpenMenu?.();
}

/** The file an upload reads: an absolute target as it is, else below the project folder. */
export function uploadPath(dir: string, target: string): string {
  return target.startsWith('/') ? target : `${dir}/${target.replace(/^\.\//, '')}`;
}

/** Sends the picture to the image host and links the hosted copy in place of the local one. */
export async function uploadToHost(view: EditorView, target: string, dir: string, lineFrom: number, lineTo: number): Promise<void> {
  const host = await import('../imageHost');
  // The link is taken from the text as it is when the upload starts; typing meanwhile is
  // followed, so the URL lands on that link or nowhere.
  const link = host.firstImageLinkTarget(view.state.sliceDoc(lineFrom, Math.min(lineTo, view.state.doc.length)));
  const tracker = host.trackChanges(view);
  try {
    const { url } = await host.uploadImage(uploadPath(dir, target));
    if (!link) return;
    const [made] = host.replaceTracked(view, tracker, [{ from: lineFrom + link.from, expected: link.target, insert: url }]);
    if (made) host.sendImageHostToast('success', `Uploaded to ${url}`);
    else host.sendImageHostToast('warn', host.linkChangedText(url));
  } catch (e) {
    console.error('image upload failed', e);
    host.sendImageHostToast('error', host.errorText(e));
  } finally {
    tracker.release();
  }
}

/** Selects the alternative text of the line's first picture. */
export function editCaption(view: EditorView, lineFrom: number): void {
  const line = view.state.doc.lineAt(lineFrom);
  const open = line.text.indexOf('![');
  if (open < 0) return;
  const from = line.from + open + 2;
  const close = line.text.indexOf(']', open + 2);
  view.dispatch({ selection: { anchor: from, head: close < 0 ? from : line.from + close } });
  view.focus();
}

/** Deletes the picture's line with its line break. */
export function deleteImageLine(view: EditorView, lineFrom: number): void {
  const doc = view.state.doc;
  const line = doc.lineAt(lineFrom);
  const from = line.to < doc.length ? line.from : Math.max(0, line.from - 1);
  const to = line.to < doc.length ? line.to + 1 : line.to;
  view.dispatch({ changes: { from, to } });
}

interface MenuItem {
  label: string;
  danger?: boolean;
  run: () => void;
}

function menuItems(view: EditorView, target: string, dir: string, lineFrom: number, lineTo: number): (MenuItem | 'separator')[] {
  const remote = target.startsWith('http://') || target.startsWith('https://');
  const local = !remote && !target.startsWith('data:');
  const items: (MenuItem | 'separator')[] = [
    {
      label: 'Copy Image Path',
      run: () => void navigator.clipboard?.writeText(target).catch((e) => console.error('[editor] copy image path failed:', e)),
    },
  ];
  if (local && dir) {
    items.push(
      {
        label: revealLabel(),
        run: () =>
          void commands.revealInFileManager(`${dir}/${target}`).then((r) => {
            if (r.status === 'error') console.error('[editor] reveal failed:', r.error);
          }),
      },
      { label: 'Upload to host', run: () => void uploadToHost(view, target, dir, lineFrom, lineTo) },
    );
  }
  if (remote) {
    items.push({ label: 'Open in Browser', run: () => void openUrl(target).catch((e) => console.error('[editor] shell.open failed:', e)) });
  }
  items.push(
    'separator',
    { label: 'Edit Caption', run: () => editCaption(view, lineFrom) },
    { label: 'Delete Image', danger: true, run: () => deleteImageLine(view, lineFrom) },
  );
  return items;
}

export function openImageMenu(event: MouseEvent, view: EditorView, widget: HTMLElement, target: string, dir: string): void {
  event.preventDefault();
  closeImageMenu();
  let pos: number;
  try {
    pos = view.posAtDOM(widget);
  } catch {
    return;
  }
  const line = view.state.doc.lineAt(pos);
  const menu = document.createElement('div');
  menu.className = 'cm-image-context-menu';
  menu.setAttribute('role', 'menu');
  menu.style.left = `${event.clientX}px`;
  menu.style.top = `${event.clientY}px`;

  let closed = false;
  const onOutside = (e: MouseEvent) => {
    if (!menu.contains(e.target as Node)) close();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape') close();
  };
  let listening: ReturnType<typeof setTimeout> | undefined;
  function close(): void {
    if (closed) return;
    closed = true;
    clearTimeout(listening);
    document.removeEventListener('mousedown', onOutside, true);
    document.removeEventListener('keydown', onKey, true);
    menu.remove();
    if (closeOpenMenu === close) closeOpenMenu = null;
  }

  for (const item of menuItems(view, target, dir, line.from, line.to)) {
    if (item === 'separator') {
      const sep = document.createElement('div');
      sep.className = 'cm-image-context-menu-separator';
      menu.append(sep);
      continue;
    }
    const el = document.createElement('div');
    el.className = item.danger ? 'cm-image-context-menu-item cm-image-context-menu-item-danger' : 'cm-image-context-menu-item';
    el.setAttribute('role', 'menuitem');
    el.textContent = item.label;
    el.addEventListener('mousedown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      item.run();
      close();
    });
    menu.append(el);
  }

  document.body.append(menu);
  closeOpenMenu = close;
  requestAnimationFrame(() => {
    if (closed) return;
    const rect = menu.getBoundingClientRect();
    if (rect.bottom > window.innerHeight) menu.style.top = `${Math.max(0, event.clientY - rect.height)}px`;
    if (rect.right > window.innerWidth) menu.style.left = `${Math.max(0, event.clientX - rect.width)}px`;
  });
  // From the next turn on: the right click that opened the menu must not close it.
  listening = setTimeout(() => {
    if (closed) return;
    document.addEventListener('mousedown', onOutside, true);
    document.addEventListener('keydown', onKey, true);
  }, 0);
}
