import type { EditorView } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { droppedImageName, dropImages, imagePasteAndDrop, pastedImageName, pasteImage } from './imagePaste';
import { setEditorProjectDir } from './images';
import { fakeShell, mdState, mountView, type ShellAnswers } from './testing';

let views: EditorView[] = [];
function editor(text: string): EditorView {
  const view = mountView(mdState(text, [imagePasteAndDrop]));
  views.push(view);
  return view;
}

const png = (name: string, bytes = [137, 80, 78, 71]) => new File([new Uint8Array(bytes)], name, { type: 'image/png' });

/** A project whose `.quillory` folder has no images folder until one is made. */
function project(extra: ShellAnswers = {}) {
  let hasImages = false;
  const written: Record<string, string> = {};
  const calls = fakeShell({
    list_directory: () => (hasImages ? [{ name: 'images', path: '/p/.quillory/images', is_dir: true, size: 0, mtime: null, ctime: null }] : []),
    create_directory: ({ parentDir, name }) => {
      hasImages = true;
      return `${parentDir}/${name}`;
    },
    write_binary_file: ({ path, base64Data }) => {
      written[path as string] = base64Data as string;
      return null;
    },
    get_image_host_settings: () => ({ hosts: [], active_host_id: null, auto_on_paste: false }),
    ...extra,
  });
  return { calls, written };
}

beforeEach(() => setEditorProjectDir('/p'));
afterEach(() => {
  for (const v of views) v.destroy();
  views = [];
  setEditorProjectDir('');
  vi.restoreAllMocks();
});

describe('stored names', () => {
  it.each([
    ['a PNG', 'image/png', 'paste-1700000000000.png'],
    ['no subtype', 'image', 'paste-1700000000000.png'],
    ['a subtype with characters unsafe in a name', 'image/svg+xml', 'paste-1700000000000.svg_xml'],
    ['a subtype that tries to climb out', 'image/../../evil', 'paste-1700000000000..._.._evil'],
  ])('pasted: %s', (_what, mime, name) => expect(pastedImageName(1700000000000, mime)).toBe(name));

  it.each([
    ['a plain name', 'cat.png', '1700000000000-cat.png'],
    ['spaces and letters outside ASCII', 'my 猫 pic.jpg', '1700000000000-my___pic.jpg'],
    ['a path-like name', '../../etc/passwd', '1700000000000-.._.._etc_passwd'],
  ])('dropped: %s', (_what, file, name) => expect(droppedImageName(1700000000000, file)).toBe(name));
});

describe('pasting a picture', () => {
  it('stores it under .quillory/images and links it at the cursor; the folder is made once', async () => {
    const { calls, written } = project();
    const view = editor('a |b');
    let now = 1000;
    await pasteImage(view, png('x.png', [1, 2, 3]), '/p', () => now++);
    await pasteImage(view, png('x.png'), '/p', () => now++);
    expect(view.state.doc.toString()).toBe('a ![pasted image](.quillory/images/paste-1000.png)![pasted image](.quillory/images/paste-1001.png)b');
    expect(view.state.selection.main.head).toBe(view.state.doc.length - 1);
    expect(Object.keys(written)).toEqual(['/p/.quillory/images/paste-1000.png', '/p/.quillory/images/paste-1001.png']);
    expect(written['/p/.quillory/images/paste-1000.png']).toBe('AQID');
    expect(calls.filter((c) => c.cmd === 'create_directory')).toEqual([{ cmd: 'create_directory', args: { parentDir: '/p/.quillory', name: 'images' } }]);
  });

  it('two pastes at once still make one images folder', async () => {
    const { calls } = project();
    const view = editor('|');
    await Promise.all([pasteImage(view, png('a.png'), '/p', () => 1), pasteImage(view, png('b.png'), '/p', () => 2)]);
    expect(calls.filter((c) => c.cmd === 'create_directory')).toHaveLength(1);
  });

  it('embeds the picture as a data URL when it cannot be stored', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    project({
      write_binary_file: () => {
        throw 'Parent directory does not exist: /p/.quillory/images';
      },
    });
    const view = editor('|');
    await pasteImage(view, png('x.png', [1, 2, 3]), '/p', () => 5);
    expect(view.state.doc.toString()).toBe('![pasted image](data:image/png;base64,AQID)');
    expect(console.error).toHaveBeenCalledWith('[ImagePaste] Failed:', expect.anything());
  });

  it('the paste event takes the first image item that gives a file', async () => {
    const { written } = project();
    const view = editor('|');
    const paste = (items: { type: string; file: File | null }[]) => {
      const event = new Event('paste', { bubbles: true, cancelable: true }) as ClipboardEvent;
      Object.defineProperty(event, 'clipboardData', {
        value: { items: items.map((i) => ({ kind: 'file', type: i.type, getAsFile: () => i.file })), getData: () => '' },
      });
      view.contentDOM.dispatchEvent(event);
    };
    paste([{ type: 'text/plain', file: null }, { type: 'image/png', file: null }, { type: 'image/jpeg', file: png('y.jpg') }, { type: 'image/gif', file: png('z.gif') }]);
    await vi.waitFor(() => expect(view.state.doc.toString()).toMatch(/^!\[pasted image\]\(\.quillory\/images\/paste-\d+\.png\)$/));
    expect(Object.keys(written)).toHaveLength(1);
    expect(Object.keys(written)).toHaveLength(1);
  });
});

describe('dropping pictures', () => {
  it('inserts one line per stored picture in the order of the drop, leaving out one that fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { written } = project({
      write_binary_file: ({ path }) => {
        if (String(path).endsWith('bad.png')) throw 'disk full';
        return null;
      },
    });
    const view = editor('start\n|end');
    await dropImages(view, [png('one.png'), png('bad.png'), png('two three.png')], 6, '/p', () => 7);
    expect(view.state.doc.toString()).toBe(
      'start\n![one.png](.quillory/images/7-one.png)\n![two three.png](.quillory/images/7-two_three.png)\nend',
    );
    expect(view.state.selection.main.head).toBe(view.state.doc.toString().indexOf('end'));
    expect(written).toEqual({});
    expect(console.error).toHaveBeenCalledWith('[ImageDrop] Failed:', new Error('disk full'));
  });
});

describe('the automatic upload after a paste or drop', () => {
  const settings = (auto: boolean, active: string | null) => () => ({
    hosts: [{ id: 'h', name: 'H', provider: 'custom', post_url: 'https://up.example/u', bearer: null }],
    active_host_id: active,
    auto_on_paste: auto,
  });

  it.each([
    ['off', false, 'h'],
    ['on without an active host', true, null],
  ])('does nothing when %s', async (_what, auto, active) => {
    const toasts: unknown[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
    window.addEventListener('image-host-toast', onToast);
    const { calls } = project({ get_image_host_settings: settings(auto, active) });
    const view = editor('|');
    await pasteImage(view, png('x.png'), '/p', () => 1);
    expect(view.state.doc.toString()).toBe('![pasted image](.quillory/images/paste-1.png)');
    expect(calls.some((c) => c.cmd.startsWith('upload_image_'))).toBe(false);
    expect(toasts).toEqual([]);
    window.removeEventListener('image-host-toast', onToast);
  });

  it('is silent while the settings cannot be read', async () => {
    const toasts: unknown[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
    window.addEventListener('image-host-toast', onToast);
    project({
      get_image_host_settings: () => {
        throw 'Not implemented yet: get_image_host_settings';
      },
    });
    const view = editor('|');
    await pasteImage(view, png('x.png'), '/p', () => 1);
    expect(view.state.doc.toString()).toBe('![pasted image](.quillory/images/paste-1.png)');
    expect(toasts).toEqual([]);
    window.removeEventListener('image-host-toast', onToast);
  });

  it('a failed upload keeps the local link and reports the upload command\'s own text', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const toasts: unknown[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
    window.addEventListener('image-host-toast', onToast);
    project({
      get_image_host_settings: settings(true, 'h'),
      upload_image_custom: () => {
        throw 'Not implemented yet: upload_image_custom';
      },
    });
    const view = editor('|');
    await pasteImage(view, png('x.png'), '/p', () => 1);
    expect(view.state.doc.toString()).toBe('![pasted image](.quillory/images/paste-1.png)');
    expect(toasts).toEqual([
      { kind: 'info', message: 'Uploading paste-1.png…' },
      { kind: 'error', message: 'Not implemented yet: upload_image_custom' },
    ]);
    expect(console.warn).toHaveBeenCalledWith('[ImagePaste] auto-upload failed; keeping local link', expect.anything());
    window.removeEventListener('image-host-toast', onToast);
  });

  it('swaps each dropped link for its own URL, the second after the first changed length', async () => {
    const toasts: unknown[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
    window.addEventListener('image-host-toast', onToast);
    const { calls } = project({
      get_image_host_settings: settings(true, 'h'),
      upload_image_custom: ({ filename }) => ({ url: `https://cdn.example/long/path/${filename}` }),
    });
    const view = editor('x\n|');
    await dropImages(view, [png('a.png'), png('b.png')], 2, '/p', () => 9);
    expect(view.state.doc.toString()).toBe(
      'x\n![a.png](https://cdn.example/long/path/9-a.png)\n![b.png](https://cdn.example/long/path/9-b.png)\n',
    );
    const upload = calls.find((c) => c.cmd === 'upload_image_custom')!;
    expect(upload.args).toMatchObject({ filename: '9-a.png', mime: 'image/png', bytes: [137, 80, 78, 71] });
    expect(toasts).toEqual([
      { kind: 'info', message: 'Uploading 9-a.png…' },
      { kind: 'success', message: 'Uploaded to https://cdn.example/long/path/9-a.png' },
      { kind: 'info', message: 'Uploading 9-b.png…' },
      { kind: 'success', message: 'Uploaded to https://cdn.example/long/path/9-b.png' },
    ]);
    window.removeEventListener('image-host-toast', onToast);
  });

  it('a pasted link keeps its brackets around the URL; an edit over the link meanwhile stops the swap', async () => {
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    project({
      get_image_host_settings: settings(true, 'h'),
      upload_image_custom: () => ({ url: 'https://cdn.example/p.png' }),
    });
    const view = editor('|');
    await pasteImage(view, png('x.png'), '/p', () => 1);
    expect(view.state.doc.toString()).toBe('![pasted image](https://cdn.example/p.png)');

    const second = editor('|');
    const slow = fakeShell({
      list_directory: () => [{ name: 'images', path: '/p/.quillory/images', is_dir: true, size: 0, mtime: null, ctime: null }],
      write_binary_file: () => null,
      get_image_host_settings: settings(true, 'h'),
    });
    void slow;
    const webkit = window.webkit!.messageHandlers!.quillory!;
    const post = webkit.postMessage.bind(webkit);
    webkit.postMessage = async (m: string) => {
      if (JSON.parse(m).cmd === 'upload_image_custom') {
        await gate;
        return JSON.stringify({ ok: { url: 'https://cdn.example/q.png' } });
      }
      return post(m);
    };
    const done = pasteImage(second, png('x.png'), '/p', () => 2);
    await vi.waitFor(() => expect(second.state.doc.length).toBeGreaterThan(0));
    second.dispatch({ changes: { from: 0, to: second.state.doc.length, insert: 'rewritten' } });
    release();
    await done;
    expect(second.state.doc.toString()).toBe('rewritten');
  });
});
