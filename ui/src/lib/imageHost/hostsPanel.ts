// What the image-host settings panel does to the settings it shows: new host records by
// provider, the form's fields, and the rules for adding, replacing and deleting hosts and
// for which host is active. The panel saves the whole section after each of these.
import type { HostConfig, ImageHostSettings } from '../bindings';

export type Provider = HostConfig['provider'];

export const PROVIDERS: readonly Provider[] = ['qiniu', 'aliyun_oss', 's3', 'imgur', 'smms', 'custom'];

export const PROVIDER_NAMES: Record<Provider, string> = {
  qiniu: 'Qiniu',
  aliyun_oss: 'Aliyun OSS',
  s3: 'Amazon S3',
  imgur: 'imgur',
  smms: 'sm.ms',
  custom: 'Custom',
};

export interface HostField {
  key: string;
  label: string;
  placeholder?: string;
  secret?: boolean;
  optional?: boolean;
}

export const HOST_FIELDS: Record<Provider, readonly HostField[]> = {
  qiniu: [
    { key: 'access_key', label: 'AccessKey', placeholder: 'AK...' },
    { key: 'secret_key', label: 'SecretKey', secret: true },
    { key: 'bucket', label: 'Bucket' },
    { key: 'domain', label: 'Public domain', placeholder: 'https://cdn.example.com' },
  ],
  aliyun_oss: [
    { key: 'access_key_id', label: 'AccessKeyId' },
    { key: 'access_key_secret', label: 'AccessKeySecret', secret: true },
    { key: 'bucket', label: 'Bucket' },
    { key: 'endpoint', label: 'Endpoint', placeholder: 'oss-cn-hangzhou.aliyuncs.com' },
    { key: 'custom_domain', label: 'Custom domain', placeholder: 'https://img.example.com', optional: true },
  ],
  s3: [
    { key: 'access_key_id', label: 'AccessKeyId' },
    { key: 'secret_access_key', label: 'SecretAccessKey', secret: true },
    { key: 'bucket', label: 'Bucket' },
    { key: 'region', label: 'Region', placeholder: 'us-east-1 / auto for R2' },
    { key: 'endpoint', label: 'Endpoint (R2 / MinIO)', optional: true },
    { key: 'path_prefix', label: 'Path prefix', optional: true },
    { key: 'custom_domain', label: 'Custom domain', optional: true },
  ],
  imgur: [{ key: 'client_id', label: 'Client ID' }],
  smms: [{ key: 'api_token', label: 'API token', secret: true, optional: true }],
  custom: [
    { key: 'post_url', label: 'POST URL' },
    { key: 'bearer', label: 'Bearer token', secret: true, optional: true },
  ],
};

const NEW_FIELDS: Record<Provider, Record<string, string>> = {
  qiniu: { access_key: '', secret_key: '', bucket: '', domain: '' },
  aliyun_oss: { access_key_id: '', access_key_secret: '', bucket: '', endpoint: '' },
  s3: { access_key_id: '', secret_access_key: '', bucket: '', region: 'us-east-1' },
  imgur: { client_id: '' },
  smms: {},
  custom: { post_url: '' },
};

export function newUuid(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const hex = [...Array(32)].map(() => Math.floor(Math.random() * 16).toString(16));
  hex[12] = '4';
  hex[16] = ((parseInt(hex[16], 16) & 3) | 8).toString(16);
  const h = hex.join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function newHost(provider: Provider, id: string = newUuid()): HostConfig {
  return { id, name: PROVIDER_NAMES[provider], provider, ...NEW_FIELDS[provider] } as HostConfig;
}

/** Puts the form's copy in the list: in place of the host with its id, else at the end. A new
 *  host becomes active when none is. */
export function storeHost(settings: ImageHostSettings, host: HostConfig, isNew: boolean): ImageHostSettings {
  const at = settings.hosts.findIndex((h) => h.id === host.id);
  const hosts = at >= 0 ? settings.hosts.map((h, i) => (i === at ? host : h)) : [...settings.hosts, host];
  const next: ImageHostSettings = { ...settings, hosts };
  if (isNew && !settings.active_host_id) next.active_host_id = host.id;
  return next;
}

/** Removes every host with the id; when the active one goes, the first left takes over, or
 *  none (the key then leaves the saved section). */
export function deleteHost(settings: ImageHostSettings, id: string): ImageHostSettings {
  const hosts = settings.hosts.filter((h) => h.id !== id);
  const next: ImageHostSettings = { ...settings, hosts };
  if (settings.active_host_id === id) {
    if (hosts.length > 0) next.active_host_id = hosts[0].id;
    else delete next.active_host_id;
  }
  return next;
}

/** A PNG of one pixel, sent by the test upload. */
export const TEST_PNG: readonly number[] = [
  137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 31, 21, 196, 137, 0, 0, 0, 11, 73,
  68, 65, 84, 120, 218, 99, 96, 0, 2, 0, 0, 5, 0, 1, 233, 250, 220, 216, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130,
];
