// Ctrl- or Cmd-click opens the URL under the pointer with the system's default handler.
// Targets without a web scheme get "https://", so a click never opens a local file or runs
// a "javascript:" target.
import { syntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { openUrl } from '../ipc';

/** The text of the `URL` node that contains or touches `pos`, or null. */
export function urlAt(state: EditorState, pos: number): string | null {
  const tree = syntaxTree(state);
  for (const side of [-1, 1] as const) {
    for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(pos, side); node; node = node.parent) {
      if (node.name === 'URL') return state.sliceDoc(node.from, node.to);
    }
  }
  return null;
}

export function linkTarget(url: string): string {
  return /^https?:\/\//i.test(url) ? url : `https://${url}`;
}

export type UrlOpener = (url: string) => Promise<void>;

export function linkClick(open: UrlOpener = openUrl) {
  return EditorView.domEventHandlers({
    click(event, view) {
      if (!(event.ctrlKey || event.metaKey)) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos === null) return false;
      const url = urlAt(view.state, pos);
      if (url === null) return false;
      event.preventDefault();
      open(linkTarget(url)).catch((e) => console.error('[editor] shell.open failed:', e));
      return true;
    },
  });
}
