import { describe, expect, it } from 'vitest';
import { formatSize, formatTaken, snapshotDetail } from './snapshotFormat';

describe('the snapshot row', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [3 * 1024 * 1024, '3.0 MB'],
    [5 * 1024 * 1024 * 1024, '5120.0 MB'],
  ])('%i bytes read %s', (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it('joins the date, the file count and the size with middle dots', () => {
    const meta = { timestamp: 1700000000, file_count: 12, total_bytes: 1536 };
    expect(snapshotDetail(meta)).toBe(`${new Date(1700000000 * 1000).toLocaleString()} \u00b7 12 files \u00b7 1.5 KB`);
    expect(formatTaken(1700000000)).toBe(new Date(1700000000000).toLocaleString());
  });
});
