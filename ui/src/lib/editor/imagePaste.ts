// Pictures pasted or dropped into the editor are stored in the project's `.quillory/images`
// folder and linked relative to the project, then offered to the image host's automatic
// upload. Without a project folder the editor's default handling stays.
import { EditorView } from '@codemirror/view';
import { commands } from '../bindings';
import { editorProjectDir } from './images';

export const IMAGES_DIR = '.quillory/images';

/** Names from outside (a dropped file's name, a clipboard type) keep only characters that are
 *  safe in a file name on every system; nothing else reaches a path. */
export function safeNamePart(text: string): string {
  return text.replace(/[^A-Za-z0-9._-]/g, '_');
}

export function pastedImageName(nowMs: number, mime: string): string {
  const slash = mime.indexOf('/');
  const subtype = slash >= 0 ? mime.slice(slash + 1) : '';
  return `paste-${nowMs}.${subtype ? safeNamePart(subtype) : 'png'}`;
}

export function droppedImageName(nowMs: number, fileName: string): string {
  return `${nowMs}-${safeNamePart(fileName)}`;
}

export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(binary);
}

// One check per project and moment: two pastes in quick succession must not both find the
// folder missing and create a second one under a numbered name.
const ensuring = new Map<string, Promise<void>>();

export function ensureImagesFolder(dir: string): Promise<void> {
  let pending = ensuring.get(dir);
  if (!pending) {
    pending = (async () => {
      const meta = `${dir}/.quillory`;
      const listing = await commands.listDirectory(meta, true);
      if (listing.status === 'ok' && listing.data.some((e) => e.is_dir && e.name === 'images')) return;
      await commands.createDirectory(meta, 'images');
    })()
      .catch(() => {})
      .finally(() => ensuring.delete(dir));
    ensuring.set(dir, pending);
  }
  return pending;
}

/** Writes the picture under `.quillory/images` and answers its full path. */
async function storeImage(dir: string, name: string, bytes: Uint8Array): Promise<string> {
  const base64 = toBase64(bytes);
  await ensureImagesFolder(dir);
  const path = `${dir}/${IMAGES_DIR}/${name}`;
  const written = await commands.writeBinaryFile(path, base64);
  if (written.status === 'error') throw new Error(String(written.error));
  return path;
}

function readBytes(file: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

function insertAtHead(view: EditorView, text: string): number {
  const at = view.state.selection.main.head;
  view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.paste' });
  return at;
}

async function autoUpload(view: EditorView, at: number, text: string, path: string, name: string, mime: string, bytes: Uint8Array) {
  const { autoUploadInsertedImage } = await import('../imageHost');
  await autoUploadInsertedImage(view, at, text, path, name, mime, bytes);
}

export async function pasteImage(view: EditorView, file: File, dir: string, now: () => number = Date.now): Promise<void> {
  const name = pastedImageName(now(), file.type);
  let stored: { path: string; bytes: Uint8Array; text: string; at: number };
  try {
    const bytes = await readBytes(file);
    const path = await storeImage(dir, name, bytes);
    const text = `![pasted image](${IMAGES_DIR}/${name})`;
    stored = { path, bytes, text, at: insertAtHead(view, text) };
  } catch (e) {
    console.error('[ImagePaste] Failed:', e);
    try {
      insertAtHead(view, `![pasted image](${await readAsDataUrl(file)})`);
    } catch (inner) {
      console.error('[ImagePaste] Failed:', inner);
    }
    return;
  }
  await autoUpload(view, stored.at, stored.text, stored.path, name, file.type, stored.bytes);
}

export async function dropImages(view: EditorView, files: File[], at: number, dir: string, now: () => number = Date.now): Promise<void> {
  const stored: { text: string; path: string; name: string; mime: string; bytes: Uint8Array }[] = [];
  for (const file of files) {
    const name = droppedImageName(now(), file.name);
    try {
      const bytes = await readBytes(file);
      const path = await storeImage(dir, name, bytes);
      stored.push({ text: `![${file.name}](${IMAGES_DIR}/${name})\n`, path, name, mime: file.type, bytes });
    } catch (e) {
      console.error('[ImageDrop] Failed:', e);
    }
  }
  if (stored.length === 0) return;
  const host = await import('../imageHost');
  const from = Math.min(at, view.state.doc.length);
  const all = stored.map((s) => s.text).join('');
  view.dispatch({ changes: { from, insert: all }, selection: { anchor: from + all.length }, userEvent: 'input.drop' });
  // Each upload may swap a link's target for a longer or shorter URL, and the user may type
  // meanwhile; every later link's start is carried through those changes.
  const tracker = host.trackChanges(view);
  try {
    let offset = from;
    for (const s of stored) {
      await host.autoUploadInsertedImage(view, tracker.map(offset, 1), s.text, s.path, s.name, s.mime, s.bytes);
      offset += s.text.length;
    }
  } finally {
    tracker.release();
  }
}

function imageFiles(list: FileList | null | undefined): File[] {
  return list ? [...list].filter((f) => f.type.startsWith('image/')) : [];
}

export const imagePasteAndDrop = EditorView.domEventHandlers({
  paste(event, view) {
    const dir = editorProjectDir();
    const items = event.clipboardData?.items;
    if (!dir || !items) return false;
    const images = [...items].filter((item) => item.type.startsWith('image/'));
    if (images.length === 0) return false;
    event.preventDefault();
    for (const item of images) {
      const file = item.getAsFile();
      if (!file) continue;
      void pasteImage(view, file, dir);
      break;
    }
    return true;
  },
  drop(event, view) {
    const dir = editorProjectDir();
    const files = imageFiles(event.dataTransfer?.files);
    if (!dir || files.length === 0) return false;
    event.preventDefault();
    const at = view.posAtCoords({ x: event.clientX, y: event.clientY }) ?? view.state.selection.main.head;
    void dropImages(view, files, at, dir);
    return true;
  },
});
