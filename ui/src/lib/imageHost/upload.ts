// Uploads to the active image host: one local file, or bytes held in memory after a paste or
// drop. The settings are read afresh for every upload; the host's provider picks the core
// command that does the transfer. Results and failures reach the user as "image-host-toast"
// window events.
import type { EditorView } from '@codemirror/view';
import { commands, type HostConfig, type ImageHostSettings, type ProviderConfig } from '../bindings';
import { replaceTracked, trackChanges } from './tracking';

export const IMAGE_HOST_TOAST = 'image-host-toast';

export type ToastKind = 'success' | 'warn' | 'error' | 'info';

export interface ToastDetail {
  kind: ToastKind;
  message: string;
}

export function sendImageHostToast(kind: ToastKind, message: string): void {
  window.dispatchEvent(new CustomEvent<ToastDetail>(IMAGE_HOST_TOAST, { detail: { kind, message } }));
}

export class NoActiveHostError extends Error {
  constructor() {
    super('No image host is configured. Add one in Settings → Image Hosts.');
    this.name = 'NoActiveHostError';
  }
}

const MIME_BY_EXTENSION: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
  bmp: 'image/bmp',
  ico: 'image/x-icon',
};

export function mimeFromFileName(name: string): string {
  const ext = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  return MIME_BY_EXTENSION[ext] ?? 'application/octet-stream';
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function resolveActiveHost(settings: ImageHostSettings, overrideId?: string | null): HostConfig | null {
  const id = overrideId ? overrideId : settings.active_host_id;
  if (!id) return null;
  return settings.hosts.find((h) => h.id === id) ?? null;
}

export async function loadActiveHost(overrideId?: string | null): Promise<HostConfig> {
  const answer = await commands.getImageHostSettings();
  if (answer.status === 'error') throw new Error(`Failed to read image-host settings: ${answer.error}`);
  const host = resolveActiveHost(answer.data, overrideId);
  if (!host) throw new NoActiveHostError();
  return host;
}

export function toProviderConfig(host: HostConfig): ProviderConfig {
  const { id: _id, name: _name, ...config } = host;
  return config as ProviderConfig;
}

type UploadCall = (bytes: number[], filename: string, mime: string, config: ProviderConfig) => ReturnType<typeof commands.uploadImageS3>;

const UPLOAD_BY_PROVIDER: Record<string, UploadCall> = {
  qiniu: (...a) => commands.uploadImageQiniu(...a),
  aliyun_oss: (...a) => commands.uploadImageAliyunOss(...a),
  s3: (...a) => commands.uploadImageS3(...a),
  imgur: (...a) => commands.uploadImageImgur(...a),
  smms: (...a) => commands.uploadImageSmms(...a),
  custom: (...a) => commands.uploadImageCustom(...a),
};

export async function dispatchUpload(config: ProviderConfig, bytes: number[], filename: string, mime: string): Promise<{ url: string }> {
  const call = Object.prototype.hasOwnProperty.call(UPLOAD_BY_PROVIDER, config.provider) ? UPLOAD_BY_PROVIDER[config.provider] : undefined;
  if (!call) throw new Error(`Unknown image-host provider: ${config.provider}`);
  const answer = await call(bytes, filename, mime, config);
  if (answer.status === 'error') throw new Error(String(answer.error));
  return answer.data as { url: string };
}

export async function readLocalImageBytes(path: string): Promise<number[]> {
  const answer = await commands.readImageBytes(path);
  if (answer.status === 'error') throw new Error(`Failed to read ${path}: ${answer.error}`);
  return answer.data;
}

export async function uploadImage(path: string, overrideId?: string | null): Promise<{ url: string }> {
  const host = await loadActiveHost(overrideId);
  const filename = path.slice(path.lastIndexOf('/') + 1);
  const mime = mimeFromFileName(filename);
  const bytes = await readLocalImageBytes(path);
  const { url } = await dispatchUpload(toProviderConfig(host), bytes, filename, mime);
  return { url };
}

export async function uploadInlineBytes(
  bytes: Uint8Array | number[],
  filename: string,
  mime: string,
  overrideId?: string | null,
): Promise<{ url: string }> {
  const host = await loadActiveHost(overrideId);
  const { url } = await dispatchUpload(toProviderConfig(host), Array.from(bytes), filename, mime);
  return { url };
}

/** "![alt](target)" with an optional double-quoted title; the alt holds no "]", the target
 *  neither ")" nor white space. */
const IMAGE_LINK = /!\[([^\]]*)\]\(([^)\s]+)(?:\s+"[^"]*")?\)/g;

export interface ImageLinkTarget {
  /** Offset of the target in the searched text. */
  from: number;
  target: string;
}

/** Every inline image link's target with its offset, left to right, repeats included. */
export function imageLinkTargets(text: string): ImageLinkTarget[] {
  return [...text.matchAll(IMAGE_LINK)].map((m) => ({ from: m.index + 4 + m[1].length, target: m[2] }));
}

export function extractImageRefs(text: string): string[] {
  return imageLinkTargets(text).map((l) => l.target);
}

/** The target of the first image link of the text, or null. */
export function firstImageLinkTarget(text: string): ImageLinkTarget | null {
  return imageLinkTargets(text)[0] ?? null;
}

export function isRemoteUrl(ref: string): boolean {
  return /^https?:\/\//i.test(ref) || ref.startsWith('data:');
}

/** A link target as a path to read: absolute paths, URLs and data URLs as written; anything
 *  else (a drive-letter path included) under the base folder. */
export function resolveImagePath(baseFolder: string, ref: string): string {
  if (/^[A-Za-z]+:\/\//.test(ref) || ref.startsWith('//') || ref.startsWith('data:') || ref.startsWith('/')) return ref;
  const base = baseFolder.endsWith('/') ? baseFolder.slice(0, -1) : baseFolder;
  return `${base}/${ref.startsWith('./') ? ref.slice(2) : ref}`;
}

export interface UploadAllResult {
  successes: { original: string; url: string }[];
  failures: { original: string; error: string }[];
}

/** Called before each local image's upload: its place in the run (from 1), the run's length
 *  and the target as written. */
export type UploadProgress = (index: number, total: number, original: string) => void;

export async function uploadAllInDocument(
  text: string,
  baseFolder: string,
  overrideId?: string | null,
  onProgress?: UploadProgress,
): Promise<UploadAllResult> {
  const host = await loadActiveHost(overrideId);
  const config = toProviderConfig(host);
  const local = [...new Set(extractImageRefs(text))].filter((ref) => !isRemoteUrl(ref));
  const result: UploadAllResult = { successes: [], failures: [] };
  for (const [i, original] of local.entries()) {
    onProgress?.(i + 1, local.length, original);
    try {
      const path = resolveImagePath(baseFolder, original);
      const filename = path.slice(path.lastIndexOf('/') + 1);
      const bytes = await readLocalImageBytes(path);
      const { url } = await dispatchUpload(config, bytes, filename, mimeFromFileName(filename));
      result.successes.push({ original, url });
    } catch (e) {
      result.failures.push({ original, error: errorText(e) });
    }
  }
  return result;
}

/** The folder the active document's relative links start from: the file's own folder, or
 *  the project's for a tab without a file; empty when there is none. */
export function uploadBaseFolder(filePath: string | null | undefined, projectDir: string | null | undefined): string {
  if (filePath) return filePath.slice(0, Math.max(filePath.lastIndexOf('/'), 0));
  return projectDir ?? '';
}

export const linkChangedText = (url: string) => `Uploaded to ${url}, but the link changed while uploading and was left as it is.`;

const changedMeanwhile = (n: number) => `${n} link(s) changed while uploading and were left as they are.`;

/** Uploads every local image of the view's document and points its links at the hosted
 *  copies, in one change; reports progress and a summary through "image-host-toast". */
export async function runUploadAllCommand(view: EditorView | null, baseFolder: string): Promise<void> {
  if (!view) return;
  const text = view.state.doc.toString();
  if (!baseFolder) {
    sendImageHostToast('error', 'Open a saved file before running upload-all.');
    return;
  }
  const tracker = trackChanges(view);
  try {
    const result = await uploadAllInDocument(text, baseFolder, null, (i, n, original) =>
      sendImageHostToast('info', `Uploading ${i}/${n}: ${original}…`),
    );
    const { successes, failures } = result;
    if (successes.length === 0 && failures.length === 0) {
      sendImageHostToast('info', 'No local images to upload.');
      return;
    }
    const urlOf = new Map(successes.map((s) => [s.original, s.url]));
    const edits = imageLinkTargets(text)
      .filter((l) => urlOf.has(l.target))
      .map((l) => ({ from: l.from, expected: l.target, insert: urlOf.get(l.target)! }));
    const skipped = replaceTracked(view, tracker, edits).filter((made) => !made).length;
    let message =
      failures.length === 0
        ? `Uploaded ${successes.length} image(s).`
        : `${successes.length}/${successes.length + failures.length} uploaded; ${failures.length} failed.`;
    if (skipped > 0) message += ` ${changedMeanwhile(skipped)}`;
    sendImageHostToast(failures.length === 0 && skipped === 0 ? 'success' : 'warn', message);
  } catch (e) {
    sendImageHostToast('error', errorText(e));
  } finally {
    tracker.release();
  }
}

/** After a pasted or dropped image was stored and linked: uploads it when the user asked for
 *  that, and swaps the link's local target for the hosted URL. */
export async function autoUploadInsertedImage(
  view: EditorView,
  linkStart: number,
  linkText: string,
  _localPath: string,
  filename: string,
  mime: string,
  bytes: Uint8Array | number[],
): Promise<void> {
  const tracker = trackChanges(view);
  try {
    const settings = await commands.getImageHostSettings();
    if (settings.status !== 'ok' || !settings.data.auto_on_paste || !settings.data.active_host_id) return;
    sendImageHostToast('info', `Uploading ${filename}…`);
    const { url } = await uploadInlineBytes(bytes, filename, mime);
    const link = firstImageLinkTarget(linkText);
    if (!link) return;
    const [made] = replaceTracked(view, tracker, [{ from: linkStart + link.from, expected: link.target, insert: url }]);
    if (made) sendImageHostToast('success', `Uploaded to ${url}`);
    else sendImageHostToast('warn', linkChangedText(url));
  } catch (e) {
    console.warn('[ImagePaste] auto-upload failed; keeping local link', e);
    sendImageHostToast('error', errorText(e));
  } finally {
    tracker.release();
  }
}
