import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildPlaceholderContext, expandPlaceholders, formatDate } from './placeholders';

// 09:07:00 on 5 March 2026 in Shanghai (UTC+08:00); 20:07 on 4 March in New York (UTC-05:00).
const INSTANT = new Date('2026-03-05T01:07:00Z');
// The zone Node reads its local time from; changing it takes effect at once.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process!.env;
const savedTz = env.TZ;

function inZone(tz: string, offsetMinutes: number): void {
  env.TZ = tz;
  // The test means nothing if the zone did not take.
  expect(new Date(INSTANT).getTimezoneOffset()).toBe(offsetMinutes);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(INSTANT);
});
afterEach(() => {
  vi.useRealTimers();
  if (savedTz === undefined) delete env.TZ;
  else env.TZ = savedTz;
});

const expandNow = (text: string, options: { activeFilePath?: string | null; projectDir?: string | null } = {}): string =>
  expandPlaceholders(text, buildPlaceholderContext(options));

describe('placeholders at a fixed instant', () => {
  it.each<[string, number, [string, string][]]>([
    [
      'Asia/Shanghai',
      -480,
      [
        ['{date}', '2026-03-05'],
        ['{time}', '09:07'],
        ['{datetime}', '2026-03-05 09:07'],
        ['{date:YYYYMMDD-HHmmss}', '20260305-090700'],
        ['{date:YY/M/D}', '26/3/5'],
        ['{time:YYYY}', '2026'],
        ['{datetime:iso}', '2026-03-05T09:07:00+08:00'],
        ['{date:timestamp}', '1772672820'],
        ['{date:YYMMDD}-{N}', '260305-{N}'],
        ['{date:Week of YYYY-MM-DD}', 'Week of 2026-03-05'],
      ],
    ],
    [
      'America/New_York',
      300,
      [
        ['{date}', '2026-03-04'],
        ['{time}', '20:07'],
        ['{datetime}', '2026-03-04 20:07'],
        ['{date:YYYYMMDD-HHmmss}', '20260304-200700'],
        ['{date:YY/M/D}', '26/3/4'],
        ['{datetime:iso}', '2026-03-04T20:07:00-05:00'],
        ['{date:timestamp}', '1772672820'],
        ['{date:YYMMDD}-{N}', '260304-{N}'],
      ],
    ],
    ['UTC', 0, [['{date:iso}', '2026-03-05T01:07:00+00:00']]],
    ['Asia/Kolkata', -330, [['{date:iso}', '2026-03-05T06:37:00+05:30']]],
  ])('in %s', (tz, offset, cases) => {
    inZone(tz, offset);
    for (const [text, expected] of cases) expect(expandNow(text), text).toBe(expected);
  });

  it('formats single-digit parts padded or bare, and copies what is no token', () => {
    inZone('UTC', 0);
    const early = new Date(2009, 0, 2, 3, 4, 5);
    expect(formatDate(early, 'YYYY-MM-DD HH:mm:ss')).toBe('2009-01-02 03:04:05');
    expect(formatDate(early, 'YY M D')).toBe('09 1 2');
    expect(formatDate(early, 'H m s Y yyyy dd')).toBe('H m s Y yyyy dd');
    expect(formatDate(new Date(-1500), 'timestamp')).toBe('-2');
  });
});

describe('expanding', () => {
  beforeEach(() => inZone('Asia/Shanghai', -480));

  it.each<[string | null, string]>([
    ['C:\\notes\\chapter.one.md', 'chapter.one'],
    ['C:\\notes\\.draft', '.draft'],
    ['/books/novel/第1章.md', '第1章'],
    ['/books/novel/README', 'README'],
    [null, ''],
  ])('{filename} of %s is %j', (path, expected) => {
    expect(expandNow('{filename}', { activeFilePath: path })).toBe(expected);
    expect(expandNow('{filename:YYYY}', { activeFilePath: path })).toBe(expected);
  });

  it.each<[string | null, string]>([
    ['C:\\books\\novel\\', 'novel'],
    ['/home/me/books/saga//', 'saga'],
    [null, ''],
  ])('{project} of %s is %j', (dir, expected) => {
    expect(expandNow('{project}', { projectDir: dir })).toBe(expected);
  });

  it('leaves other names, capitals and unclosed braces as written, in one pass', () => {
    expect(expandNow('{title} {Date} {N} {2N} {date {date:} {x:y}')).toBe('{title} {Date} {N} {2N} {date 2026-03-05 {x:y}');
    // Replacement text is not scanned again.
    expect(expandNow('{filename}', { activeFilePath: '/a/{date}.md' })).toBe('{date}');
  });
});
