// Uploads to the active image host: one local file, or bytes held in memory after a paste or
// drop. The settings are read afresh for every upload; the host's provider picks the core
// command that does the transfer. Results and failures reach the user as "image-host-toast"
// window events.
import type { EditorView } from '@codemirror/view';
import { commands, type HostConfig, type ImageHostSettings, type ProviderConfig } from '../bindings';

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
const IMAGE_LINK = /!\[([^\]]*)\]\(([^)\s]+)(?:\s+"[^"]*")?\)/;

export interface ImageLinkTarget {
  /** Offset of the target in the searched text. */
  from: number;
  target: string;
}

/** The target of the first image link of the text, or null. */
export function firstImageLinkTarget(text: string): ImageLinkTarget | null {
  const m = IMAGE_LINK.exec(text);
  if (!m) return null;
  return { from: m.index + 4 + m[1].length, target: m[2] };
}

/**
 * Puts `url` in place of the target found at `from` when the document still holds that
 * target there; an edit made while the upload ran may have moved or removed the link, and a
 * replacement must never land on other text.
 */
export function replaceTarget(view: EditorView, link: ImageLinkTarget, at: number, url: string): boolean {
  const from = at + link.from;
  const to = from + link.target.length;
  if (to > view.state.doc.length || view.state.sliceDoc(from, to) !== link.target) return false;
  view.dispatch({ changes: { from, to, insert: url } });
  return true;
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
  try {
    const settings = await commands.getImageHostSettings();
    if (settings.status !== 'ok' || !settings.data.auto_on_paste || !settings.data.active_host_id) return;
    const { url } = await uploadInlineBytes(bytes, filename, mime);
    const link = firstImageLinkTarget(linkText);
    if (!link) return;
    if (!replaceTarget(view, link, linkStart, url)) return;
    sendImageHostToast('success', `Uploaded to ${url}`);
  } catch (e) {
    console.warn('[ImagePaste] auto-upload failed; keeping local link', e);
    sendImageHostToast('error', errorText(e));
  }
}
