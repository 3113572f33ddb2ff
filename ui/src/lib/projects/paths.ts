// Path helpers of the front end. Paths arrive in either separator style (a project may sit
// on a Windows share or come from a drag), so both "/" and "\" separate everywhere here.
const isSeparator = (c: string): boolean => c === '/' || c === '\\';

function withoutTrailingSeparators(path: string): string {
  let end = path.length;
  while (end > 0 && isSeparator(path[end - 1])) end--;
  return path.slice(0, end);
}

function lastSeparator(path: string): number {
  return Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

/** The last component; the whole text when it has no separator. */
export function baseName(path: string): string {
  const trimmed = withoutTrailingSeparators(path);
  return trimmed.slice(lastSeparator(trimmed) + 1);
}

/** The text before the last separator, or "" when there is none or it is the first character. */
export function parentPath(path: string): string {
  const trimmed = withoutTrailingSeparators(path);
  const at = lastSeparator(trimmed);
  return at <= 0 ? '' : trimmed.slice(0, at);
}

/** Joins with the folder's own separator: "\" only for a folder written purely with backslashes. */
export function joinPath(base: string, name: string): string {
  if (base === '') return name;
  const separator = base.includes('\\') && !base.includes('/') ? '\\' : '/';
  let start = 0;
  while (start < name.length && isSeparator(name[start])) start++;
  return withoutTrailingSeparators(base) + separator + name.slice(start);
}

/** True when `path` lies below `folder`; a path is not inside itself. */
export function isPathInside(path: string, folder: string): boolean {
  // Windows paths compare without regard to case, like the file system they live on.
  const windowsLike = (s: string): boolean => /[A-Za-z]:/.test(s) || s.includes('\\');
  const fold = windowsLike(path) || windowsLike(folder);
  let p = path.replace(/\\/g, '/');
  let f = folder.replace(/\\/g, '/').replace(/\/+$/, '');
  if (fold) {
    p = p.toLowerCase();
    f = f.toLowerCase();
  }
  return p.startsWith(`${f}/`);
}
