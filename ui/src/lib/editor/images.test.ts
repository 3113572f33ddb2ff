import { EditorSelection } from '@codemirror/state';
import { runScopeHandlers, type EditorView } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blockStepKeys } from './blockKeys';
import { composition } from './composition';
import { ImageCache } from './imageCache';
import { imageCache } from './imageCache';
import { closeImageMenu, uploadPath } from './imageMenu';
import { imageDecorations, imageFields, imageRevealLine, setEditorProjectDir, setImageReader, setRenderImages, type DataUriReader } from './images';
import { fakeShell, mdState, mountView } from './testing';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

let views: EditorView[] = [];
let restoreReader: DataUriReader | null = null;

function editor(text: string): EditorView {
  const view = mountView(mdState(text, [composition, ...imageFields]));
  views.push(view);
  return view;
}

function reader(impl: DataUriReader) {
  const fn = vi.fn(impl);
  restoreReader ??= setImageReader(fn);
  setImageReader(fn);
  return fn;
}

const widgets = (view: EditorView) => [...view.dom.querySelectorAll<HTMLElement>('.cm-quillory-image-widget')];
const lineTexts = (view: EditorView) => [...view.contentDOM.querySelectorAll('.cm-line')].map((l) => l.textContent);
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  setEditorProjectDir('/p');
  setRenderImages(true);
  reader(async () => PNG);
});

afterEach(() => {
  closeImageMenu();
  for (const v of views) v.destroy();
  views = [];
  if (restoreReader) setImageReader(restoreReader);
  restoreReader = null;
  setEditorProjectDir('');
  setRenderImages(true);
  document.body.replaceChildren();
});

describe('drawing and revealing pictures', () => {
  it('draws every picture of a fresh document, the cursor on its line included, with text beside it hidden', () => {
    const view = editor('|intro ![a cat](cat.png) more\n\n![](dog.png)\n\nend');
    expect(view.state.field(imageRevealLine)).toBeNull();
    expect(widgets(view)).toHaveLength(2);
    expect(lineTexts(view).join('\n')).not.toContain('intro');
    expect(widgets(view)[0].querySelector('img')!.alt).toBe('a cat');
    expect(widgets(view)[0].querySelector('.cm-quillory-image-alt')!.textContent).toBe('a cat');
    expect(widgets(view)[1].querySelector('.cm-quillory-image-alt')).toBeNull();
  });

  it('the keyboard reveals a picture line, a mouse click never does', () => {
    const view = editor('|top\n![a](a.png)\nbottom');
    expect(widgets(view)).toHaveLength(1);
    // A click on the picture's line keeps the picture.
    view.dispatch({ selection: EditorSelection.cursor(view.state.doc.line(2).from), userEvent: 'select.pointer' });
    expect(widgets(view)).toHaveLength(1);
    // A cursor move by key (jsdom has no layout for the arrow commands; they dispatch the same
    // "select" event) lands on it and shows the source.
    const byKey = (line: number) => view.dispatch({ selection: EditorSelection.cursor(view.state.doc.line(line).from), userEvent: 'select' });
    byKey(2);
    expect(view.state.field(imageRevealLine)).toBe(2);
    expect(widgets(view)).toHaveLength(0);
    expect(lineTexts(view)).toContain('![a](a.png)');
    // A click elsewhere leaves the revealed line as it was; the keyboard moves on.
    view.dispatch({ selection: EditorSelection.cursor(view.state.doc.length), userEvent: 'select.pointer' });
    expect(widgets(view)).toHaveLength(0);
    byKey(3);
    expect(view.state.field(imageRevealLine)).toBeNull();
    expect(widgets(view)).toHaveLength(1);
  });

  it('typing on a picture line reveals it', () => {
    const view = editor('![a](a.png)\n|');
    view.dispatch({ selection: EditorSelection.cursor(0), userEvent: 'select.pointer' });
    view.dispatch({ changes: { from: 0, insert: 'x' }, userEvent: 'input.type' });
    expect(widgets(view)).toHaveLength(0);
  });

  it.each([
    ['an empty target stays source', '![alt]()\n|', 0],
    ['a picture in a table cell stays with the table', '|| a |\n| - |\n| ![x](y.png) |\n', 0],
    ['one picture per line', '![a](a.png) ![b](b.png)\n|', 1],
  ])('%s', (_what, text, count) => {
    expect(widgets(editor(text))).toHaveLength(count);
  });

  it('draws nothing while pictures are switched off', () => {
    setRenderImages(false);
    expect(widgets(editor('![a](a.png)\n|'))).toHaveLength(0);
  });
});

describe('loading pictures', () => {
  it.each([
    ['relative, against the project folder', '/p', 'img/a.png', '/p/img/a.png'],
    ['"./" stays in the path', '/p', './a.png', '/p/./a.png'],
    ['"/" is still put behind the project folder', '/p', '/abs/a.png', '/p//abs/a.png'],
    ['as written without a project', '', 'img/a.png', 'img/a.png'],
  ])('reads a local target %s', async (_what, dir, target, path) => {
    setEditorProjectDir(dir);
    const read = reader(async () => PNG);
    const view = editor(`![x](${target})\n|`);
    await vi.waitFor(() => expect(widgets(view)[0].querySelector('img')!.getAttribute('src')).toBe(PNG));
    expect(read).toHaveBeenCalledWith(path);
  });

  it('a web picture or data URI is loaded by the picture itself', () => {
    const read = reader(async () => PNG);
    const view = editor(`![w](https://example.org/a.png)\n\n![d](${PNG})\n|`);
    const srcs = widgets(view).map((w) => w.querySelector('img')!.getAttribute('src'));
    expect(srcs).toEqual(['https://example.org/a.png', PNG]);
    expect(read).not.toHaveBeenCalled();
  });

  it('a picture that cannot be read says so with its target as written', async () => {
    reader(async (path) => {
      throw `File not found: ${path}`;
    });
    const view = editor('![x](./gone.png)\n|');
    await vi.waitFor(() => expect(view.dom.querySelector('.cm-quillory-image-error')?.textContent).toBe('Image not found: ./gone.png'));
    expect(view.state.doc.toString()).toBe('![x](./gone.png)\n');
  });

  it('a web picture that fails to load shows the same error', () => {
    const view = editor('![w](https://example.org/none.png)\n|');
    widgets(view)[0].querySelector('img')!.dispatchEvent(new Event('error'));
    expect(view.dom.querySelector('.cm-quillory-image-error')?.textContent).toBe('Image not found: https://example.org/none.png');
  });

  it('reads the core through read_image_data_uri by default', async () => {
    if (restoreReader) setImageReader(restoreReader);
    restoreReader = null;
    const calls = fakeShell({ read_image_data_uri: ({ path }) => (path === '/p/fresh-one.png' ? PNG : undefined) });
    const view = editor('![x](fresh-one.png)\n|');
    await vi.waitFor(() => expect(widgets(view)[0].querySelector('img')!.getAttribute('src')).toBe(PNG));
    expect(calls).toEqual([{ cmd: 'read_image_data_uri', args: { path: '/p/fresh-one.png' } }]);
  });
});

describe('the picture cache', () => {
  it('keeps 64 pictures and drops the one stored first', () => {
    const cache = new ImageCache(64, 30_000, () => 0);
    for (let i = 1; i <= 64; i++) cache.set(`/p/${i}.png`, `u${i}`);
    expect(cache.get('/p/1.png')).toBe('u1');
    cache.set('/p/65.png', 'u65');
    expect(cache.size).toBe(64);
    expect(cache.get('/p/1.png')).toBeUndefined();
    expect(cache.get('/p/2.png')).toBe('u2');
    expect(cache.get('/p/65.png')).toBe('u65');
  });

  it('forgets a picture older than 30 seconds when it is looked up', () => {
    let now = 1_000;
    const cache = new ImageCache(64, 30_000, () => now);
    cache.set('/p/a.png', 'ua');
    now += 30_000;
    expect(cache.get('/p/a.png')).toBe('ua');
    now += 1_000;
    expect(cache.get('/p/a.png')).toBeUndefined();
    expect(cache.size).toBe(0);
  });

  it('a redrawn picture within the half minute is not read again; after it, it is', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const read = reader(async () => PNG);
      const target = `cached-${Date.now()}.png`;
      const first = editor(`![x](${target})\n|`);
      await vi.waitFor(() => expect(widgets(first)[0].querySelector('img')!.getAttribute('src')).toBe(PNG));
      const second = editor(`![x](${target})\n|`);
      await vi.waitFor(() => expect(widgets(second)[0].querySelector('img')!.getAttribute('src')).toBe(PNG));
      expect(read).toHaveBeenCalledTimes(1);
      vi.setSystemTime(Date.now() + 31_000);
      const third = editor(`![x](${target})\n|`);
      await vi.waitFor(() => expect(widgets(third)[0].querySelector('img')!.getAttribute('src')).toBe(PNG));
      expect(read).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('the window has one cache of 64 entries', () => {
    for (let i = 0; i < 70; i++) imageCache.set(`/bulk/${i}`, 'u');
    expect(imageCache.size).toBe(64);
  });
});

describe('the picture menu', () => {
  function openMenu(view: EditorView, index = 0): HTMLElement {
    widgets(view)[index].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
    return document.querySelector<HTMLElement>('.cm-image-context-menu')!;
  }
  const labels = (menu: HTMLElement) =>
    [...menu.children].map((c) => (c.classList.contains('cm-image-context-menu-separator') ? '---' : c.textContent));
  const choose = (menu: HTMLElement, label: string) =>
    [...menu.querySelectorAll('.cm-image-context-menu-item')]
      .find((el) => el.textContent === label)!
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));

  it.each([
    ['a local picture in a project', '/p', 'a.png', ['Copy Image Path', 'Show in File Manager', 'Upload to host', '---', 'Edit Caption', 'Delete Image']],
    ['a local picture without a project', '', 'a.png', ['Copy Image Path', '---', 'Edit Caption', 'Delete Image']],
    ['a web picture', '/p', 'https://e.org/a.png', ['Copy Image Path', 'Open in Browser', '---', 'Edit Caption', 'Delete Image']],
    ['a data URI', '/p', PNG, ['Copy Image Path', '---', 'Edit Caption', 'Delete Image']],
  ])('items for %s', (_what, dir, target, expected) => {
    setEditorProjectDir(dir);
    const menu = openMenu(editor(`![x](${target})\n|`));
    expect(labels(menu)).toEqual(expected);
    expect(menu.querySelector('.cm-image-context-menu-item-danger')!.textContent).toBe('Delete Image');
  });

  it('a right click opens one menu; Escape closes it from the next turn on', async () => {
    const view = editor('![a](a.png)\n\n![b](b.png)\n|');
    openMenu(view, 0);
    openMenu(view, 1);
    expect(document.querySelectorAll('.cm-image-context-menu')).toHaveLength(1);
    await settle();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(document.querySelector('.cm-image-context-menu')).toBeNull();
  });

  it('Edit Caption selects the alternative text and reveals the source', () => {
    const view = editor('top\n![a cat](cat.png)\n|');
    choose(openMenu(view), 'Edit Caption');
    const { from, to } = view.state.selection.main;
    expect(view.state.sliceDoc(from, to)).toBe('a cat');
    expect(widgets(view)).toHaveLength(0);
    expect(document.querySelector('.cm-image-context-menu')).toBeNull();
  });

  it.each([
    ['a middle line with its break', 'a\n![x](x.png)\nb|', 'a\nb'],
    ['the last line with the break before it', 'a\n![x](x.png)|', 'a'],
  ])('Delete Image removes %s', (_what, text, after) => {
    const view = editor(text);
    choose(openMenu(view), 'Delete Image');
    expect(view.state.doc.toString()).toBe(after);
  });

  it.each([
    ['a relative target', '/p', 'img/a.png', '/p/img/a.png'],
    ['a "./" target loses it', '/p', './a.png', '/p/a.png'],
    ['an absolute target as it is', '/p', '/abs/a.png', '/abs/a.png'],
  ])('uploads %s', (_what, dir, target, path) => expect(uploadPath(dir, target)).toBe(path));

  it('Upload to host swaps the link for the hosted URL and reports it', async () => {
    const toasts: unknown[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
    window.addEventListener('image-host-toast', onToast);
    const calls = fakeShell({
      get_image_host_settings: () => ({
        hosts: [{ id: 'h1', name: 'Mine', provider: 'custom', post_url: 'https://up.example/u', bearer: null }],
        active_host_id: 'h1',
        auto_on_paste: false,
      }),
      read_image_bytes: () => [1, 2, 3],
      upload_image_custom: () => ({ url: 'https://cdn.example/a.png' }),
    });
    try {
      const view = editor('intro\n![a](./img/a.png "t")\n|');
      choose(openMenu(view), 'Upload to host');
      // The upload code is loaded on first use, which takes a while on a busy machine.
      await vi.waitFor(() => expect(view.state.doc.toString()).toBe('intro\n![a](https://cdn.example/a.png "t")\n'), { timeout: 20000 });
      expect(calls.map((c) => c.cmd)).toEqual(['get_image_host_settings', 'read_image_bytes', 'upload_image_custom']);
      expect(calls[1].args).toEqual({ path: '/p/img/a.png' });
      expect(calls[2].args).toMatchObject({ bytes: [1, 2, 3], filename: 'a.png', mime: 'image/png', config: { provider: 'custom', post_url: 'https://up.example/u' } });
      expect(calls[2].args.config).not.toHaveProperty('id');
      expect(toasts).toEqual([{ kind: 'success', message: 'Uploaded to https://cdn.example/a.png' }]);
    } finally {
      window.removeEventListener('image-host-toast', onToast);
    }
  });

  it('an upload that fails leaves the link and reports the failing step in its own words', async () => {
    const toasts: unknown[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent).detail);
    window.addEventListener('image-host-toast', onToast);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeShell({
      get_image_host_settings: () => {
        throw 'Not implemented yet: get_image_host_settings';
      },
    });
    try {
      const view = editor('![a](a.png)\n|');
      choose(openMenu(view), 'Upload to host');
      await vi.waitFor(() => expect(toasts).toHaveLength(1), { timeout: 20000 });
      expect(toasts[0]).toEqual({ kind: 'error', message: 'Failed to read image-host settings: Not implemented yet: get_image_host_settings' });
      expect(view.state.doc.toString()).toBe('![a](a.png)\n');
      expect(console.error).toHaveBeenCalledWith('image upload failed', expect.anything());
    } finally {
      window.removeEventListener('image-host-toast', onToast);
      vi.restoreAllMocks();
    }
  });
});

describe('arrow keys onto drawn blocks', () => {
  it.each([
    ['down onto a picture line', 'a|\n![p](p.png)\nb', 'ArrowDown', 2],
    ['up onto a picture line', 'a\n![p](p.png)\nb|', 'ArrowUp', 2],
    ['down onto a plain line keeps the usual motion', 'a|\nb\n![p](p.png)', 'ArrowDown', null],
    ['a selection keeps the usual motion', 'a|\n![p](p.png)', 'ArrowDown', null],
  ])('%s', (what, text, key, line) => {
    const view = mountView(mdState(text, [composition, ...imageFields, blockStepKeys([imageDecorations])]));
    views.push(view);
    if (what.startsWith('a selection')) view.dispatch({ selection: EditorSelection.range(0, 1) });
    const handled = runScopeHandlers(view, new KeyboardEvent('keydown', { key }), 'editor');
    if (line === null) {
      expect(handled).toBe(false);
      return;
    }
    expect(handled).toBe(true);
    expect(view.state.doc.lineAt(view.state.selection.main.head).number).toBe(line);
    expect(view.state.field(imageRevealLine)).toBe(line);
    expect(widgets(view)).toHaveLength(0);
  });
});
