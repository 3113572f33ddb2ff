// The placeholder engine of templates and new-file names: {date}, {time}, {datetime},
// {filename} and {project}, the three time names also with a format ({date:YYMMDD}).
// Any other name in braces stays as written, so the naming engine's own slots ({N},
// {title}) pass through. Dates are local time.

export interface PlaceholderContext {
  date: string;
  time: string;
  datetime: string;
  /** The active file's name without its extension; "" without a file. */
  filename: string;
  /** The project folder's name; "" without a project. */
  project: string;
  /** The instant the formatted placeholders use. */
  _now: Date;
}

export interface PlaceholderContextOptions {
  activeFilePath?: string | null;
  projectDir?: string | null;
  now?: Date;
}

const KNOWN = new Set(['date', 'time', 'datetime', 'filename', 'project']);
const TIME_NAMES = new Set(['date', 'time', 'datetime']);
const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9_-]*)(?::([^}]*))?\}/g;
const TOKENS = ['YYYY', 'YY', 'MM', 'M', 'DD', 'D', 'HH', 'mm', 'ss'] as const;

const pad2 = (n: number): string => (n < 10 ? `0${n}` : String(n));

function tokenValue(token: (typeof TOKENS)[number], d: Date): string {
  switch (token) {
    case 'YYYY':
      return String(d.getFullYear());
    case 'YY':
      return pad2(((d.getFullYear() % 100) + 100) % 100);
    case 'MM':
      return pad2(d.getMonth() + 1);
    case 'M':
      return String(d.getMonth() + 1);
    case 'DD':
      return pad2(d.getDate());
    case 'D':
      return String(d.getDate());
    case 'HH':
      return pad2(d.getHours());
    case 'mm':
      return pad2(d.getMinutes());
    case 'ss':
      return pad2(d.getSeconds());
  }
}

function isoOffset(d: Date): string {
  const minutes = -d.getTimezoneOffset();
  const sign = minutes < 0 ? '-' : '+';
  const abs = Math.abs(minutes);
  return `${sign}${pad2(Math.floor(abs / 60))}:${pad2(abs % 60)}`;
}

/** The instant in the format's tokens (YYYY YY MM M DD D HH mm ss), or "timestamp" / "iso". */
export function formatDate(now: Date, format: string): string {
  if (format === 'timestamp') return String(Math.floor(now.getTime() / 1000));
  if (format === 'iso') return `${formatDate(now, 'YYYY-MM-DDTHH:mm:ss')}${isoOffset(now)}`;
  let out = '';
  let i = 0;
  while (i < format.length) {
    const token = TOKENS.find((t) => format.startsWith(t, i));
    if (token === undefined) {
      out += format[i];
      i++;
    } else {
      out += tokenValue(token, now);
      i += token.length;
    }
  }
  return out;
}

/** The last segment of a path; either slash separates, trailing ones are ignored. */
function lastSegment(path: string): string {
  const parts = path.replace(/[/\\]+$/, '').split(/[/\\]+/);
  return parts[parts.length - 1] ?? '';
}

/** A file name without the text from its last dot, unless that dot is its first character. */
function stem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export function buildPlaceholderContext(options: PlaceholderContextOptions = {}): PlaceholderContext {
  const now = options.now ?? new Date();
  const date = formatDate(now, 'YYYY-MM-DD');
  const time = formatDate(now, 'HH:mm');
  return {
    date,
    time,
    datetime: `${date} ${time}`,
    filename: options.activeFilePath ? stem(lastSegment(options.activeFilePath)) : '',
    project: options.projectDir ? lastSegment(options.projectDir) : '',
    _now: now,
  };
}

/** The text with every known placeholder filled in one left-to-right pass. */
export function expandPlaceholders(text: string, context: PlaceholderContext): string {
  return text.replace(PLACEHOLDER, (match: string, name: string, format: string | undefined) => {
    if (!KNOWN.has(name)) return match;
    if (TIME_NAMES.has(name) && format) return formatDate(context._now, format);
    return context[name as 'date' | 'time' | 'datetime' | 'filename' | 'project'];
  });
}
