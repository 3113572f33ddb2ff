// Types of the font-face generator, which stays plain JavaScript so Node runs it directly.
export const CJK_RANGES: [number, number][];
export const FAMILY: string;
export const PACKAGE_CSS: string;
export function parseUnicodeRange(text: string): [number, number][];
export function intersectRanges(ranges: [number, number][], limits: [number, number][]): [number, number][];
export function cjkFontFaces(css: string, packageDir?: string): string;
export function readSheets(here?: string): Promise<{ packageCss: string; committed: string }>;
