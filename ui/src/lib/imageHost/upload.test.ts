import type { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeShell, mdState, mountView, type ShellAnswers } from '../editor/testing';
import {
  autoUploadInsertedImage,
  dispatchUpload,
  extractImageRefs,
  isRemoteUrl,
  loadActiveHost,
  mimeFromFileName,
  resolveActiveHost,
  resolveImagePath,
  runUploadAllCommand,
  uploadAllInDocument,
  uploadBaseFolder,
} from './upload';
import type { ImageHostSettings } from '../bindings';

let views: EditorView[] = [];
function editor(text: string): EditorView {
  const view = mountView(mdState(text));
  views.push(view);
  return view;
}

let toasts: { kind: string; message: string }[] = [];
const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
window.addEventListener('image-host-toast', onToast);

afterEach(() => {
  for (const v of views) v.destroy();
  views = [];
  toasts = [];
  vi.restoreAllMocks();
});

const HOSTS = [
  { id: 'a', name: 'A', provider: 'custom', post_url: 'https://a.example/up', bearer: null },
  { id: 'b', name: 'B', provider: 'smms', api_token: 'tok' },
  { id: 'a', name: 'A again', provider: 'imgur', client_id: 'x' },
] as ImageHostSettings['hosts'];

function settings(active: string | null, auto = true): () => ImageHostSettings {
  return () => ({ hosts: HOSTS, active_host_id: active, auto_on_paste: auto });
}

/** A core whose custom host answers each file name with a URL of its own, and whose disk holds
 *  the named files. */
function core(files: Record<string, number[]>, extra: ShellAnswers = {}) {
  return fakeShell({
    get_image_host_settings: settings('a'),
    read_image_bytes: ({ path }) => {
      if (!(String(path) in files)) throw `File not found: ${path}`;
      return files[String(path)];
    },
    upload_image_custom: ({ filename }) => ({ url: `https://cdn.example/${filename}` }),
    ...extra,
  });
}

describe('finding image links', () => {
  it.each([
    ['a plain link', '![a](x.png)', ['x.png']],
    ['a double-quoted title', '![a](x.png "T")', ['x.png']],
    ['several on one line, repeats kept', '![](a.png) and ![b](b.png) ![](a.png)', ['a.png', 'b.png', 'a.png']],
    ['inside a code span too', '`![c](code.png)`', ['code.png']],
    ['a target with a space is no link', '![a](my pic.png)', []],
    ['an angle-bracket target is taken with its brackets', '![a](<x.png>)', ['<x.png>']],
    ['a single-quoted title is no link', "![a](x.png 'T')", []],
    ['a reference image is no link', '![a][ref]', []],
    ['an HTML image is no link', '<img src="x.png">', []],
    ['an alt holding "]" is no link', '![a]b](x.png)', []],
  ])('%s', (_what, text, refs) => expect(extractImageRefs(text)).toEqual(refs));
});

describe('paths and media types', () => {
  it.each([
    ['"./" in the file folder', '/p/docs', './img/a.png', '/p/docs/img/a.png'],
    ['a bare relative path', '/p/docs/', 'img/a.png', '/p/docs/img/a.png'],
    ['an absolute path as it is', '/p/docs', '/abs/a.png', '/abs/a.png'],
    ['a drive letter counts as relative', '/p', 'C:/pics/a.png', '/p/C:/pics/a.png'],
    ['a URL as it is', '/p', 'ftp://h/a.png', 'ftp://h/a.png'],
    ['a scheme-relative URL as it is', '/p', '//h/a.png', '//h/a.png'],
    ['a data URL as it is', '/p', 'data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['only one "./" goes', '/p', '././a.png', '/p/./a.png'],
  ])('resolves %s', (_what, base, ref, path) => expect(resolveImagePath(base, ref)).toBe(path));

  it.each([
    ['https://h/a.png', true],
    ['HTTP://h/a.png', true],
    ['data:image/png;base64,AA', true],
    ['DATA:image/png;base64,AA', false],
    ['ftp://h/a.png', false],
    ['img/http://a.png', false],
  ])('%s is remote: %s', (ref, remote) => expect(isRemoteUrl(ref)).toBe(remote));

  it.each([
    ['a.png', 'image/png'],
    ['photo.JPEG', 'image/jpeg'],
    ['x.jpg', 'image/jpeg'],
    ['x.gif', 'image/gif'],
    ['x.webp', 'image/webp'],
    ['x.svg', 'image/svg+xml'],
    ['x.bmp', 'image/bmp'],
    ['favicon.ico', 'image/x-icon'],
    ['archive.tar.png', 'image/png'],
    ['notes.txt', 'application/octet-stream'],
    ['README', 'application/octet-stream'],
    ['png', 'image/png'],
    ['a.png.', 'application/octet-stream'],
  ])('%s is %s', (name, mime) => expect(mimeFromFileName(name)).toBe(mime));

  it.each([
    ['/p/docs/ch1.md', '/q', '/p/docs'],
    ['/ch1.md', '/q', ''],
    ['ch1.md', '/q', ''],
    [undefined, '/q', '/q'],
    [undefined, null, ''],
  ])('the base folder of %s with project %s is "%s"', (file, project, base) => expect(uploadBaseFolder(file, project)).toBe(base));
});

describe('the active host', () => {
  it.each([
    ['the active id', 'b', undefined, 'B'],
    ['the first of two hosts with one id', 'a', undefined, 'A'],
    ['an override over the active id', 'a', 'b', 'B'],
    ['an empty override leaves the active id', 'b', '', 'B'],
    ['no active id', null, undefined, null],
    ['an id naming no host', 'gone', undefined, null],
    ['an override naming no host', 'a', 'gone', null],
  ])('%s', (_what, active, override, name) =>
    expect(resolveActiveHost({ hosts: HOSTS, active_host_id: active, auto_on_paste: false }, override)?.name ?? null).toBe(name),
  );

  it('is read afresh on every call; errors name the step', async () => {
    let active = 'a';
    const calls = fakeShell({ get_image_host_settings: () => ({ ...settings(active)() }) });
    expect((await loadActiveHost()).name).toBe('A');
    active = 'b';
    expect((await loadActiveHost()).name).toBe('B');
    expect(calls.filter((c) => c.cmd === 'get_image_host_settings')).toHaveLength(2);
    active = '';
    await expect(loadActiveHost()).rejects.toMatchObject({
      name: 'NoActiveHostError',
      message: 'No image host is configured. Add one in Settings → Image Hosts.',
    });
    fakeShell({
      get_image_host_settings: () => {
        throw 'IO error: denied';
      },
    });
    await expect(loadActiveHost()).rejects.toThrow('Failed to read image-host settings: IO error: denied');
  });

  it('dispatches by provider, refuses an unknown one and passes the host error unchanged', async () => {
    const calls = fakeShell({
      upload_image_smms: () => ({ url: 'https://s.example/1.png' }),
      upload_image_imgur: () => {
        throw 'Authentication rejected: bad client';
      },
    });
    expect(await dispatchUpload({ provider: 'smms', api_token: 't' }, [1], 'a.png', 'image/png')).toEqual({ url: 'https://s.example/1.png' });
    expect(calls[0]).toEqual({ cmd: 'upload_image_smms', args: { bytes: [1], filename: 'a.png', mime: 'image/png', config: { provider: 'smms', api_token: 't' } } });
    await expect(dispatchUpload({ provider: 'imgur', client_id: 'c' }, [1], 'a.png', 'image/png')).rejects.toThrow(/^Authentication rejected: bad client$/);
    await expect(dispatchUpload({ provider: 'toString' } as never, [1], 'a.png', 'image/png')).rejects.toThrow('Unknown image-host provider: toString');
  });
});

describe('uploading every local image of a document', () => {
  it('uploads each local target once, in order, skipping remote ones; a failure does not stop the rest', async () => {
    const calls = core({ '/p/docs/a.png': [1], '/abs/b.gif': [2] });
    const text = '![](./a.png) ![x](https://h/r.png) ![](/abs/b.gif "t") ![](missing.png) ![again](./a.png) ![](data:image/png;base64,AA)';
    const progress: string[] = [];
    const result = await uploadAllInDocument(text, '/p/docs', null, (i, n, ref) => progress.push(`${i}/${n} ${ref}`));
    expect(result).toEqual({
      successes: [
        { original: './a.png', url: 'https://cdn.example/a.png' },
        { original: '/abs/b.gif', url: 'https://cdn.example/b.gif' },
      ],
      failures: [{ original: 'missing.png', error: 'Failed to read /p/docs/missing.png: File not found: /p/docs/missing.png' }],
    });
    expect(progress).toEqual(['1/3 ./a.png', '2/3 /abs/b.gif', '3/3 missing.png']);
    const uploads = calls.filter((c) => c.cmd === 'upload_image_custom').map((c) => [c.args.filename, c.args.mime]);
    expect(uploads).toEqual([['a.png', 'image/png'], ['b.gif', 'image/gif']]);
  });

  it('fails before reading anything without an active host', async () => {
    const calls = core({}, { get_image_host_settings: settings(null) });
    await expect(uploadAllInDocument('![](a.png)', '/p')).rejects.toThrow('No image host is configured');
    expect(calls.map((c) => c.cmd)).toEqual(['get_image_host_settings']);
  });
});

describe('the upload-all command', () => {
  it('rewrites every link of an uploaded target, titles kept, in one change, and counts it once', async () => {
    core({ '/p/a.png': [1] });
    const view = editor('![one](a.png)\n![two](a.png "T")\n![](./a.png)\n');
    let edits = 0;
    const dispatch = view.dispatch.bind(view);
    vi.spyOn(view, 'dispatch').mockImplementation((...a: Parameters<EditorView['dispatch']>) => {
      if ((a[0] as { changes?: unknown }).changes) edits++;
      dispatch(...(a as [never]));
    });
    await runUploadAllCommand(view, '/p');
    expect(view.state.doc.toString()).toBe('![one](https://cdn.example/a.png)\n![two](https://cdn.example/a.png "T")\n![](https://cdn.example/a.png)\n');
    expect(edits).toBe(1);
    expect(toasts.at(-1)).toEqual({ kind: 'success', message: 'Uploaded 2 image(s).' });
    expect(toasts.filter((t) => t.kind === 'info').map((t) => t.message)).toEqual(['Uploading 1/2: a.png…', 'Uploading 2/2: ./a.png…']);
  });

  it('a local image linked twice is uploaded once; both links get its URL', async () => {
    const calls = core({ '/p/a.png': [1] });
    const view = editor('![](a.png) text ![](a.png)');
    await runUploadAllCommand(view, '/p');
    expect(calls.filter((c) => c.cmd === 'upload_image_custom')).toHaveLength(1);
    expect(view.state.doc.toString()).toBe('![](https://cdn.example/a.png) text ![](https://cdn.example/a.png)');
    expect(toasts.at(-1)).toEqual({ kind: 'success', message: 'Uploaded 1 image(s).' });
  });

  it.each([
    ['one good and one missing image', '![](good.png) ![](gone.png)', '/p', { kind: 'warn', message: '1/2 uploaded; 1 failed.' }, '![](https://cdn.example/good.png) ![](gone.png)'],
    ['only remote images', '![](https://h/a.png) ![](data:image/png;base64,AA)', '/p', { kind: 'info', message: 'No local images to upload.' }, null],
    ['no saved file', '![](good.png)', '', { kind: 'error', message: 'Open a saved file before running upload-all.' }, null],
  ])('%s', async (_what, text, base, last, after) => {
    const calls = core({ '/p/good.png': [1] });
    const view = editor(text);
    await runUploadAllCommand(view, base);
    expect(toasts.at(-1)).toEqual(last);
    expect(view.state.doc.toString()).toBe(after ?? text);
    if (!base) expect(calls).toEqual([]);
  });

  it('reports a missing host as an error and leaves the text', async () => {
    core({ '/p/a.png': [1] }, { get_image_host_settings: settings('gone') });
    const view = editor('![](a.png)');
    await runUploadAllCommand(view, '/p');
    expect(toasts).toEqual([{ kind: 'error', message: 'No image host is configured. Add one in Settings → Image Hosts.' }]);
    expect(view.state.doc.toString()).toBe('![](a.png)');
  });

  it('follows typing made during the uploads and leaves a link edited meanwhile alone', async () => {
    let release = () => {};
    const gate = new Promise<void>((r) => (release = r));
    core({ '/p/a.png': [1], '/p/b.png': [2] }, { upload_image_custom: ({ filename }) => ({ url: `https://cdn.example/${filename}` }) });
    const webkit = window.webkit!.messageHandlers!.quillory!;
    const post = webkit.postMessage.bind(webkit);
    webkit.postMessage = async (m: string) => {
      if (JSON.parse(m).cmd === 'upload_image_custom') await gate;
      return post(m);
    };
    const view = editor('![](a.png)\n![](b.png)\n');
    const run = runUploadAllCommand(view, '/p');
    await vi.waitFor(() => expect(toasts.length).toBeGreaterThan(0));
    // Typing before the first link moves both; an edit inside the second changes its target.
    view.dispatch({ changes: [{ from: 0, insert: 'Intro\n' }, { from: 15, to: 16, insert: 'B' }] });
    release();
    await run;
    expect(view.state.doc.toString()).toBe('Intro\n![](https://cdn.example/a.png)\n![](B.png)\n');
    expect(toasts.at(-1)).toEqual({ kind: 'warn', message: 'Uploaded 2 image(s). 1 link(s) changed while uploading and were left as they are.' });
  });
});

describe('the automatic upload', () => {
  it('ends with an error notice when the active id names no host', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const calls = core({}, { get_image_host_settings: settings('gone') });
    const view = editor('![pasted image](.quillory/images/p.png)');
    await autoUploadInsertedImage(view, 0, '![pasted image](.quillory/images/p.png)', '/p/.quillory/images/p.png', 'p.png', 'image/png', [1]);
    expect(toasts.at(-1)).toEqual({ kind: 'error', message: 'No image host is configured. Add one in Settings → Image Hosts.' });
    expect(calls.some((c) => c.cmd.startsWith('upload_image_'))).toBe(false);
    expect(view.state.doc.toString()).toBe('![pasted image](.quillory/images/p.png)');
  });

  it('a link text with no image link still uploads but changes nothing and says nothing more', async () => {
    const calls = core({});
    const text = '![a]b.png](.quillory/images/1-a_b.png)\n';
    const view = editor(text);
    await autoUploadInsertedImage(view, 0, text, '/p/x', '1-a_b.png', 'image/png', [1]);
    expect(calls.filter((c) => c.cmd === 'upload_image_custom')).toHaveLength(1);
    expect(view.state.doc.toString()).toBe(text);
    expect(toasts).toEqual([{ kind: 'info', message: 'Uploading 1-a_b.png…' }]);
  });

  it('follows text typed before the link meanwhile; a removed link is left alone with a notice', async () => {
    const gates: (() => void)[] = [];
    core({});
    const webkit = window.webkit!.messageHandlers!.quillory!;
    const post = webkit.postMessage.bind(webkit);
    webkit.postMessage = async (m: string) => {
      if (JSON.parse(m).cmd === 'upload_image_custom') await new Promise<void>((r) => gates.push(r));
      return post(m);
    };
    const link = '![pasted image](.quillory/images/p.png)';
    const view = editor(`x ${link}`);
    const first = autoUploadInsertedImage(view, 2, link, '', 'p.png', 'image/png', [1]);
    await vi.waitFor(() => expect(gates).toHaveLength(1));
    view.dispatch({ changes: { from: 0, insert: 'Typed ' } });
    gates[0]();
    await first;
    expect(view.state.doc.toString()).toBe('Typed x ![pasted image](https://cdn.example/p.png)');

    const second = editor(link);
    const upload = autoUploadInsertedImage(second, 0, link, '', 'q.png', 'image/png', [1]);
    await vi.waitFor(() => expect(gates).toHaveLength(2));
    second.dispatch({ changes: { from: 0, to: second.state.doc.length, insert: 'gone' } });
    gates[1]();
    await upload;
    expect(second.state.doc.toString()).toBe('gone');
    expect(toasts.at(-1)).toEqual({
      kind: 'warn',
      message: 'Uploaded to https://cdn.example/q.png, but the link changed while uploading and was left as it is.',
    });
  });
});
