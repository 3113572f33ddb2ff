import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: string[] = [];
const ok = <T>(data: T) => ({ status: 'ok' as const, data });
const err = (error: string) => ({ status: 'error' as const, error });
const cmd = {
  readImageBytes: vi.fn(),
  uploadPostImageGhost: vi.fn(),
  uploadPostImageWordpressSelfHosted: vi.fn(),
  uploadPostImageWordpressCom: vi.fn(),
  uploadPostImageMedium: vi.fn(),
  convertMarkdownToHtml: vi.fn(),
  publishToGhost: vi.fn(),
  publishToWordpressSelfHosted: vi.fn(),
  publishToWordpressCom: vi.fn(),
  publishToMedium: vi.fn(),
};
vi.mock('../bindings', () => ({ commands: cmd }));

const {
  findLocalImageRefs,
  isRemoteImageRef,
  postImageMime,
  publishDocument,
  resolvePostImagePath,
  rewriteImageLinks,
  stripFrontMatter,
  toPlatformConfig,
} = await import('./publishFlow');

describe('stripFrontMatter', () => {
  it.each([
    ['no front matter', '# Title\n\nBody', '# Title\n\nBody'],
    ['a block of fields', '---\ntitle: A\ntags: [x]\n---\n# Title\n', '# Title\n'],
    ['carriage returns', '---\r\ntitle: A\r\n---\r\nBody', 'Body'],
    ['an empty block keeps the body and a later rule', '---\n---\nIntro\n\n---\n\nMore', 'Intro\n\n---\n\nMore'],
    ['an empty block at the very end', '---\n---', ''],
    ['only the first block goes', '---\na: 1\n---\n---\nb: 2\n---\nBody', '---\nb: 2\n---\nBody'],
    ['no closing line keeps the text whole', '---\ntitle: A\nBody', '---\ntitle: A\nBody'],
    ['a closing line of four dashes leaves one', '---\na: 1\n----\nBody', '-\nBody'],
    ['a first line of three dashes and a space is kept', '--- \na: 1\n---\nBody', '--- \na: 1\n---\nBody'],
    ['a closing "---bar" leaves "bar"', '---\na: 1\n---bar\nBody', 'bar\nBody'],
  ])('%s', (_name, text, expected) => {
    expect(stripFrontMatter(text)).toBe(expected);
  });
});

describe('image references', () => {
  it.each([
    ['https://x/a.png', true],
    ['HTTPS://x/a.png', true],
    ['http://x/a.png', true],
    ['data:image/png;base64,AA', true],
    ['DATA:image/png;base64,AA', false],
    ['file:///a.png', false],
    ['//cdn/a.png', false],
    ['img/a.png', false],
  ])('%s is remote: %s', (target, remote) => {
    expect(isRemoteImageRef(target)).toBe(remote);
  });

  it('lists local targets in order, once per occurrence, and skips forms that are not inline images', () => {
    const text = [
      '![a](a.png) ![](https://h/b.png) ![c](./c.png "Cap")',
      '![ref][id] <img src="d.png"> ![e](<e.png>) ![f](f g.png) ![h](h.png \'t\') ![i](i.png (t))',
      '![a again](a.png) ![x](img(1).png)',
    ].join('\n');
    expect(findLocalImageRefs(text)).toEqual(['a.png', './c.png', 'a.png', 'img(1']);
  });

  it.each([
    ['/docs', './img/x.png', '/docs/img/x.png'],
    ['/docs/', 'img/x.png', '/docs/img/x.png'],
    ['/docs', '../x.png', '/docs/../x.png'],
    ['/docs', '/abs/x.png', '/abs/x.png'],
    ['/docs', 'https://h/x.png', 'https://h/x.png'],
    ['/docs', 'C:\\x.png', '/docs/C:\\x.png'],
    ['/docs', '././x.png', '/docs/./x.png'],
  ])('in %s, %s resolves to %s', (dir, target, path) => {
    expect(resolvePostImagePath(dir, target)).toBe(path);
  });

  it.each([
    ['a.png', 'image/png'],
    ['a.PNG', 'image/png'],
    ['a.jpg', 'image/jpeg'],
    ['a.b.JPEG', 'image/jpeg'],
    ['a.gif', 'image/gif'],
    ['a.webp', 'image/webp'],
    ['a.svg', 'image/svg+xml'],
    ['a.bmp', 'application/octet-stream'],
    ['a.ico', 'application/octet-stream'],
    ['png', 'image/png'],
    ['noext', 'application/octet-stream'],
  ])('%s is sent as %s', (name, mime) => {
    expect(postImageMime(name)).toBe(mime);
  });

  it.each([
    ['a mapped target keeps alt and title with its spacing', '![Alt](./img/x.png   "A title")', '![Alt](https://h/x.png   "A title")'],
    ['an unmapped local target stays', '![](y.png)', '![](y.png)'],
    ['a remote target stays', '![r](https://other/z.png)', '![r](https://other/z.png)'],
    ['a single-quoted title is not a link', "![q](./img/x.png 'T')", "![q](./img/x.png 'T')"],
    ['every occurrence is replaced', '![1](./img/x.png) and ![2](./img/x.png)', '![1](https://h/x.png) and ![2](https://h/x.png)'],
  ])('%s', (_name, text, expected) => {
    expect(rewriteImageLinks(text, new Map([['./img/x.png', 'https://h/x.png']]))).toBe(expected);
  });
});

const ghost = { id: 'c1', name: 'Blog', platform: 'ghost' as const, admin_url: 'https://g', api_key: 'k:s' };
const wordpress = { id: 'c2', name: 'WP', platform: 'wordpress_self_hosted' as const, site_url: 'https://w', username: 'u', app_password: 'p' };
const medium = { id: 'c3', name: 'M', platform: 'medium' as const, token: 't' };
const values = { title: 'Hello', tags: ['a'], status: 'draft' };

function record(name: string, answer: (...args: unknown[]) => unknown) {
  return (...args: unknown[]) => {
    calls.push(`${name} ${JSON.stringify(args.slice(0, name.startsWith('upload') ? 3 : 1))}`);
    return Promise.resolve(answer(...args));
  };
}

describe('publishDocument', () => {
  let uploads = 0;
  beforeEach(() => {
    calls.length = 0;
    uploads = 0;
    for (const f of Object.values(cmd)) f.mockReset();
    cmd.readImageBytes.mockImplementation(record('read', (p) => ok([String(p).length])));
    const upload = record('upload', () => ok({ url: `https://h/u${++uploads}`, attachment_id: 0 }));
    cmd.uploadPostImageGhost.mockImplementation(upload);
    cmd.uploadPostImageMedium.mockImplementation(upload);
    cmd.uploadPostImageWordpressSelfHosted.mockImplementation(upload);
    cmd.convertMarkdownToHtml.mockImplementation(record('convert', (md) => ok(`<p>${md}</p>`)));
    const publish = record('publish', () => ok({ url: 'https://g/p/1', remote_id: '1' }));
    cmd.publishToGhost.mockImplementation(publish);
    cmd.publishToMedium.mockImplementation(publish);
    cmd.publishToWordpressSelfHosted.mockImplementation(publish);
  });

  it('reads and uploads each picture in order, then the cover, converts, and publishes with the fields', async () => {
    const text = '---\ntitle: x\n---\n# Head\n![a](./img/x.png "T") ![b](/abs/y.bmp) ![a](./img/x.png)';
    const cover = { bytes: [9], filename: 'cover.jpg', mime: 'image/jpeg' };
    const result = await publishDocument(ghost, { ...values, slug: 'hello', coverImage: cover }, { dir: '/docs', text });
    expect(result).toEqual({ url: 'https://g/p/1', remote_id: '1' });
    expect(calls).toEqual([
      'read ["/docs/img/x.png"]',
      'upload [[15],"x.png","image/png"]',
      'read ["/abs/y.bmp"]',
      'upload [[10],"y.bmp","application/octet-stream"]',
      'read ["/docs/img/x.png"]',
      'upload [[15],"x.png","image/png"]',
      'upload [[9],"cover.jpg","image/jpeg"]',
      'convert ["# Head\\n![a](https://h/u3 \\"T\\") ![b](https://h/u2) ![a](https://h/u3)"]',
      expect.stringMatching(/^publish /),
    ]);
    const [input, config] = cmd.publishToGhost.mock.calls[0];
    expect(config).toEqual(toPlatformConfig(ghost));
    expect(config).not.toHaveProperty('id');
    expect(config).not.toHaveProperty('name');
    expect(input).toEqual({
      title: 'Hello',
      body: '<p># Head\n![a](https://h/u3 "T") ![b](https://h/u2) ![a](https://h/u3)</p>',
      body_format: 'html',
      tags: ['a'],
      slug: 'hello',
      status: 'draft',
      feature_image_url: 'https://h/u4',
    });
  });

  it('sends Markdown to Medium without converting it', async () => {
    await publishDocument(medium, values, { dir: '/d', text: '# Head\n\nBody' });
    expect(cmd.convertMarkdownToHtml).not.toHaveBeenCalled();
    expect(cmd.publishToMedium.mock.calls[0][0]).toEqual({ title: 'Hello', body: '# Head\n\nBody', body_format: 'markdown', tags: ['a'], status: 'draft' });
  });

  it('sends a WordPress cover as featured media only when its attachment id is above zero', async () => {
    const cover = { bytes: [1], filename: 'c.png', mime: 'image/png' };
    cmd.uploadPostImageWordpressSelfHosted.mockResolvedValueOnce(ok({ url: 'https://w/c.png', attachment_id: 42 }));
    await publishDocument(wordpress, { ...values, coverImage: cover }, { dir: '/d', text: 'x' });
    expect(cmd.publishToWordpressSelfHosted.mock.calls[0][0]).toMatchObject({ feature_image_url: 'https://w/c.png', featured_media_id: 42 });

    cmd.uploadPostImageWordpressSelfHosted.mockResolvedValueOnce(ok({ url: 'https://w/c.png', attachment_id: 0 }));
    await publishDocument(wordpress, { ...values, coverImage: cover }, { dir: '/d', text: 'x' });
    expect(cmd.publishToWordpressSelfHosted.mock.calls[1][0]).not.toHaveProperty('featured_media_id');
  });

  it.each([
    ['a read failure names the target', () => cmd.readImageBytes.mockResolvedValueOnce(err('File not found')), 'Read failed for img(1: File not found'],
    ['an upload failure names the target', () => cmd.uploadPostImageGhost.mockResolvedValueOnce(err('Auth: bad key')), 'Image upload failed for img(1: Auth: bad key'],
    ['a conversion failure is shown as it stands', () => cmd.convertMarkdownToHtml.mockResolvedValueOnce(err('Pandoc conversion failed: boom')), 'Pandoc conversion failed: boom'],
    ['a publish failure is shown as it stands', () => cmd.publishToGhost.mockResolvedValueOnce(err('Quota: slow down')), 'Quota: slow down'],
  ])('%s and ends the run', async (_name, arrange, message) => {
    arrange();
    await expect(publishDocument(ghost, values, { dir: '/d', text: '![x](img(1).png)' })).rejects.toThrow(message);
    expect(cmd.publishToGhost.mock.calls.length).toBeLessThanOrEqual(1);
    if (message.startsWith('Read')) expect(cmd.uploadPostImageGhost).not.toHaveBeenCalled();
  });

  it('shows a cover failure without a prefix, after the pictures and before the conversion', async () => {
    cmd.uploadPostImageGhost.mockResolvedValueOnce(ok({ url: 'https://h/1', attachment_id: 0 })).mockResolvedValueOnce(err('Network: down'));
    const cover = { bytes: [1], filename: 'c.png', mime: 'image/png' };
    await expect(publishDocument(ghost, { ...values, coverImage: cover }, { dir: '/d', text: '![x](x.png)' })).rejects.toThrow(/^Network: down$/);
    expect(cmd.convertMarkdownToHtml).not.toHaveBeenCalled();
  });

  it('passes a broken call on unchanged and refuses an unknown platform', async () => {
    const broken = new Error('ipc closed');
    cmd.uploadPostImageGhost.mockRejectedValueOnce(broken);
    await expect(publishDocument(ghost, values, { dir: '/d', text: '![x](x.png)' })).rejects.toBe(broken);
    const odd = { id: 'z', name: 'Z', platform: 'blogger', token: 't' } as never;
    await expect(publishDocument(odd, values, { dir: '/d', text: 'x' })).rejects.toThrow('unknown platform: blogger');
  });
});
