// Markdown pictures drawn in place of their lines. A picture's source comes back when the
// keyboard (or typing) brings the cursor onto its line; a mouse click never does, so a click
// on a picture leaves it a picture. Local targets are read through the core and cached.
import { StateField, type EditorState, type Range } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, type DecorationSet } from '@codemirror/view';
import { commands } from '../bindings';
import { scanBlocks, treeChanged } from './blockScan';
import { isComposing } from './composition';
import { imageCache } from './imageCache';
import { openImageMenu } from './imageMenu';

// ---- module-wide settings

let projectDir = '';
let renderImages = true;

/** The folder relative targets are read against and pasted pictures are stored in; empty for none. */
export function setEditorProjectDir(path: string | null | undefined): void {
  projectDir = path ?? '';
}

export function editorProjectDir(): string {
  return projectDir;
}

export function setRenderImages(on: boolean): void {
  renderImages = on;
}

export function imagesRendered(): boolean {
  return renderImages;
}

/** Targets the picture element loads by itself; anything else is a file. */
export function isRemoteTarget(target: string): boolean {
  return target.startsWith('http://') || target.startsWith('https://') || target.startsWith('data:');
}

export function localImagePath(dir: string, target: string): string {
  return dir ? `${dir}/${target}` : target;
}

export type DataUriReader = (path: string) => Promise<string>;

let readDataUri: DataUriReader = async (path) => {
  const answer = await commands.readImageDataUri(path);
  if (answer.status === 'error') throw new Error(String(answer.error));
  return answer.data;
};

/** For tests: how local pictures are read. */
export function setImageReader(reader: DataUriReader): DataUriReader {
  const before = readDataUri;
  readDataUri = reader;
  return before;
}

async function loadLocal(path: string): Promise<string> {
  const cached = imageCache.get(path);
  if (cached !== undefined) return cached;
  const uri = await readDataUri(path);
  imageCache.set(path, uri);
  return uri;
}

// ---- the widget

export class ImageWidget extends WidgetType {
  constructor(
    readonly src: string,
    readonly alt: string,
    readonly dir: string,
  ) {
    super();
  }

  eq(other: ImageWidget): boolean {
    return other.src === this.src && other.alt === this.alt && other.dir === this.dir;
  }

  get estimatedHeight(): number {
    return 200;
  }

  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement('div');
    wrap.className = 'cm-quillory-image-widget';
    const img = document.createElement('img');
    img.alt = this.alt;
    wrap.append(img);
    if (this.alt) {
      const caption = document.createElement('div');
      caption.className = 'cm-quillory-image-alt';
      caption.textContent = this.alt;
      wrap.append(caption);
    }
    let failed = false;
    const fail = () => {
      if (failed) return;
      failed = true;
      const error = document.createElement('div');
      error.className = 'cm-quillory-image-error';
      error.textContent = `Image not found: ${this.src}`;
      wrap.replaceChildren(error);
      view.requestMeasure();
    };
    img.addEventListener('load', () => view.requestMeasure());
    img.addEventListener('error', fail);
    if (isRemoteTarget(this.src)) img.src = this.src;
    else
      loadLocal(localImagePath(this.dir, this.src)).then((uri) => {
        if (!failed) img.src = uri;
      }, fail);
    wrap.addEventListener('contextmenu', (e) => openImageMenu(e, view, wrap, this.src, this.dir));
    return wrap;
  }

  // The widget's own menu takes right clicks; everything else reaches the editor.
  ignoreEvent(event: Event): boolean {
    return event.type === 'contextmenu' || (event instanceof MouseEvent && event.button === 2);
  }
}

// ---- the two fields

function imageLineOf(state: EditorState): number | null {
  const line = state.doc.lineAt(state.selection.main.head);
  for (const img of scanBlocks(state).images) {
    if (img.to < line.from) continue;
    if (img.from > line.to) break;
    return line.number;
  }
  return null;
}

/**
 * The line whose pictures show as source: the main head's line when it holds a picture.
 * Only the keyboard and typing move it. The parser finishing its work in the background
 * does not: a freshly opened document would otherwise reveal the picture under its first
 * cursor as soon as the parse reached it.
 */
export const imageRevealLine = StateField.define<number | null>({
  create: () => null,
  update(value, tr) {
    if (!tr.docChanged && !tr.selection) return value;
    if (tr.isUserEvent('select.pointer')) return value;
    return imageLineOf(tr.state);
  },
});

export function buildImageDecorations(state: EditorState): DecorationSet {
  if (!renderImages) return Decoration.none;
  const reveal = state.field(imageRevealLine, false) ?? null;
  const out: Range<Decoration>[] = [];
  let lastLine = -1;
  for (const img of scanBlocks(state).images) {
    if (!img.target) continue;
    const line = state.doc.lineAt(img.from);
    // One picture per line: the first image of the line takes it.
    if (line.number === reveal || line.number === lastLine) continue;
    lastLine = line.number;
    out.push(Decoration.replace({ widget: new ImageWidget(img.target, img.alt, projectDir), block: true }).range(line.from, line.to));
  }
  return Decoration.set(out);
}

export const imageDecorations = StateField.define<DecorationSet>({
  create: buildImageDecorations,
  update(deco, tr) {
    if (isComposing(tr.state)) return deco.map(tr.changes);
    const revealMoved = tr.startState.field(imageRevealLine, false) !== tr.state.field(imageRevealLine, false);
    if (tr.docChanged || revealMoved || treeChanged(tr.startState, tr.state)) return buildImageDecorations(tr.state);
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

/** The reveal-line field before the decorations that read it. */
export const imageFields = [imageRevealLine, imageDecorations];
