// The editor's look, drawn from the theme's --quillory- variables so that every theme and
// the editor settings reach the editor without rebuilding it.
import { defaultHighlightStyle, HighlightStyle, type TagStyle } from '@codemirror/language';
import { oneDarkHighlightStyle } from '@codemirror/theme-one-dark';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

const accentAt = (pct: number) => `color-mix(in srgb, var(--quillory-accent) ${pct}%, transparent)`;
const tertiary = 'var(--quillory-text-tertiary, var(--quillory-text-secondary))';
const mono = 'var(--quillory-mono-font, ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace)';
const link = 'var(--quillory-link-color)';
const error = 'var(--quillory-error, #e53e3e)';

export const editorTheme = EditorView.theme({
  '&': {
    height: '100%',
    fontSize: 'var(--quillory-editor-font-size)',
    backgroundColor: 'var(--quillory-editor-bg)',
    color: 'var(--quillory-text)',
  },
  '.cm-content': {
    fontFamily: 'var(--quillory-editor-font)',
    lineHeight: 'var(--quillory-editor-line-height)',
    maxWidth: 'var(--quillory-editor-max-width)',
    margin: '0 auto',
    padding: '3rem 1.5rem',
    caretColor: 'var(--quillory-accent)',
  },
  '.cm-cursor, .cm-dropCursor': { borderLeft: '1.5px solid var(--quillory-accent)' },
  '.cm-gutters': { backgroundColor: 'transparent', color: tertiary, border: 'none', paddingRight: '8px' },
  '.cm-activeLine': { backgroundColor: 'color-mix(in srgb, var(--quillory-text) 4%, transparent)' },
  '.cm-line': { padding: '0 0.25rem' },
  '.cm-selectionLayer .cm-selectionBackground, &.cm-focused .cm-selectionLayer .cm-selectionBackground': {
    background: 'transparent !important',
  },
  '.cm-line ::selection, .cm-line::selection': { backgroundColor: accentAt(18) },
  '.cm-line.cm-quillory-selected-line': { backgroundColor: accentAt(18) },
  '.cm-line.cm-quillory-selected-line ::selection, .cm-line.cm-quillory-selected-line::selection': {
    backgroundColor: 'transparent',
  },
  '.cm-placeholder': { color: tertiary, fontStyle: 'italic' },
  '.cm-selectionMatch': { backgroundColor: accentAt(18) },
  '.cm-panels': {
    backgroundColor: 'var(--quillory-bg-secondary)',
    color: 'var(--quillory-text)',
    borderColor: 'var(--quillory-border)',
    fontFamily: 'var(--quillory-ui-font, var(--quillory-editor-font))',
    fontSize: '13px',
  },
  '.cm-panels.cm-panels-top': { borderBottom: '1px solid var(--quillory-border)' },
  '.cm-panels.cm-panels-bottom': { borderTop: '1px solid var(--quillory-border)' },
  '.cm-search': { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '6px', position: 'relative' },
  // The library shrinks its controls (70 %, 80 %) and spaces them with margins of its own;
  // here they take the panel's font and the row's gap. Its rules carry two classes, so these do.
  '.cm-panel.cm-search input, .cm-panel.cm-search button, .cm-panel.cm-search label': {
    margin: '0',
    fontFamily: 'inherit',
    fontSize: 'inherit',
  },
  '.cm-panel.cm-search label': { display: 'inline-flex', alignItems: 'center', gap: '4px' },
  '.cm-panel.cm-search input[type=checkbox]': { margin: '0', accentColor: 'var(--quillory-accent)' },
  // One wrapping row: the library's line break would stand in it as an empty item.
  '.cm-panel.cm-search br': { display: 'none' },
  '.cm-search button[name=close]': { position: 'absolute', top: '0', right: '4px' },
  '.cm-textfield, .cm-button': {
    backgroundColor: 'var(--quillory-bg)',
    backgroundImage: 'none',
    border: '1px solid var(--quillory-border)',
    borderRadius: '4px',
    color: 'var(--quillory-text)',
  },
  '.cm-textfield:focus, .cm-button:hover, .cm-button:focus': { borderColor: 'var(--quillory-accent)', outline: 'none' },
  '.cm-searchMatch': { backgroundColor: accentAt(22) },
  '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: accentAt(55), outline: '1px solid var(--quillory-accent)' },

  // Live preview.
  '.cm-quillory-hidden': { visibility: 'hidden' },
  '.cm-quillory-marker-visible': { opacity: '0.38', color: 'var(--quillory-text-secondary)' },
  '.cm-quillory-bold': { fontWeight: '700', color: 'var(--quillory-bold-color, #e67e22)' },
  '.cm-quillory-italic': { fontStyle: 'italic' },
  '.cm-quillory-strikethrough': { textDecoration: 'line-through', color: 'var(--quillory-text-secondary)' },
  '.cm-quillory-inline-code': { backgroundColor: 'var(--quillory-code-bg)', borderRadius: '4px', padding: '1px 3px' },
  '.cm-quillory-highlight': {
    backgroundColor: 'var(--quillory-highlight-bg, rgba(255, 235, 59, 0.3))',
    borderRadius: '2px',
  },
  '.cm-quillory-link-text': {
    color: link,
    textDecoration: 'underline',
    textDecorationColor: `color-mix(in srgb, ${link} 30%, transparent)`,
    textUnderlineOffset: '2px',
  },
  '.cm-quillory-footnote-ref': { fontSize: '0.75em', verticalAlign: 'super', color: link },
  '.cm-quillory-blockquote-line': {
    boxShadow: 'inset 3px 0 0 var(--quillory-blockquote-border)',
    color: 'var(--quillory-text-secondary)',
    fontStyle: 'italic',
  },
  '.cm-quillory-codeblock-line': { backgroundColor: 'var(--quillory-code-bg)' },
  '.cm-quillory-hr-widget': { borderTop: '1px solid var(--quillory-border)' },
  '.cm-quillory-task-checked': { textDecoration: 'line-through', color: 'var(--quillory-text-secondary)', opacity: '0.7' },
  '.cm-quillory-footnote-def': {
    backgroundColor: 'color-mix(in srgb, var(--quillory-code-bg) 60%, transparent)',
    borderLeft: `2px solid ${link}`,
  },
  '.cm-quillory-frontmatter': {
    backgroundColor: 'color-mix(in srgb, var(--quillory-code-bg) 70%, transparent)',
    opacity: '0.7',
    fontFamily: mono,
    fontSize: '0.9em',
  },
  '.cm-quillory-image-inline': {
    color: link,
    textDecoration: 'underline dashed',
    textDecorationColor: `color-mix(in srgb, ${link} 40%, transparent)`,
  },
  '.cm-quillory-image-inline::before': { content: '"[img] "', fontSize: '0.8em', opacity: '0.5' },
  '.cm-quillory-checkbox-widget': {
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    cursor: 'pointer',
    userSelect: 'none',
    marginRight: '4px',
    position: 'relative',
    top: '-1px',
  },
  // Pictures.
  '.cm-quillory-image-widget': {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    padding: '8px 0',
    maxWidth: 'var(--quillory-editor-max-width, 720px)',
  },
  '.cm-quillory-image-widget img': {
    maxWidth: '100%',
    maxHeight: '300px',
    objectFit: 'contain',
    borderRadius: '6px',
    boxShadow: '0 1px 4px rgba(0, 0, 0, 0.08)',
    transition: 'box-shadow 0.15s ease',
  },
  '.cm-quillory-image-widget img:hover': { boxShadow: '0 2px 8px rgba(0, 0, 0, 0.15)' },
  '.cm-quillory-image-alt': {
    marginTop: '4px',
    fontSize: '0.85em',
    color: 'var(--quillory-text-secondary)',
    fontStyle: 'italic',
    textAlign: 'center',
  },
  '.cm-quillory-image-error': {
    fontSize: '0.85em',
    color: error,
    fontStyle: 'italic',
    padding: '8px 12px',
    background: `color-mix(in srgb, ${error} 8%, var(--quillory-bg, white))`,
    borderRadius: '4px',
  },
  // Tables.
  '.cm-quillory-table-widget': { padding: '4px 0' },
  '.cm-quillory-rendered-table': {
    borderCollapse: 'collapse',
    width: 'auto',
    minWidth: '200px',
    margin: '0',
    fontSize: 'inherit',
    lineHeight: 'inherit',
  },
  '.cm-quillory-rendered-table th, .cm-quillory-rendered-table td': {
    border: '1px solid var(--quillory-border)',
    padding: '6px 12px',
    textAlign: 'left',
  },
  '.cm-quillory-rendered-table th': {
    background: 'color-mix(in srgb, var(--quillory-accent) 8%, var(--quillory-bg))',
    fontWeight: '600',
  },
  '.cm-quillory-rendered-table tbody tr:nth-child(even)': {
    background: 'color-mix(in srgb, var(--quillory-code-bg) 30%, transparent)',
  },
  '.cm-quillory-table-code': {
    background: 'var(--quillory-code-bg)',
    borderRadius: '3px',
    padding: '1px 3px',
    fontFamily: mono,
    fontSize: '0.9em',
  },
  '.cm-quillory-table-line': { backgroundColor: 'color-mix(in srgb, var(--quillory-code-bg) 50%, transparent)' },
  '.cm-quillory-table-separator': { opacity: '0.38', color: 'var(--quillory-text-secondary)' },
  // Math and diagrams.
  '.cm-quillory-math-inline': { display: 'inline', verticalAlign: 'baseline' },
  '.cm-quillory-math-inline .katex': { fontSize: '1em' },
  '.cm-quillory-math-display': { display: 'block', textAlign: 'center', padding: '0.5em 0', overflowX: 'auto' },
  '.cm-quillory-math-display .katex-display': { margin: '0' },
  '.cm-quillory-math-loading': { color: 'var(--quillory-text-secondary)', fontFamily: mono, fontSize: '0.9em', opacity: '0.6' },
  '.cm-quillory-math-error': { color: '#c0392b', fontSize: '0.85em', fontFamily: mono },
  '.cm-quillory-math-source': {
    fontFamily: mono,
    fontSize: '0.9em',
    background: 'color-mix(in srgb, var(--quillory-code-bg) 50%, transparent)',
    borderRadius: '3px',
    padding: '1px 3px',
  },
  '.cm-quillory-math-block-line': { backgroundColor: 'color-mix(in srgb, var(--quillory-code-bg) 40%, transparent)' },
  '.cm-quillory-mermaid-widget': {
    display: 'flex',
    justifyContent: 'center',
    padding: '12px 0',
    margin: '4px 0',
    maxWidth: '100%',
    overflowX: 'auto',
  },
  '.cm-quillory-mermaid-svg': { textAlign: 'center' },
  '.cm-quillory-mermaid-svg svg': { maxWidth: '100%', height: 'auto' },
  '.cm-quillory-mermaid-loading': {
    color: 'var(--quillory-text-secondary)',
    fontStyle: 'italic',
    fontSize: '0.9em',
    padding: '8px 0',
  },
  '.cm-quillory-mermaid-error': {
    color: error,
    fontSize: '0.85em',
    fontFamily: mono,
    padding: '8px 12px',
    background: `color-mix(in srgb, ${error} 8%, var(--quillory-bg, white))`,
    borderRadius: '4px',
    borderLeft: `3px solid ${error}`,
    whiteSpace: 'pre-wrap',
    wordBreak: 'break-all',
  },
  '.cm-quillory-zen-dim': { opacity: '0.3', transition: 'opacity 0.15s ease-out' },
});

const secondary = 'var(--quillory-text-secondary)';
const heading = 'var(--quillory-heading-color)';

export const headingStyle = HighlightStyle.define([
  { tag: tags.heading1, fontWeight: '400', fontSize: '1.75em', lineHeight: '1.15', color: heading, letterSpacing: '-0.02em' },
  { tag: tags.heading2, fontWeight: '400', fontSize: '1.4em', lineHeight: '1.3', color: heading, letterSpacing: '-0.01em' },
  { tag: tags.heading3, fontWeight: '400', fontSize: '1.2em', lineHeight: '1.5', color: heading },
  { tag: tags.heading4, fontWeight: '400', fontSize: '1.05em', lineHeight: '1.7', color: heading },
  { tag: tags.heading5, fontWeight: '400', fontSize: '1.0em', lineHeight: '1.8', color: secondary },
  { tag: tags.heading6, fontWeight: '400', fontSize: '0.92em', lineHeight: '1.8', color: secondary },
]);

/** Every line keeps one height in very long documents: weight and colour only. */
export const tallHeadingStyle = HighlightStyle.define([
  { tag: [tags.heading1, tags.heading2, tags.heading3, tags.heading4], fontWeight: '400', color: heading },
  { tag: [tags.heading5, tags.heading6], fontWeight: '400', color: secondary },
]);

/**
 * The library's colours for code. Marked as a fallback they would be switched off by the
 * heading style above and fenced code would never be coloured; their prose tags (and the
 * Markdown marks, processing instructions to the parser) are left out instead, since the
 * heading style and the live preview draw those. The default colours are made for a light
 * ground and all but vanish on a dark one, so dark themes take the palette made for dark
 * grounds; the editor's dark flag picks one (`themeType`).
 */
const PROSE_TAGS = new Set([tags.heading, tags.link, tags.emphasis, tags.strong, tags.strikethrough, tags.processingInstruction]);
const codeOnly = (specs: readonly TagStyle[]): TagStyle[] =>
  specs.flatMap((spec) => {
    const list = (Array.isArray(spec.tag) ? spec.tag : [spec.tag]).filter((tag) => !PROSE_TAGS.has(tag));
    return list.length > 0 ? [{ ...spec, tag: list }] : [];
  });
export const codeHighlightStyle = HighlightStyle.define(codeOnly(defaultHighlightStyle.specs), { themeType: 'light' });
export const darkCodeHighlightStyle = HighlightStyle.define(codeOnly(oneDarkHighlightStyle.specs), { themeType: 'dark' });
