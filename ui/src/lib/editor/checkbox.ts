// The check box drawn in place of a task's "[ ]" or "[x]". A press toggles the marker text;
// the widget takes the press so the caret does not jump into the hidden marker.
import { EditorView, WidgetType } from '@codemirror/view';

const SVG_NS = 'http://www.w3.org/2000/svg';

function svgElement(name: string, attrs: Record<string, string>): SVGElement {
  const el = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  return el;
}

function boxImage(checked: boolean): SVGElement {
  const svg = svgElement('svg', { width: '16', height: '16', viewBox: '0 0 16 16', 'aria-hidden': 'true' });
  if (checked) {
    svg.append(
      svgElement('rect', { x: '1', y: '1', width: '14', height: '14', rx: '3', fill: 'var(--quillory-accent, #4a9eff)' }),
      svgElement('path', {
        d: 'M4.5 8 L7 10.5 L11.5 5.5',
        fill: 'none',
        stroke: '#fff',
        'stroke-width': '1.8',
        'stroke-linecap': 'round',
        'stroke-linejoin': 'round',
      }),
    );
  } else {
    svg.append(
      svgElement('rect', {
        x: '1.5',
        y: '1.5',
        width: '13',
        height: '13',
        rx: '2.5',
        fill: 'none',
        stroke: 'var(--quillory-text-secondary, #888)',
        'stroke-width': '1.2',
      }),
    );
  }
  return svg;
}

/** The marker text a press on a box writes: a checked box empties, an empty one gets "x". */
export function toggledMarker(checked: boolean): string {
  return checked ? '[ ]' : '[x]';
}

export class CheckboxWidget extends WidgetType {
  constructor(
    readonly checked: boolean,
    readonly pos: number,
  ) {
    super();
  }

  eq(other: CheckboxWidget): boolean {
    return other.checked === this.checked && other.pos === this.pos;
  }

  toDOM(view: EditorView): HTMLElement {
    const box = document.createElement('span');
    box.className = 'cm-quillory-checkbox-widget' + (this.checked ? ' cm-quillory-checkbox-widget-checked' : '');
    box.setAttribute('role', 'checkbox');
    box.setAttribute('aria-checked', String(this.checked));
    box.append(boxImage(this.checked));
    box.addEventListener('mousedown', (e) => {
      e.preventDefault();
      view.dispatch({ changes: { from: this.pos, to: this.pos + 3, insert: toggledMarker(this.checked) } });
    });
    return box;
  }

  ignoreEvent(): boolean {
    return true;
  }
}
