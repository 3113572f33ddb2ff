import { describe, expect, it } from 'vitest';
import { channelSite, clipboardFileName, firstHeading, folderOf, initialStatus, isWebUrl, pillClass, slugFromHeading, statusOptions, tagSuggestions } from './dialogModel';

describe('opening title and slug', () => {
  it.each([
    ['# Hello World\n\nBody', 'Hello World', 'hello-world'],
    ['## Only second\n### third', '', 'post'],
    ['# 你好世界', '你好世界', 'post'],
    ['# --A B--', '--A B--', '-a-b-'],
    ['---\n# a comment in front matter\ntitle: x\n---\n# Real', 'a comment in front matter', 'a-comment-in-front-matter'],
    ['#\nNext line', 'Next line', 'next-line'],
    ['#NoSpace\n#  Spaced   out  ', 'Spaced   out', 'spaced-out'],
    ["# C'est l'été -- v2.0!", "C'est l'été -- v2.0!", 'cest-lt-v20'],
  ])('%j gives title %j and slug %j', (text, title, slug) => {
    expect(firstHeading(text)).toBe(title);
    expect(slugFromHeading(firstHeading(text))).toBe(slug);
  });
});

describe('status choices', () => {
  it.each([
    ['ghost', ['draft', 'published'], 'draft'],
    ['wordpress_self_hosted', ['draft', 'pending', 'private', 'publish'], 'draft'],
    ['wordpress_com', ['draft', 'pending', 'private', 'publish'], 'draft'],
    ['medium', ['draft', 'unlisted', 'public'], 'public'],
  ])('%s offers %j and starts at %s', (platform, values, first) => {
    expect(statusOptions(platform).map((o) => o.value)).toEqual(values);
    expect(statusOptions(platform).every((o) => o.key === `publish.statusOpt.${o.value}`)).toBe(true);
    expect(initialStatus(platform)).toBe(first);
  });
});

describe('tag suggestions', () => {
  const hundred = Array.from({ length: 100 }, (_, i) => `tag${i}`);

  it.each([
    ['100 available, 3 selected, no input', hundred, ['tag0', 'tag1', 'tag2'], '', 60, '60/97'],
    ['a filter matches without case', ['Travel', 'travelogue', 'Food'], [], ' TRAV ', 2, '2'],
    ['selected ones are left out', ['a', 'b', 'c'], ['b'], '', 2, '2'],
    ['nothing matches', ['a', 'b'], [], 'zzz', 0, '0'],
  ])('%s', (_name, available, selected, input, length, count) => {
    const s = tagSuggestions(available, selected, input);
    expect(s.tags).toHaveLength(length);
    expect(s.count).toBe(count);
    for (const tag of selected) expect(s.tags).not.toContain(tag);
  });

  it.each([
    ['abc', 'pill-c0'],
    ['', 'pill-c0'],
    ['Travel', 'pill-c0'],
    ['旅行', 'pill-c3'],
    // Hashes to the lowest 32-bit value, whose absolute value only a wider number holds.
    ['polygenelubricants', 'pill-c2'],
  ])('%j takes %s', (tag, cls) => {
    expect(pillClass(tag)).toBe(cls);
  });
});

describe('addresses', () => {
  it.each([
    ['https://blog.example/p/1/', true],
    ['HTTP://blog.example/', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['mailto:a@b', false],
    ['/relative', false],
    ['', false],
  ])('%j may be opened: %s', (url, ok) => {
    expect(isWebUrl(url)).toBe(ok);
  });

  it('shows each platform\'s site in the header', () => {
    expect(channelSite({ id: 'a', name: 'n', platform: 'ghost', admin_url: 'https://g', api_key: '' })).toBe('https://g');
    expect(channelSite({ id: 'a', name: 'n', platform: 'wordpress_self_hosted', site_url: 'https://w', username: '', app_password: '' })).toBe('https://w');
    expect(channelSite({ id: 'a', name: 'n', platform: 'wordpress_com', site_id_or_domain: 'me.wordpress.com', access_token: '' })).toBe('https://me.wordpress.com');
    expect(channelSite({ id: 'a', name: 'n', platform: 'medium', token: '' })).toBe('https://medium.com');
  });

  it.each([
    ['/home/u/novel/ch1.md', '/home/u/novel'],
    ['C:\\novel\\ch1.md', 'C:\\novel'],
    ['ch1.md', ''],
  ])('the folder of %s is %s', (path, dir) => {
    expect(folderOf(path)).toBe(dir);
  });

  it.each([
    ['image/png', 'clipboard.png'],
    ['image/jpeg', 'clipboard.jpeg'],
    ['image/', 'clipboard.png'],
  ])('clipboard bytes of %s are named %s', (mime, name) => {
    expect(clipboardFileName(mime)).toBe(name);
  });
});
