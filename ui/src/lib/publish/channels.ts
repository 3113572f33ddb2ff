// The channel records as the settings page edits them: labels, the add form's blank
// channel, each platform's fields, and how an edit form's empty secrets keep the stored ones.
import type { ChannelConfig } from '../bindings';

export type Platform = ChannelConfig['platform'];

export const PLATFORMS: readonly Platform[] = ['ghost', 'wordpress_self_hosted', 'wordpress_com', 'medium'];

export interface ChannelField {
  key: string;
  label: string;
  placeholder?: string;
  hint?: string;
  secret?: boolean;
}

const FIELDS: Record<Platform, ChannelField[]> = {
  ghost: [
    { key: 'admin_url', label: 'settings.publish.label.ghost.adminUrl', placeholder: 'https://blog.example.com', hint: 'settings.publish.hint.ghost.adminUrl' },
    { key: 'api_key', label: 'settings.publish.label.ghost.apiKey', placeholder: '0123456789abcd:0123456789…', hint: 'settings.publish.hint.ghost.apiKey', secret: true },
  ],
  wordpress_self_hosted: [
    { key: 'site_url', label: 'settings.publish.label.wp.siteUrl', placeholder: 'https://blog.example.com', hint: 'settings.publish.hint.wp.siteUrl' },
    { key: 'username', label: 'settings.publish.label.wp.username', hint: 'settings.publish.hint.wp.username' },
    { key: 'app_password', label: 'settings.publish.label.wp.appPassword', placeholder: 'abcd efgh ijkl mnop qrst uvwx', hint: 'settings.publish.hint.wp.appPassword', secret: true },
  ],
  wordpress_com: [
    { key: 'site_id_or_domain', label: 'settings.publish.label.wpcom.site', placeholder: 'example.wordpress.com', hint: 'settings.publish.hint.wpcom.site' },
    { key: 'access_token', label: 'settings.publish.label.wpcom.token', hint: 'settings.publish.hint.wpcom.token', secret: true },
  ],
  medium: [{ key: 'token', label: 'settings.publish.label.medium.token', hint: 'settings.publish.hint.medium.token', secret: true }],
};

export function channelFields(platform: Platform): ChannelField[] {
  return FIELDS[platform] ?? [];
}

export function platformLabel(platform: string, t: (key: string) => string): string {
  return t(`settings.publish.platform.${platform}`);
}

export function newChannel(platform: Platform, id: string, name: string): ChannelConfig {
  const channel: Record<string, string> = { id, name, platform };
  for (const field of channelFields(platform)) channel[field.key] = '';
  return channel as ChannelConfig;
}

/** A copy for the edit form: nothing shared with the list, and no stored secret in it. */
export function editCopy(channel: ChannelConfig): ChannelConfig {
  const copy = plainCopy(channel) as Record<string, string>;
  for (const field of channelFields(channel.platform)) if (field.secret) copy[field.key] = '';
  return copy as unknown as ChannelConfig;
}

// Svelte state proxies cannot be cloned; a JSON round trip is enough for these flat records.
function plainCopy(channel: ChannelConfig): ChannelConfig {
  return JSON.parse(JSON.stringify(channel));
}

/**
 * The list after the form's Add or Save: secrets left empty take the stored value of the
 * channel with the same id, which keeps its place; a new id goes to the end.
 */
export function applyForm(list: readonly ChannelConfig[], form: ChannelConfig): ChannelConfig[] {
  const at = list.findIndex((c) => c.id === form.id);
  const saved = { ...form } as Record<string, string>;
  if (at >= 0) {
    const stored = list[at] as unknown as Record<string, string>;
    for (const field of channelFields(form.platform)) {
      if (field.secret && saved[field.key] === '') saved[field.key] = stored[field.key] ?? '';
    }
  }
  const next = [...list];
  if (at >= 0) next[at] = saved as unknown as ChannelConfig;
  else next.push(saved as unknown as ChannelConfig);
  return next;
}
