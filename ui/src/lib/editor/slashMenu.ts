// The slash menu: a "/" (or the full-width "／" of Chinese input methods) typed at the start
// of a blank line opens a floating list of Markdown blocks; typing filters it, the arrows
// move through it, Enter or Tab puts the chosen block in place of the slash and the query.
// The menu's open state lives in the editor state; its box is drawn by a view plugin into
// the page's body, so that no scroller clips it.
import { Prec, StateEffect, StateField, type EditorState, type Extension } from '@codemirror/state';
import { EditorView, keymap, ViewPlugin, type PluginValue, type ViewUpdate } from '@codemirror/view';
import { rootZoom } from '../shell';
import { filterSlashItems, slashInsertion, slashTexts, type SlashItem } from './slashItems';
import './slashMenu.css';

export interface SlashMenuState {
  /** Document position of the slash. */
  pos: number;
  /** Start of the slash's line. */
  lineStart: number;
  active: true;
}

export const setSlashMenu = StateEffect.define<{ pos: number; lineStart: number } | null>();

const SLASHES = new Set(['/', '／']);
const blank = (text: string) => text.trim() === '';

export const slashMenuState = StateField.define<SlashMenuState | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setSlashMenu)) return e.value ? { ...e.value, active: true } : null;
    if (!value) return null;
    const doc = tr.state.doc;
    let { pos, lineStart } = value;
    if (tr.docChanged) {
      // Text inserted right at the slash lands after the kept position, so it no longer
      // holds the slash and the menu closes.
      pos = tr.changes.mapPos(pos, -1);
      const line = doc.lineAt(pos);
      if (!blank(doc.sliceString(line.from, pos)) || !SLASHES.has(doc.sliceString(pos, pos + 1))) return null;
      lineStart = line.from;
    }
    if (tr.docChanged || tr.selection) {
      // The caret left the slash's line or went before the slash.
      const head = tr.state.selection.main.head;
      if (head < pos || head > doc.lineAt(pos).to) return null;
    }
    return pos === value.pos && lineStart === value.lineStart ? value : { pos, lineStart, active: true };
  },
});

export function slashMenuOf(state: EditorState): SlashMenuState | null {
  return state.field(slashMenuState, false) ?? null;
}

/** The slash just before the main head when only blanks precede it on its line. */
function slashBeforeHead(state: EditorState): number | null {
  const head = state.selection.main.head;
  if (head === 0) return null;
  const line = state.doc.lineAt(head);
  if (head === line.from || !SLASHES.has(state.sliceDoc(head - 1, head))) return null;
  return blank(state.sliceDoc(line.from, head - 1)) ? head - 1 : null;
}

// ---- placement

const GAP = 6;
const MARGIN = 8;
const DEFAULT_HEIGHT = 320;
const DEFAULT_WIDTH = 280;
const MAX_RETRIES = 5;

export interface Box {
  top: number;
  bottom: number;
  left: number;
}

/** Where the menu goes for a slash at `at`: below it when it fits, else above, else on the roomier side. */
export function placeSlashMenu(
  at: Box,
  menu: { width: number; height: number },
  viewport: { width: number; height: number },
): { top: number; left: number } {
  const h = menu.height || DEFAULT_HEIGHT;
  const w = menu.width || DEFAULT_WIDTH;
  const below = viewport.height - at.bottom - MARGIN;
  const above = at.top - MARGIN;
  let top: number;
  if (below >= h + GAP) top = at.bottom + GAP;
  else if (above >= h + GAP) top = at.top - h - GAP;
  else if (above > below) top = Math.max(MARGIN, at.top - h - GAP);
  else top = at.bottom + GAP;
  top = Math.max(MARGIN, Math.min(top, viewport.height - h - MARGIN));
  let left = at.left;
  if (left + w > viewport.width - MARGIN) left = viewport.width - MARGIN - w;
  left = Math.max(MARGIN, left);
  return { top, left };
}

// ---- the menu box

export class SlashMenuView implements PluginValue {
  dom: HTMLElement | null = null;
  items: SlashItem[] = [];
  selected = 0;
  #query: string | null = null;
  #pos = -1;
  #retries = 0;
  #frame = 0;
  #destroyed = false;

  constructor(readonly view: EditorView) {}

  update(u: ViewUpdate): void {
    // A slash that came another way (an input method's composition, a paste) opens the
    // menu too; the state cannot change during an update, so the opening waits a moment.
    if (u.docChanged && !slashMenuOf(u.startState) && !slashMenuOf(u.state) && slashBeforeHead(u.state) !== null) {
      queueMicrotask(() => this.#openAfterChange());
    }
    this.#sync();
  }

  destroy(): void {
    this.#destroyed = true;
    this.#remove();
  }

  #openAfterChange(): void {
    if (this.#destroyed) return;
    const state = this.view.state;
    const at = slashMenuOf(state) ? null : slashBeforeHead(state);
    if (at === null) return;
    this.view.dispatch({ effects: setSlashMenu.of({ pos: at, lineStart: state.doc.lineAt(at).from }) });
  }

  #sync(): void {
    const menu = slashMenuOf(this.view.state);
    if (!menu) {
      this.#remove();
      return;
    }
    const created = !this.dom;
    if (created) this.#create();
    const head = this.view.state.selection.main.head;
    const query = this.view.state.sliceDoc(menu.pos + 1, Math.max(menu.pos + 1, head));
    if (created || query !== this.#query || menu.pos !== this.#pos) {
      this.#query = query;
      this.#pos = menu.pos;
      this.items = filterSlashItems(query);
      this.selected = 0;
      this.#render();
      this.#retries = 0;
      this.#place();
    }
  }

  #create(): void {
    const dom = document.createElement('div');
    dom.className = 'cm-slash-menu';
    dom.setAttribute('role', 'listbox');
    dom.style.visibility = 'hidden';
    document.body.append(dom);
    this.dom = dom;
  }

  #remove(): void {
    cancelAnimationFrame(this.#frame);
    this.dom?.remove();
    this.dom = null;
    this.#query = null;
    this.#pos = -1;
    this.items = [];
  }

  #render(): void {
    const dom = this.dom;
    if (!dom) return;
    dom.replaceChildren();
    if (this.items.length === 0) {
      const empty = document.createElement('div');
      empty.className = 'cm-slash-menu-empty';
      empty.textContent = 'No results';
      dom.append(empty);
      return;
    }
    this.items.forEach((item, i) => {
      const { label, description } = slashTexts(item);
      const row = document.createElement('div');
      row.className = 'cm-slash-menu-item';
      row.setAttribute('role', 'option');
      const icon = document.createElement('div');
      icon.className = 'cm-slash-menu-icon';
      icon.innerHTML = item.icon;
      const text = document.createElement('div');
      text.className = 'cm-slash-menu-text';
      const labelEl = document.createElement('div');
      labelEl.className = 'cm-slash-menu-label';
      labelEl.textContent = label;
      const descEl = document.createElement('div');
      descEl.className = 'cm-slash-menu-desc';
      descEl.textContent = description;
      text.append(labelEl, descEl);
      row.append(icon, text);
      // The editor keeps the focus.
      row.addEventListener('mousedown', (e) => {
        e.preventDefault();
        this.insert(item);
      });
      row.addEventListener('mousemove', () => {
        if (this.selected !== i) this.select(i);
      });
      dom.append(row);
    });
    this.#showSelection();
  }

  #showSelection(): void {
    const rows = this.dom ? [...this.dom.querySelectorAll<HTMLElement>('.cm-slash-menu-item')] : [];
    rows.forEach((row, i) => {
      row.classList.toggle('cm-slash-menu-item-selected', i === this.selected);
      row.setAttribute('aria-selected', String(i === this.selected));
    });
    rows[this.selected]?.scrollIntoView?.({ block: 'nearest' });
  }

  #place(): void {
    const menu = slashMenuOf(this.view.state);
    const dom = this.dom;
    if (!menu || !dom) return;
    const pos = menu.pos;
    this.view.requestMeasure({
      key: this,
      read: (view) => ({
        at: view.coordsAtPos(pos) ?? (pos > 0 ? view.coordsAtPos(pos - 1) : null),
        width: dom.offsetWidth,
        height: dom.offsetHeight,
      }),
      write: ({ at, width, height }) => {
        if (this.dom !== dom) return;
        if (!at) {
          if (this.#retries++ < MAX_RETRIES) this.#frame = requestAnimationFrame(() => this.#place());
          return;
        }
        // The interface zoom scales the page; the box is placed in its unscaled pixels.
        const z = rootZoom();
        const { top, left } = placeSlashMenu(
          { top: at.top / z, bottom: at.bottom / z, left: at.left / z },
          { width, height },
          { width: window.innerWidth / z, height: window.innerHeight / z },
        );
        dom.style.top = `${top}px`;
        dom.style.left = `${left}px`;
        dom.style.visibility = 'visible';
      },
    });
  }

  /** Moves the selection by `delta`, wrapping at both ends. */
  move(delta: number): void {
    const n = this.items.length;
    if (n === 0) return;
    this.select((this.selected + delta + n) % n);
  }

  select(index: number): void {
    this.selected = index;
    this.#showSelection();
  }

  /** Replaces the slash and the query with the item's text and closes the menu. */
  insert(item: SlashItem): void {
    const menu = slashMenuOf(this.view.state);
    if (!menu) return;
    const head = this.view.state.selection.main.head;
    const { text, caret } = slashInsertion(item);
    this.view.dispatch({
      changes: { from: menu.pos, to: Math.max(head, menu.pos + 1), insert: text },
      selection: { anchor: menu.pos + caret },
      effects: setSlashMenu.of(null),
      scrollIntoView: true,
      userEvent: 'input',
    });
    this.#remove();
  }
}

export const slashMenuPlugin = ViewPlugin.fromClass(SlashMenuView);

/** The plugin of a view whose menu is open and shown. */
function shownMenu(view: EditorView): SlashMenuView | null {
  if (!slashMenuOf(view.state)) return null;
  const plugin = view.plugin(slashMenuPlugin);
  return plugin?.dom ? plugin : null;
}

const slashInput = EditorView.inputHandler.of((view, from, to, text) => {
  if (!SLASHES.has(text)) return false;
  const line = view.state.doc.lineAt(from);
  if (!blank(view.state.sliceDoc(line.from, from))) return false;
  view.dispatch({
    changes: { from, to, insert: '/' },
    selection: { anchor: from + 1 },
    effects: setSlashMenu.of({ pos: from, lineStart: line.from }),
    scrollIntoView: true,
    userEvent: 'input.type',
  });
  return true;
});

const close = (view: EditorView) => view.dispatch({ effects: setSlashMenu.of(null) });

const slashKeys = keymap.of([
  { key: 'ArrowDown', run: (view) => (shownMenu(view)?.move(1), shownMenu(view) !== null) },
  { key: 'ArrowUp', run: (view) => (shownMenu(view)?.move(-1), shownMenu(view) !== null) },
  ...['Enter', 'Tab'].map((key) => ({
    key,
    // With nothing to choose the key does what it does without the menu.
    run: (view: EditorView) => {
      const menu = shownMenu(view);
      const item = menu?.items[menu.selected];
      if (!menu || !item) return false;
      menu.insert(item);
      return true;
    },
  })),
  {
    key: 'Escape',
    run: (view) => {
      if (!shownMenu(view)) return false;
      close(view);
      return true;
    },
  },
  {
    key: 'Backspace',
    // Closes the menu and lets the usual deletion take the slash.
    run: (view) => {
      const menu = slashMenuOf(view.state);
      if (shownMenu(view) && menu && view.state.selection.main.head <= menu.pos + 1) close(view);
      return false;
    },
  },
]);

/** The slash-menu group as the full editor carries it. */
export function slashMenu(): Extension {
  return [slashMenuState, slashMenuPlugin, slashInput, Prec.highest(slashKeys)];
}
