// The theme record: a named set of values for the `--quillory-` style variables.

export interface Theme {
  id: string;
  name: string;
  dark: boolean;
  /** Variable name (with its leading "--") to value. */
  vars: Record<string, string>;
}
