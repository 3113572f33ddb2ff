// Publishing one document to one channel: the page runs the whole sequence from the core's
// single-purpose commands (read picture, upload picture, convert, publish), one call after
// another, so uploads happen in document order and the HTML already holds the hosted links.
import {
  commands,
  type ChannelConfig,
  type PlatformConfig,
  type PostImageUploadResult,
  type PublishInput,
  type PublishResult,
} from '../bindings';

export interface PublishSource {
  /** The folder holding the document, without a trailing separator. */
  dir: string;
  /** The document as saved on disk. */
  text: string;
}

export interface CoverImage {
  bytes: number[];
  filename: string;
  mime: string;
}

export interface PublishFormValues {
  title: string;
  tags: string[];
  slug?: string;
  excerpt?: string;
  status: string;
  coverImage?: CoverImage;
}

/** A command that answered with its own error text, as opposed to the call itself breaking. */
export class CommandError extends Error {}

export function toPlatformConfig(channel: ChannelConfig): PlatformConfig {
  const { id: _id, name: _name, ...config } = channel;
  return config as PlatformConfig;
}

// "![alt](target "title")": the target has no ")" and no whitespace; only a double-quoted title.
// A target in angle brackets is not taken.
const IMAGE_REF = /!\[([^\]]*)\]\(([^)\s<][^)\s]*)(\s+"[^"]*")?\)/g;

// The closing line may follow the opening line directly; that empty block is tried before
// any longer one, so an empty block never reaches down to a later "---" and eats the body.
const FRONT_MATTER = /^---\r?\n(?:[\s\S]*?\r?\n)??---\r?\n?/;

export function stripFrontMatter(text: string): string {
  if (!text.startsWith('---')) return text;
  return text.replace(FRONT_MATTER, '');
}

export function isRemoteImageRef(target: string): boolean {
  return /^https?:\/\//i.test(target) || target.startsWith('data:');
}

export function findLocalImageRefs(text: string): string[] {
  const refs: string[] = [];
  for (const m of text.matchAll(IMAGE_REF)) {
    if (!isRemoteImageRef(m[2])) refs.push(m[2]);
  }
  return refs;
}

export function resolvePostImagePath(dir: string, target: string): string {
  if (isRemoteImageRef(target) || target.startsWith('/')) return target;
  const rel = target.startsWith('./') ? target.slice(2) : target;
  const base = dir.endsWith('/') ? dir.slice(0, -1) : dir;
  return `${base}/${rel}`;
}

const MIME_BY_EXTENSION: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
};

export function postImageMime(filename: string): string {
  const ext = filename.slice(filename.lastIndexOf('.') + 1).toLowerCase();
  return MIME_BY_EXTENSION[ext] ?? 'application/octet-stream';
}

export function rewriteImageLinks(text: string, uploads: ReadonlyMap<string, string>): string {
  return text.replace(IMAGE_REF, (_whole, alt: string, target: string, title: string | undefined) => {
    return `![${alt}](${uploads.get(target) ?? target}${title ?? ''})`;
  });
}

function unwrap<T>(answer: { status: 'ok'; data: T } | { status: 'error'; error: string }): T {
  if (answer.status !== 'ok') throw new CommandError(answer.error);
  return answer.data;
}

function unknownPlatform(config: { platform: string }): never {
  throw new Error(`unknown platform: ${config.platform}`);
}

export async function uploadPostImage(
  config: PlatformConfig,
  bytes: number[],
  filename: string,
  mime: string,
): Promise<PostImageUploadResult> {
  switch (config.platform) {
    case 'ghost':
      return unwrap(await commands.uploadPostImageGhost(bytes, filename, mime, config));
    case 'wordpress_self_hosted':
      return unwrap(await commands.uploadPostImageWordpressSelfHosted(bytes, filename, mime, config));
    case 'wordpress_com':
      return unwrap(await commands.uploadPostImageWordpressCom(bytes, filename, mime, config));
    case 'medium':
      return unwrap(await commands.uploadPostImageMedium(bytes, filename, mime, config));
    default:
      return unknownPlatform(config);
  }
}

export async function publishToChannel(config: PlatformConfig, input: PublishInput): Promise<PublishResult> {
  switch (config.platform) {
    case 'ghost':
      return unwrap(await commands.publishToGhost(input, config));
    case 'wordpress_self_hosted':
      return unwrap(await commands.publishToWordpressSelfHosted(input, config));
    case 'wordpress_com':
      return unwrap(await commands.publishToWordpressCom(input, config));
    case 'medium':
      return unwrap(await commands.publishToMedium(input, config));
    default:
      return unknownPlatform(config);
  }
}

/** A command's own failure gets the prefix; a broken call is passed on as it is. */
function prefixed(prefix: string, e: unknown): unknown {
  return e instanceof CommandError ? new CommandError(`${prefix}${e.message}`) : e;
}

export async function publishDocument(
  channel: ChannelConfig,
  values: PublishFormValues,
  source: PublishSource,
): Promise<PublishResult> {
  const config = toPlatformConfig(channel);
  const markdown = stripFrontMatter(source.text);

  const uploads = new Map<string, string>();
  for (const target of findLocalImageRefs(markdown)) {
    const path = resolvePostImagePath(source.dir, target);
    const filename = path.slice(path.lastIndexOf('/') + 1);
    const mime = postImageMime(filename);
    const read = await commands.readImageBytes(path);
    if (read.status !== 'ok') throw new CommandError(`Read failed for ${target}: ${read.error}`);
    let uploaded: PostImageUploadResult;
    try {
      uploaded = await uploadPostImage(config, read.data, filename, mime);
    } catch (e) {
      throw prefixed(`Image upload failed for ${target}: `, e);
    }
    uploads.set(target, uploaded.url);
  }

  let featureImageUrl: string | undefined;
  let featuredMediaId: number | undefined;
  if (values.coverImage) {
    const cover = values.coverImage;
    const uploaded = await uploadPostImage(config, cover.bytes, cover.filename, cover.mime);
    featureImageUrl = uploaded.url;
    if (uploaded.attachment_id > 0) featuredMediaId = uploaded.attachment_id;
  }

  const rewritten = rewriteImageLinks(markdown, uploads);
  let body = rewritten;
  let bodyFormat: PublishInput['body_format'] = 'markdown';
  if (channel.platform !== 'medium') {
    body = unwrap(await commands.convertMarkdownToHtml(rewritten));
    bodyFormat = 'html';
  }

  const input: PublishInput = { title: values.title, body, body_format: bodyFormat, tags: values.tags ?? [], status: values.status };
  if (values.slug !== undefined) input.slug = values.slug;
  if (values.excerpt !== undefined) input.excerpt = values.excerpt;
  if (featureImageUrl !== undefined) input.feature_image_url = featureImageUrl;
  if (featuredMediaId !== undefined) input.featured_media_id = featuredMediaId;
  return publishToChannel(config, input);
}
