// Assembles the editor: one builder turns a few mode options into the ordered extension
// list of the read-only, large-file or full editor.
import { closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { markdown, markdownKeymap } from '@codemirror/lang-markdown';
import { bracketMatching, indentOnInput, indentUnit, syntaxHighlighting } from '@codemirror/language';
import { closeSearchPanel, highlightSelectionMatches, openSearchPanel, searchKeymap, searchPanelOpen } from '@codemirror/search';
import { Compartment, EditorState, type Extension } from '@codemirror/state';
import {
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  keymap,
  lineNumbers,
  placeholder,
  rectangularSelection,
  scrollPastEnd,
  type Command,
  type KeyBinding,
} from '@codemirror/view';
import { GFM } from '@lezer/markdown';
import { codeLanguageFor } from './codeLanguages';
import { blockStepKeys } from './blockKeys';
import { composition } from './composition';
import { diagramField } from './diagrams';
import { imageDecorations, imageFields, imagesRendered } from './images';
import { imagePasteAndDrop } from './imagePaste';
import { linkClick } from './linkClick';
import { livePreview } from './livePreview';
import { displayMathField, mathGroup } from './math';
import { scrollJumpGuard } from './scrollGuard';
import { selectedLineHighlight } from './selectedLine';
import { slashMenu } from './slashMenu';
import { tableField, tableGroup } from './tables';
import { quilloryMarkdownExtensions } from './syntax';
import { codeHighlightStyle, darkCodeHighlightStyle, editorTheme, headingStyle, tallHeadingStyle } from './theme';
import { typewriterScrolling, zenDimming } from './zen';


export interface EditorModeOptions {
  readOnly?: boolean;
  largeFile?: boolean;
  wysiwyg?: boolean;
  tallDoc?: boolean;
  zen?: boolean;
  indentStyle?: 'tab' | number;
  highlightMatches?: boolean;
  /** The window's theme is dark: code takes the colours made for a dark ground. */
  dark?: boolean;
}

/** Shared by every view so the setting can be switched in place. */
export const highlightMatchesCompartment = new Compartment();

/** Holds the editor's dark flag; shared by every view so a theme change switches it in place. */
export const darkThemeCompartment = new Compartment();

export const toggleSearch: Command = (view) => (searchPanelOpen(view.state) ? closeSearchPanel(view) : openSearchPanel(view));

// Keys the window's shortcuts run (italic, go to line, move file, AI talk) after the editor
// has seen them. The library's own commands on them would act first: Cmd+I would select the
// whole paragraph and the italic command would then wrap all of it.
const WINDOW_KEYS = new Set(['Mod-i', 'Mod-g', 'Ctrl-m', 'Mod-Shift-l']);

/** The bindings without those that the window's shortcuts take. */
export function yieldingWindowKeys(bindings: readonly KeyBinding[]): KeyBinding[] {
  return bindings.filter((b) => !WINDOW_KEYS.has(b.key ?? ''));
}

/** The search keymap with "Mod-f" toggling the panel instead of only opening it. */
export function searchKeys(): KeyBinding[] {
  return [
    ...yieldingWindowKeys(searchKeymap.filter((b) => b.key !== 'Mod-f')),
    { key: 'Mod-f', run: toggleSearch, preventDefault: true },
  ];
}

export function indentation(style: EditorModeOptions['indentStyle']): { tabSize: number; unit: string } {
  if (style === 'tab') return { tabSize: 4, unit: '\t' };
  const n = typeof style === 'number' && Number.isInteger(style) && style >= 1 ? style : 4;
  return { tabSize: n, unit: ' '.repeat(n) };
}

/** Which of the three sets the options select, and whether the full set renders. */
export function editorMode(options: EditorModeOptions): { set: 'readOnly' | 'largeFile' | 'full'; rendering: boolean } {
  if (options.readOnly) return { set: 'readOnly', rendering: false };
  if (options.largeFile) return { set: 'largeFile', rendering: false };
  return { set: 'full', rendering: options.wysiwyg !== false && options.tallDoc !== true };
}

function readOnlySet(): Extension[] {
  return [
    EditorState.readOnly.of(true),
    EditorView.editable.of(false),
    drawSelection(),
    selectedLineHighlight,
    EditorView.lineWrapping,
    editorTheme,
    keymap.of(searchKeys()),
  ];
}

function largeFileSet(): Extension[] {
  return [
    lineNumbers(),
    history({ minDepth: 50 }),
    drawSelection(),
    selectedLineHighlight,
    editorTheme,
    scrollJumpGuard,
    keymap.of([...yieldingWindowKeys(defaultKeymap), ...historyKeymap, ...searchKeys()]),
  ];
}

export function markdownSupport() {
  return markdown({
    extensions: [GFM, ...quilloryMarkdownExtensions],
    codeLanguages: codeLanguageFor,
    addKeymap: false,
  });
}

function fullSet(options: EditorModeOptions, rendering: boolean): Extension[] {
  const { tabSize, unit } = indentation(options.indentStyle);
  const tall = options.tallDoc === true;
  const out: Extension[] = [
    EditorState.tabSize.of(tabSize),
    indentUnit.of(unit),
    lineNumbers(),
    highlightActiveLine(),
    history(),
    drawSelection(),
    selectedLineHighlight,
    dropCursor(),
    rectangularSelection(),
    bracketMatching(),
    closeBrackets(),
    highlightMatchesCompartment.of(options.highlightMatches === false ? [] : highlightSelectionMatches()),
    indentOnInput(),
    scrollPastEnd(),
    placeholder('Start writing...'),
    syntaxHighlighting(tall ? tallHeadingStyle : headingStyle),
    darkThemeCompartment.of(EditorView.darkTheme.of(options.dark === true)),
    syntaxHighlighting(codeHighlightStyle),
    syntaxHighlighting(darkCodeHighlightStyle),
    markdownSupport(),
    composition,
  ];
  if (!tall) out.push(EditorView.lineWrapping);
  out.push(
    editorTheme,
    keymap.of([
      indentWithTab,
      ...closeBracketsKeymap,
      ...markdownKeymap,
      ...yieldingWindowKeys(defaultKeymap),
      ...historyKeymap,
      ...searchKeys(),
    ]),
  );
  if (rendering) {
    out.push(...imageFields, livePreview({ imagesDrawn: imagesRendered }), diagramField, ...mathGroup, ...tableGroup);
    out.push(blockStepKeys([imageDecorations, tableField, displayMathField, diagramField]));
  }
  out.push(linkClick(), imagePasteAndDrop, slashMenu(), scrollJumpGuard);
  if (options.zen) out.push(typewriterScrolling, zenDimming);
  return out;
}

export function buildEditorExtensions(options: EditorModeOptions = {}): Extension[] {
  const { set, rendering } = editorMode(options);
  if (set === 'readOnly') return readOnlySet();
  if (set === 'largeFile') return largeFileSet();
  return fullSet(options, rendering);
}

export function createEditorState(doc: string, extensions: Extension[]): EditorState {
  return EditorState.create({ doc, extensions });
}
