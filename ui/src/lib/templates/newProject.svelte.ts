// What the new-project dialog derives from the template list: the category keys and the
// visible cards, and each template's translated label, description and icon.
import type { TemplateInfo } from '../bindings';

type Translate = (key: string, params?: Record<string, string | number>) => string;

export const categoryKey = (t: TemplateInfo): string => t.category || 'other';

/** Category keys in the order they first appear. */
export function categoryKeys(templates: readonly TemplateInfo[]): string[] {
  const keys: string[] = [];
  for (const t of templates) if (!keys.includes(categoryKey(t))) keys.push(categoryKey(t));
  return keys;
}

export function visibleTemplates(templates: readonly TemplateInfo[], category: string | null): TemplateInfo[] {
  return category === null ? [...templates] : templates.filter((t) => categoryKey(t) === category);
}

/** The translation of a key, or `fallback` when the table has no entry for it. */
function translated(t: Translate, key: string, fallback: string): string {
  const text = t(key);
  return text === key ? fallback : text;
}

export const categoryLabel = (t: Translate, key: string): string => translated(t, `template.category.${key}`, key);

export const templateDisplayName = (t: Translate, tpl: TemplateInfo): string =>
  tpl.builtin ? translated(t, `template.${tpl.id}.name`, tpl.name) : tpl.name;

export const templateDisplayDescription = (t: Translate, tpl: TemplateInfo): string =>
  tpl.builtin ? translated(t, `template.${tpl.id}.description`, tpl.description) : tpl.description;

const ICONS: Record<string, string> = {
  blank: 'M4 2h8l3 3v9H4V2z',
  novel: 'M3 1h4v14H3zM9 1h4v14H9z',
  'long-novel': 'M1 1h3v14H1zM5 1h3v14H5zM9 1h3v14H9zM13 3v10',
  'short-story': 'M4 1h8l2 2v11H4V1zM6 5h4M6 7h5M6 9h3',
  screenplay: 'M3 1h10v14H3zM5 4h6M5 6h4M5 8h6M5 10h3M5 12h5',
  blog: 'M2 3h12v2H2zM2 7h8v1H2zM2 10h10v1H2zM2 13h6v1H2z',
  journal: 'M3 1h10v14H3zM6 4h4M6 7h4M6 10h4',
};

export const templateIconPath = (id: string): string => ICONS[id] ?? 'M4 2h5l3 3v9H4V2z';

/** The new-project dialog's open flag, set by the welcome screen, the palette and the menu. */
export const newProjectDialog = $state({ open: false });
