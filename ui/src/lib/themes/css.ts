// A theme as style-sheet text, for documents that carry the theme outside the page (the HTML
// export). Theme values can come from imported files or edited storage, so a declaration that
// could end the block, open another rule or close the surrounding <style> is left out.
import type { Theme } from './types';

const CUSTOM_PROPERTY = /^--[\w-]+$/;
// "<" and ">" could close a <style> element; "{", "}" and ";" could end the declaration or the
// block; "\" escapes and comments could hide the rest of the sheet; control characters
// include line breaks that would split the declaration.
// eslint-disable-next-line no-control-regex
const UNSAFE_VALUE = /[<>{};\\\u0000-\u001f\u007f]|\/\*|\*\//;

function balancedQuotes(value: string): boolean {
  return (value.split('"').length - 1) % 2 === 0 && (value.split("'").length - 1) % 2 === 0;
}

/** Whether `name: value` can stand as one declaration without changing the sheet around it. */
export function isSafeDeclaration(name: string, value: unknown): value is string {
  return (
    CUSTOM_PROPERTY.test(name) &&
    typeof value === 'string' &&
    !UNSAFE_VALUE.test(value) &&
    balancedQuotes(value)
  );
}

export function themeToCss(theme: Theme): string {
  const lines = [':root {'];
  for (const [name, value] of Object.entries(theme.vars)) {
    if (isSafeDeclaration(name, value)) lines.push(`  ${name}: ${value};`);
  }
  lines.push('}');
  return lines.join('\n');
}
