// The `.kanban` file format: reading a board from the file's text (repairing what it can),
// and writing it back in the one fixed form. A non-blank text that cannot be read as a board
// is reported as unreadable rather than replaced, so the view never overwrites it.

export interface KanbanCard {
  id: string;
  text: string;
}

export interface KanbanColumn {
  id: string;
  name: string;
  cards: KanbanCard[];
}

export interface KanbanBoard {
  columns: KanbanColumn[];
}

export type KanbanRead = { readable: true; board: KanbanBoard } | { readable: false; board: KanbanBoard };

/** Eight base-36 digits of a random number (fewer when it is short); not checked for uniqueness. */
export function newKanbanId(random: () => number = Math.random): string {
  return random().toString(36).slice(2, 10);
}

/** The board of an empty file: To Do, Doing, Done in the current language. */
export function defaultBoard(t: (key: string) => string, id: () => string = newKanbanId): KanbanBoard {
  return {
    columns: ['kanban.column.todo', 'kanban.column.doing', 'kanban.column.done'].map((key) => ({
      id: id(),
      name: t(key),
      cards: [],
    })),
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const textOr = (v: unknown, fallback: string): string => (typeof v === 'string' ? v : fallback);

// Entries are read by their keys whatever their type, so `7` is a card with a new id and no
// text; only `null` (or a missing entry) has no keys to read and spoils the document.
function fields(raw: unknown): Record<string, unknown> | null {
  if (raw === null || raw === undefined) return null;
  return isObject(raw) ? raw : {};
}

function readCard(raw: unknown, id: () => string): KanbanCard | null {
  const c = fields(raw);
  if (!c) return null;
  return { id: typeof c.id === 'string' ? c.id : id(), text: textOr(c.text, '') };
}

function readColumn(raw: unknown, id: () => string): KanbanColumn | null {
  const c = fields(raw);
  if (!c) return null;
  const columnId = typeof c.id === 'string' ? c.id : id();
  const cards: KanbanCard[] = [];
  if (Array.isArray(c.cards)) {
    for (const entry of c.cards) {
      const card = readCard(entry, id);
      if (!card) return null;
      cards.push(card);
    }
  }
  return { id: columnId, name: textOr(c.name, 'Column'), cards };
}

/**
 * Reads a board. A blank text is the default board (written on the first change); any other
 * text that is not a board (bad JSON, no `columns` array, a `null` entry) is unreadable.
 */
export function parseKanban(text: string, t: (key: string) => string, id: () => string = newKanbanId): KanbanRead {
  const fallback = () => defaultBoard(t, id);
  if (text.trim() === '') return { readable: true, board: fallback() };
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { readable: false, board: fallback() };
  }
  if (!isObject(doc) || !Array.isArray(doc.columns)) return { readable: false, board: fallback() };
  const columns: KanbanColumn[] = [];
  for (const entry of doc.columns) {
    const column = readColumn(entry, id);
    if (!column) return { readable: false, board: fallback() };
    columns.push(column);
  }
  return { readable: true, board: { columns } };
}

/** The file's text: only the known keys, in their order, indented by two, no final line break. */
export function serializeKanban(board: KanbanBoard): string {
  const columns = board.columns.map((c) => ({
    id: c.id,
    name: c.name,
    cards: c.cards.map((card) => ({ id: card.id, text: card.text })),
  }));
  return JSON.stringify({ columns }, null, 2);
}
