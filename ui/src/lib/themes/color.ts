// Small colour arithmetic for deriving theme colours, and the test of what counts as a colour.

const HEX = /^#([0-9a-f]{3,8})$/i;
const RGB = /rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)/i;
const HEX6 = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

function channels(color: string): [number, number, number] | null {
  const hex = HEX.exec(color.trim());
  if (hex) {
    let digits = hex[1];
    if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
    if (digits.length < 6) return null;
    return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as [number, number, number];
  }
  const rgb = RGB.exec(color);
  if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])];
  return null;
}

/** Relative brightness from 0 to 1; a colour we cannot read counts as middling (0.5). */
export function luminance(color: string): number {
  const c = channels(color);
  if (!c) return 0.5;
  const [r, g, b] = c.map((v) => v / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function shift(color: string, f: (c: number) => number): string {
  const m = HEX6.exec(color);
  if (!m) return color;
  return '#' + m.slice(1, 4).map((h) => f(parseInt(h, 16)).toString(16).padStart(2, '0')).join('');
}

/** Only "#rrggbb" colours are changed; any other form comes back as given. */
export function darken(color: string, f: number): string {
  return shift(color, (c) => Math.max(0, Math.round(c * (1 - f))));
}

export function lighten(color: string, f: number): string {
  return shift(color, (c) => Math.min(255, Math.round(c + (255 - c) * f)));
}

// The CSS named colours, plus the two keywords that stand for colours.
const NAMED = new Set(
  (
    'aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue ' +
    'blueviolet brown burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk ' +
    'crimson cyan darkblue darkcyan darkgoldenrod darkgray darkgreen darkgrey darkkhaki ' +
    'darkmagenta darkolivegreen darkorange darkorchid darkred darksalmon darkseagreen ' +
    'darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue ' +
    'dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite ' +
    'gold goldenrod gray green greenyellow grey honeydew hotpink indianred indigo ivory khaki ' +
    'lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan ' +
    'lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen ' +
    'lightskyblue lightslategray lightslategrey lightsteelblue lightyellow lime limegreen linen ' +
    'magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen ' +
    'mediumslateblue mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream ' +
    'mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered orchid ' +
    'palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum ' +
    'powderblue purple rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown ' +
    'seagreen seashell sienna silver skyblue slateblue slategray slategrey snow springgreen ' +
    'steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow ' +
    'yellowgreen transparent currentcolor'
  ).split(' '),
);

const HEX_COLOR = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTION_SOURCE = String.raw`(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch)\([\w\s.,%/+-]*\)`;
const COLOR_FUNCTION = new RegExp(`^${FUNCTION_SOURCE}$`, 'i');
// Mixes only plain colours: nested functions must themselves be colour functions.
const COLOR_MIX = new RegExp(String.raw`^color-mix\((?:${FUNCTION_SOURCE}|[\w\s.,%/+#-])*\)$`, 'i');

/**
 * Whether `value` is a plain colour: a hex colour, a colour function of numbers, color-mix()
 * of such colours, or a colour name. Imported sheets are outside input; anything else (urls,
 * var() that did not resolve, expressions) is not taken as a theme value.
 */
export function isColorLike(value: string): boolean {
  const v = value.trim();
  return HEX_COLOR.test(v) || COLOR_FUNCTION.test(v) || COLOR_MIX.test(v) || NAMED.has(v.toLowerCase());
}
