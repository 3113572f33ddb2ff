// Where the caret stands inside a text box, measured on a hidden copy of the box that
// wraps its text the same way.
const COPIED = [
  'direction', 'boxSizing', 'width', 'height', 'overflowX', 'overflowY',
  'borderTopWidth', 'borderRightWidth', 'borderBottomWidth', 'borderLeftWidth',
  'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft',
  'fontStyle', 'fontVariant', 'fontWeight', 'fontStretch', 'fontSize', 'lineHeight', 'fontFamily',
  'textAlign', 'textTransform', 'textIndent', 'textDecoration', 'letterSpacing', 'wordSpacing',
  'tabSize', 'whiteSpace', 'wordWrap',
] as const;

export function caretCoordinates(box: HTMLTextAreaElement, position: number): { top: number; left: number; height: number } {
  const style = getComputedStyle(box);
  const mirror = document.createElement('div');
  const ms = mirror.style as unknown as Record<string, string>;
  for (const prop of COPIED) ms[prop] = (style as unknown as Record<string, string>)[prop];
  mirror.style.position = 'absolute';
  mirror.style.top = '0';
  mirror.style.left = '0';
  mirror.style.visibility = 'hidden';
  mirror.style.whiteSpace = 'pre-wrap';
  mirror.style.overflowWrap = 'break-word';
  mirror.style.height = 'auto';
  mirror.style.overflow = 'hidden';
  mirror.textContent = box.value.slice(0, position);
  const marker = document.createElement('span');
  marker.textContent = box.value.slice(position) || '.';
  mirror.appendChild(marker);
  document.body.appendChild(mirror);
  const int = (v: string) => {
    const n = parseInt(v, 10);
    return Number.isNaN(n) ? 0 : n;
  };
  const top = marker.offsetTop + int(style.borderTopWidth) - box.scrollTop;
  const left = marker.offsetLeft + int(style.borderLeftWidth) - box.scrollLeft;
  const height = int(style.lineHeight) || int(style.fontSize);
  mirror.remove();
  return { top, left, height };
}
