// The `.canvas` file format: cards, note links and coloured groups joined by edges. Reading
// repairs or skips malformed entries; writing gives every node its keys in one order with
// whole-number positions. A non-blank text that is not a JSON object is unreadable, and the
// view never writes over it.

export type CanvasNodeKind = 'text' | 'file' | 'group';

export interface CanvasNode {
  id: string;
  x: number;
  y: number;
  /** The size given in the file or by a resize; absent until then (the view measures it). */
  width?: number;
  height?: number;
  type: CanvasNodeKind;
  text?: string;
  file?: string;
  label?: string;
  color?: string;
}

export interface CanvasEdge {
  id: string;
  from: string;
  to: string;
  label?: string;
}

export interface CanvasDoc {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
}

export type CanvasRead = { readable: boolean; doc: CanvasDoc };

export const DEFAULT_WIDTH = 220;
export const DEFAULT_HEIGHT = 120;
export const GROUP_COLORS = ['#ef4444', '#f97316', '#eab308', '#22c55e', '#14b8a6', '#06b6d4', '#3b82f6', '#8b5cf6', '#ec4899', '#94a3b8'] as const;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A number, or a numeric text as its number; anything else (null, true, "abc") is `fallback`. */
function numberOr(v: unknown, fallback: number): number {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return fallback;
}

function readNode(raw: Record<string, unknown>, uuid: () => string): CanvasNode {
  const base = {
    id: typeof raw.id === 'string' ? raw.id : uuid(),
    x: numberOr(raw.x, 0),
    y: numberOr(raw.y, 0),
    width: numberOr(raw.width, DEFAULT_WIDTH),
    height: numberOr(raw.height, DEFAULT_HEIGHT),
  };
  if (raw.type === 'group') {
    return { ...base, type: 'group', label: typeof raw.label === 'string' ? raw.label : '', color: typeof raw.color === 'string' ? raw.color : GROUP_COLORS[0] };
  }
  if (raw.type === 'file' && typeof raw.file === 'string') return { ...base, type: 'file', file: raw.file };
  const text = typeof raw.text === 'string' ? raw.text : typeof raw.content === 'string' ? raw.content : '';
  return { ...base, type: 'text', text };
}

function readEdge(raw: Record<string, unknown>, uuid: () => string): CanvasEdge | null {
  if (typeof raw.from !== 'string' || typeof raw.to !== 'string') return null;
  const edge: CanvasEdge = { id: typeof raw.id === 'string' ? raw.id : uuid(), from: raw.from, to: raw.to };
  if (typeof raw.label === 'string') edge.label = raw.label;
  return edge;
}

export function parseCanvas(text: string, uuid: () => string = () => crypto.randomUUID()): CanvasRead {
  const empty = (): CanvasDoc => ({ nodes: [], edges: [] });
  if (text.trim() === '') return { readable: true, doc: empty() };
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return { readable: false, doc: empty() };
  }
  if (!isObject(raw)) return { readable: false, doc: empty() };
  const nodes = Array.isArray(raw.nodes) ? raw.nodes.filter(isObject).map((n) => readNode(n, uuid)) : [];
  const edges = Array.isArray(raw.edges)
    ? raw.edges.filter(isObject).flatMap((e) => {
        const edge = readEdge(e, uuid);
        return edge ? [edge] : [];
      })
    : [];
  return { readable: true, doc: { nodes, edges } };
}

/** The file's text: `nodes` and `edges` only, indented by two. `measured` sizes fill in nodes never sized. */
export function serializeCanvas(doc: CanvasDoc, measured: (id: string) => { width?: number; height?: number } = () => ({})): string {
  const nodes = doc.nodes.map((n) => {
    const m = measured(n.id);
    const out: Record<string, unknown> = {
      id: n.id,
      x: Math.round(n.x),
      y: Math.round(n.y),
      width: Math.round(n.width ?? m.width ?? DEFAULT_WIDTH),
      height: Math.round(n.height ?? m.height ?? DEFAULT_HEIGHT),
      type: n.type,
    };
    if (n.type === 'text') out.text = n.text ?? '';
    else if (n.type === 'file') out.file = n.file ?? '';
    else {
      out.label = n.label ?? '';
      out.color = n.color ?? GROUP_COLORS[0];
    }
    return out;
  });
  const edges = doc.edges.map((e) => {
    const out: Record<string, unknown> = { id: e.id, from: e.from, to: e.to };
    if (typeof e.label === 'string') out.label = e.label;
    return out;
  });
  return JSON.stringify({ nodes, edges }, null, 2);
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const centre = (r: Rect) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });
const contains = (outer: Rect, p: { x: number; y: number }) => p.x >= outer.x && p.x <= outer.x + outer.width && p.y >= outer.y && p.y <= outer.y + outer.height;

/** The non-group nodes whose centre lies inside the group's rectangle, borders included. */
export function groupMembers<T extends Rect & { id: string; type: CanvasNodeKind }>(group: T, nodes: readonly T[]): string[] {
  return nodes.filter((n) => n.type !== 'group' && n.id !== group.id && contains(group, centre(n))).map((n) => n.id);
}

/** The first group, in node order, whose rectangle holds the node's centre. */
export function groupUnder<T extends Rect & { id: string; type: CanvasNodeKind }>(node: T, nodes: readonly T[]): string | null {
  const c = centre(node);
  return nodes.find((n) => n.type === 'group' && n.id !== node.id && contains(n, c))?.id ?? null;
}

/** The text after the last "/" of a path, or the whole path when it has none. */
export function fileLabel(path: string): string {
  const i = path.lastIndexOf('/');
  return i < 0 ? path : path.slice(i + 1);
}
