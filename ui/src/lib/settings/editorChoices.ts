// What the editor group of the settings dialog offers: the choices of its selects, and the
// width rule its slider and number field share. Stored values are not checked when they
// are read; only the width is brought into range as the user enters it.

export const AUTO_SAVE_CHOICES = [
  { value: 0, labelKey: 'settings.autoSave.off' },
  { value: 1, labelKey: 'settings.autoSave.1min' },
  { value: 2, labelKey: 'settings.autoSave.2min' },
  { value: 5, labelKey: 'settings.autoSave.5min' },
  { value: 10, labelKey: 'settings.autoSave.10min' },
] as const;

export const INDENT_CHOICES = [
  { value: 2, labelKey: 'settings.indent.2spaces' },
  { value: 4, labelKey: 'settings.indent.4spaces' },
  { value: 8, labelKey: 'settings.indent.8spaces' },
  { value: 'tab', labelKey: 'settings.indent.tab' },
] as const;

export type IndentChoice = (typeof INDENT_CHOICES)[number]['value'];

/** The select's text back into the stored form: "tab" or the number of spaces. */
export function indentFromChoice(value: string): IndentChoice {
  return value === 'tab' ? 'tab' : (Number(value) as 2 | 4 | 8);
}

export const FONT_CHOICES = [
  { label: 'LXGW WenKai', value: '"LXGW WenKai", "Noto Serif SC", Georgia, serif' },
  { label: 'Noto Serif SC', value: '"Noto Serif SC", Georgia, serif' },
  { label: 'System Serif', value: 'Georgia, "Times New Roman", serif' },
  { label: 'System Sans', value: '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif' },
  { label: 'Source Han Serif', value: '"Source Han Serif SC", "Noto Serif SC", Georgia, serif' },
  { label: 'PingFang SC', value: '"PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", sans-serif' },
] as const;

export const FONT_SIZES = [13, 14, 15, 16, 17, 18, 20, 22, 24] as const;
export const LINE_HEIGHTS = [1.4, 1.5, 1.6, 1.8, 2, 2.2] as const;

export const WIDTH_MIN = 480;
export const WIDTH_MAX = 9999;
export const SLIDER_MAX = 1600;
export const WIDTH_STEP = 20;

/** An entered width, rounded to a whole pixel and brought into 480 to 9999; null for no number. */
export function clampWidth(entered: number): number | null {
  if (!Number.isFinite(entered)) return null;
  return Math.min(WIDTH_MAX, Math.max(WIDTH_MIN, Math.round(entered)));
}

/** Where the slider stands for a stored width: it stops at 1600. */
export function sliderWidth(maxWidth: number): number {
  return Math.min(maxWidth, SLIDER_MAX);
}

export const PREVIEW_LINES = ['The quick brown fox jumps over the lazy dog.', '落霞与孤鹜齐飞，秋水共长天一色。'] as const;
