// The blocks the slash menu offers, in their fixed order, with the texts it shows (the
// built-in English ones until the editor installs translations), the filter over them and
// the text an item puts in place of the slash and the query.

export interface SlashItem {
  id: string;
  label: string;
  description: string;
  /** A line drawing, fixed markup of this module. */
  icon: string;
  /** Holds "{cursor}" once where the caret goes. */
  insert: string;
  keywords: string[];
}

export interface SlashTexts {
  label: string;
  description: string;
}

export const CURSOR = '{cursor}';

const svg = (body: string) =>
  `<svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.75" ` +
  `stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

const headingIcon = (n: number) =>
  svg(
    `<text x="12" y="16.5" text-anchor="middle" font-size="13" font-weight="700" stroke="none" fill="currentColor" ` +
      `style="font-family: var(--quillory-editor-font, sans-serif)">H${n}</text>`,
  );

const ICONS = {
  bullet: svg(
    '<circle cx="5" cy="6" r="1" fill="currentColor"/><circle cx="5" cy="12" r="1" fill="currentColor"/>' +
      '<circle cx="5" cy="18" r="1" fill="currentColor"/><path d="M9 6h11M9 12h11M9 18h11"/>',
  ),
  numbered: svg(
    '<path d="M10 6h10M10 12h10M10 18h10"/>' +
      '<text x="5" y="8" text-anchor="middle" font-size="6" stroke="none" fill="currentColor">1</text>' +
      '<text x="5" y="14" text-anchor="middle" font-size="6" stroke="none" fill="currentColor">2</text>' +
      '<text x="5" y="20" text-anchor="middle" font-size="6" stroke="none" fill="currentColor">3</text>',
  ),
  task: svg('<rect x="4" y="4" width="16" height="16" rx="3"/><path d="M8 12l3 3 5-6"/>'),
  code: svg('<path d="M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16"/>'),
  quote: svg('<path d="M5 4v16" stroke-width="3.5"/><path d="M10 7h10M10 12h10M10 17h7"/>'),
  divider: svg('<path d="M4 6h16M4 18h16" stroke-width="1.25"/><path d="M3 12h18" stroke-width="2.5"/>'),
  image: svg('<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="8.5" cy="9.5" r="1.5"/><path d="M21 16l-5-5-8 8M3 17l4-4 3 3"/>'),
  table: svg('<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9.3h18M3 14.7h18M9 4v16M15 4v16"/>'),
  math: svg('<path d="M18 5H6l6 7-6 7h12"/>'),
  callout: svg('<path d="M9 18h6M10 21h4M12 3a6 6 0 0 0-4 10.5c.7.7 1 1.5 1 2.5h6c0-1 .3-1.8 1-2.5A6 6 0 0 0 12 3z"/>'),
};

export const SLASH_ITEMS: readonly SlashItem[] = [
  { id: 'heading1', label: 'Heading 1', description: 'Large section heading', icon: headingIcon(1), insert: '# {cursor}', keywords: ['h1', 'heading', 'title', '标题'] },
  { id: 'heading2', label: 'Heading 2', description: 'Medium section heading', icon: headingIcon(2), insert: '## {cursor}', keywords: ['h2', 'heading', '标题'] },
  { id: 'heading3', label: 'Heading 3', description: 'Small section heading', icon: headingIcon(3), insert: '### {cursor}', keywords: ['h3', 'heading', '标题'] },
  { id: 'bulletList', label: 'Bullet List', description: 'Unordered list item', icon: ICONS.bullet, insert: '- {cursor}', keywords: ['bullet', 'list', 'unordered', '列表', '无序'] },
  { id: 'numberedList', label: 'Numbered List', description: 'Ordered list item', icon: ICONS.numbered, insert: '1. {cursor}', keywords: ['number', 'ordered', 'list', '列表', '有序'] },
  { id: 'taskList', label: 'Task List', description: 'Checkbox todo item', icon: ICONS.task, insert: '- [ ] {cursor}', keywords: ['task', 'todo', 'checkbox', '任务', '待办'] },
  { id: 'codeBlock', label: 'Code Block', description: 'Fenced code block', icon: ICONS.code, insert: '```\n{cursor}\n```', keywords: ['code', 'fence', '代码'] },
  { id: 'quote', label: 'Quote', description: 'Block quotation', icon: ICONS.quote, insert: '> {cursor}', keywords: ['quote', 'blockquote', '引用'] },
  { id: 'divider', label: 'Divider', description: 'Horizontal rule', icon: ICONS.divider, insert: '---\n{cursor}', keywords: ['divider', 'hr', 'horizontal', 'rule', '分割线'] },
  { id: 'image', label: 'Image', description: 'Insert image', icon: ICONS.image, insert: '![{cursor}]()', keywords: ['image', 'img', 'picture', '图片'] },
  {
    id: 'table',
    label: 'Table',
    description: 'Insert a table',
    icon: ICONS.table,
    insert: '| Column 1 | Column 2 | Column 3 |\n| --- | --- | --- |\n| {cursor} |  |  |',
    keywords: ['table', '表格'],
  },
  { id: 'math', label: 'Math Block', description: 'LaTeX math expression', icon: ICONS.math, insert: '$$\n{cursor}\n$$', keywords: ['math', 'latex', 'equation', '数学', '公式'] },
  { id: 'callout', label: 'Callout', description: 'Highlighted note block', icon: ICONS.callout, insert: '> [!NOTE]\n> {cursor}', keywords: ['callout', 'note', 'tip', 'warning', '提示', '高亮'] },
];

export const SLASH_ITEM_IDS = SLASH_ITEMS.map((item) => item.id);

let translated = new Map<string, SlashTexts>();

/** Replaces the translated texts; items without an entry show their built-in ones. */
export function setSlashMenuLabels(texts: ReadonlyMap<string, SlashTexts> | Record<string, SlashTexts>): void {
  translated = texts instanceof Map ? new Map(texts) : new Map(Object.entries(texts));
}

/** The texts of the translation keys "slash.{id}" and "slash.{id}.desc" for every item. */
export function translatedSlashTexts(translate: (key: string) => string): Map<string, SlashTexts> {
  return new Map(SLASH_ITEM_IDS.map((id) => [id, { label: translate(`slash.${id}`), description: translate(`slash.${id}.desc`) }]));
}

export function slashTexts(item: SlashItem): SlashTexts {
  return translated.get(item.id) ?? { label: item.label, description: item.description };
}

/** The items whose shown label or description, or one of whose keywords, holds the query. */
export function filterSlashItems(query: string): SlashItem[] {
  if (query === '') return [...SLASH_ITEMS];
  const q = query.toLowerCase();
  return SLASH_ITEMS.filter((item) => {
    const { label, description } = slashTexts(item);
    return label.toLowerCase().includes(q) || description.toLowerCase().includes(q) || item.keywords.some((k) => k.includes(q));
  });
}

/** The text an item inserts and the caret's offset in it. */
export function slashInsertion(item: SlashItem): { text: string; caret: number } {
  const at = item.insert.indexOf(CURSOR);
  if (at < 0) return { text: item.insert, caret: item.insert.length };
  return { text: item.insert.slice(0, at) + item.insert.slice(at + CURSOR.length), caret: at };
}
