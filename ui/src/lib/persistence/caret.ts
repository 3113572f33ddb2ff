// Where the text cursor of a text box sits, measured with a hidden mirror of the box, so
// the composer's menus open at the cursor.
const COPIED = [
  'direction',
  'boxSizing',
  'width',
  'height',
  'overflowX',
  'overflowY',
  'borderTopWidth',
  'borderRightWidth',
  'borderBottomWidth',
  'borderLeftWidth',
  'paddingTop',
  'paddingRight',
  'paddingBottom',
  'paddingLeft',
  'fontStyle',
  'fontVariant',
  'fontWeight',
  'fontStretch',
  'fontSize',
  'lineHeight',
  'fontFamily',
  'textAlign',
  'textTransform',
  'textIndent',
  'textDecoration',
  'letterSpacing',
  'wordSpacing',
  'tabSize',
  'whiteSpace',
  'wordWrap',
] as const;

const int = (v: string) => {
  const n = parseInt(v, 10);
  return Number.isNaN(n) ? 0 : n;
};

export function caretCoordinates(box: HTMLTextAreaElement, position: number): { top: number; left: number; height: number } {
  const style = getComputedStyle(box);
  const mirror = document.createElement('div');
  const s = mirror.style as unknown as Record<string, string>;
  s.position = 'absolute';
  s.top = '0';
  s.left = '0';
  s.visibility = 'hidden';
  s.whiteSpace = 'pre-wrap';
  s.wordBreak = 'break-word';
  for (const prop of COPIED) s[prop] = (style as unknown as Record<string, string>)[prop];
  s.height = 'auto';
  s.overflow = 'hidden';
  mirror.textContent = box.value.slice(0, position);
  const marker = document.createElement('span');
  marker.textContent = box.value.slice(position) || '.';
  mirror.appendChild(marker);
  document.body.appendChild(mirror);
  const top = marker.offsetTop + int(style.borderTopWidth) - box.scrollTop;
  const left = marker.offsetLeft + int(style.borderLeftWidth) - box.scrollLeft;
  const height = int(style.lineHeight) || int(style.fontSize);
  mirror.remove();
  return { top, left, height };
}
