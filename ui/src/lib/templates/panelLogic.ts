// The template panel's rules that need no view: the id a new template gets from its name,
// when the dialog may save, and where the row menu opens under the interface zoom.
import type { TemplateMode } from '../bindings';

/** Lower-case letters, digits and single dashes; "template-<ms>" when nothing is left. */
export function deriveTemplateId(name: string, now: () => number = Date.now): string {
  const id = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9-]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return id || `template-${now()}`;
}

/**
 * A new template never replaces a project template of the same id: a taken id becomes the
 * first free of "<id>-2", "<id>-3"…
 */
export function freeTemplateId(id: string, taken: Iterable<string>): string {
  const used = new Set(taken);
  if (!used.has(id)) return id;
  for (let n = 2; ; n++) {
    const candidate = `${id}-${n}`;
    if (!used.has(candidate)) return candidate;
  }
}

export interface DialogForm {
  name: string;
  mode: TemplateMode;
  defaultFilename: string;
  projectOpen: boolean;
  saving: boolean;
}

export function canSaveTemplate(f: DialogForm): boolean {
  return f.name.trim() !== '' && (f.mode === 'insert' || f.defaultFilename.trim() !== '') && f.projectOpen && !f.saving;
}

export const MENU_WIDTH = 180;
export const MENU_HEIGHT_BUNDLED = 68;
export const MENU_HEIGHT_PROJECT = 137;
const MENU_MARGIN = 8;

/** The scale of the document element's transform: `scale(z)` or the first value of `matrix(…)`. */
export function zoomOf(transform: string | null | undefined): number {
  if (!transform || transform === 'none') return 1;
  const m = /^(?:scale|matrix)\(\s*([-+0-9.eE]+)/.exec(transform.trim());
  const z = m ? Number(m[1]) : NaN;
  return Number.isFinite(z) && z > 0 ? z : 1;
}

export function documentZoom(): number {
  const root = typeof document !== 'undefined' ? document.documentElement : null;
  if (!root) return 1;
  return zoomOf(root.style.transform || getComputedStyle(root).transform);
}

/**
 * The menu's place in page units: the pointer clamped so that the menu, scaled by the zoom,
 * keeps 8 pixels inside the window, then divided by the zoom.
 */
export function clampMenuPosition(
  pointer: { x: number; y: number },
  menuHeight: number,
  win: { width: number; height: number },
  zoom: number,
): { x: number; y: number } {
  const w = MENU_WIDTH * zoom;
  const h = menuHeight * zoom;
  const clamp = (v: number, size: number, limit: number) =>
    Math.max(MENU_MARGIN, Math.min(v, limit - size - MENU_MARGIN));
  return { x: clamp(pointer.x, w, win.width) / zoom, y: clamp(pointer.y, h, win.height) / zoom };
}
