// What the publish dialog works out from its inputs: the opening title and slug, the status
// choices per platform, the tag suggestions with their colours, the header's site address,
// and which post addresses may be handed to the system opener.
import type { ChannelConfig } from '../bindings';

export interface StatusOption {
  value: string;
  key: string;
}

const opt = (value: string): StatusOption => ({ value, key: `publish.statusOpt.${value}` });

const STATUS_OPTIONS: Record<string, StatusOption[]> = {
  ghost: [opt('draft'), opt('published')],
  wordpress_self_hosted: [opt('draft'), opt('pending'), opt('private'), opt('publish')],
  wordpress_com: [opt('draft'), opt('pending'), opt('private'), opt('publish')],
  medium: [opt('draft'), opt('unlisted'), opt('public')],
};

export function statusOptions(platform: string): StatusOption[] {
  return STATUS_OPTIONS[platform] ?? [];
}

export function initialStatus(platform: string): string {
  return platform === 'medium' ? 'public' : 'draft';
}

/** The first level-one heading of the whole text, front matter included; "" when none. */
export function firstHeading(text: string): string {
  const m = /^#\s+(.+)$/m.exec(text);
  return m ? m[1].trim() : '';
}

export function slugFromHeading(heading: string): string {
  const slug = heading
    .toLowerCase()
    .replace(/[^a-z0-9\s-]/g, '')
    .trim()
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-');
  return slug === '' ? 'post' : slug;
}

export const SUGGESTION_LIMIT = 60;

export interface Suggestions {
  tags: string[];
  /** The header's count: the list's length, or "shown/unselected" when the list was cut. */
  count: string;
}

export function tagSuggestions(available: readonly string[], selected: readonly string[], input: string): Suggestions {
  const needle = input.trim().toLowerCase();
  const tags = available
    .filter((tag) => !selected.includes(tag))
    .filter((tag) => needle === '' || tag.toLowerCase().includes(needle))
    .slice(0, SUGGESTION_LIMIT);
  const unselected = available.length - selected.length;
  return { tags, count: unselected > SUGGESTION_LIMIT ? `${tags.length}/${unselected}` : String(tags.length) };
}

export function pillClass(tag: string): string {
  let hash = 0;
  for (let i = 0; i < tag.length; i++) hash = (Math.imul(hash, 31) + tag.charCodeAt(i)) | 0;
  return `pill-c${Math.abs(hash) % 6}`;
}

export const MEDIUM_SITE = 'https://medium.com';

export function channelSite(channel: ChannelConfig): string {
  switch (channel.platform) {
    case 'ghost':
      return channel.admin_url;
    case 'wordpress_self_hosted':
      return channel.site_url;
    case 'wordpress_com':
      return `https://${channel.site_id_or_domain}`;
    case 'medium':
      return MEDIUM_SITE;
    default:
      return '';
  }
}

/** The post address comes from the remote platform: only web addresses go to the system opener. */
export function isWebUrl(url: string): boolean {
  try {
    const protocol = new URL(url).protocol;
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/** The folder of a file path: up to, not including, its last "/" or "\". */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? '' : path.slice(0, cut);
}

/** The cover file's name for clipboard bytes of the given MIME type. */
export function clipboardFileName(mime: string): string {
  const sub = mime.slice(mime.indexOf('/') + 1);
  return `clipboard.${sub === '' || !mime.includes('/') ? 'png' : sub}`;
}
