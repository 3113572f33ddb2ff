import { describe, expect, it } from 'vitest';
import {
  acceptFiles,
  computeHunk,
  extractChangeSets,
  rejectAll,
  rejectFile,
  resolveInProject,
  type ApplyChangesCard,
  type FileAccess,
} from './changeSets';

const fence = (body: string) => '```quillory-change-set\n' + body + '\n```';
const file = (over: Record<string, unknown> = {}) => ({ path: 'a.md', status: 'modify', proposedText: 'new\n', ...over });

describe('extractChangeSets', () => {
  it('finds each block in order and keeps only valid files', () => {
    const text = [
      'intro',
      fence(JSON.stringify({ summary: 'One', files: [file(), file({ path: '  ' }), file({ status: 'delete' }), file({ proposedText: 3 })] })),
      fence('{not json'),
      fence(JSON.stringify({ files: [file({ path: 'b.md' })] })),
      fence(JSON.stringify({ summary: 'none', files: [file({ path: '' })] })),
      fence(JSON.stringify({ summary: '  ', files: 'x' })),
      '```quillory-change-set{"summary":"tight","files":[{"path":"c.md","status":"create","proposedText":"c"}]}```',
    ].join('\n');
    const sets = extractChangeSets(text, 'sess-1');
    expect(sets.map((s) => [s.summary, s.files.map((f) => f.path)])).toEqual([
      ['One', ['a.md']],
      ['Proposed changes', ['b.md']],
      ['tight', ['c.md']],
    ]);
    expect(sets[0].sourceSessionId).toBe('sess-1');
    expect(new Set(sets.map((s) => s.id)).size).toBe(3);
    expect(sets[0].files[0].originalText).toBeNull();
  });

  it('ends a block at the first closing fence, even inside a JSON string', () => {
    expect(extractChangeSets(fence(JSON.stringify({ files: [file({ proposedText: 'x```y' })] })), 's')).toEqual([]);
  });

  it('keeps given hunks and computes missing ones', () => {
    const [set] = extractChangeSets(fence(JSON.stringify({ files: [file({ hunks: [{ custom: 1 }] }), file({ originalText: 'a\nb\n', proposedText: 'a\nc\nd' })] })), 's');
    expect(set.files[0].hunks).toEqual([{ custom: 1 }]);
    expect(set.files[1].hunks).toEqual([computeHunk('a\nb\n', 'a\nc\nd')]);
  });
});

describe('computeHunk', () => {
  it.each([
    ['final line feed only', 'a\nb\n', 'a\nb', [['context', 'a'], ['context', 'b']], 2, 2],
    ['changed line', 'a\nb', 'a\nB', [['context', 'a'], ['removed', 'b'], ['added', 'B']], 2, 2],
    ['no alignment', 'a\nb', 'x\na\nb', [['removed', 'a'], ['added', 'x'], ['removed', 'b'], ['added', 'a'], ['added', 'b']], 2, 3],
    ['from nothing', null, 'n', [['removed', ''], ['added', 'n']], 1, 1],
  ])('%s', (_what, before, after, lines, oldLines, newLines) => {
    const h = computeHunk(before as string | null, after as string);
    expect(h.lines.map((l) => [l.kind, l.text])).toEqual(lines);
    expect([h.oldStart, h.oldLines, h.newStart, h.newLines]).toEqual([1, oldLines, 1, newLines]);
  });
});

describe('resolveInProject', () => {
  it.each([
    ['chapters/one.md', '/p/book/chapters/one.md'],
    ['./a/../b.md', '/p/book/b.md'],
    ['/p/book/x.md', '/p/book/x.md'],
    ['../other/x.md', null],
    ['a/../../x.md', null],
    ['/p/bookshelf/x.md', null],
    ['/etc/passwd', null],
    ['/p/book', null],
  ])('%s', (path, expected) => {
    expect(resolveInProject('/p/book/', path)).toBe(expected);
  });
});

class MemoryFiles implements FileAccess {
  files = new Map<string, string>();
  writes: string[] = [];
  failWrites = '';
  async read(path: string) {
    const text = this.files.get(path);
    return text === undefined ? ({ ok: false } as const) : ({ ok: true, text } as const);
  }
  async write(path: string, text: string) {
    if (this.failWrites) return { ok: false, error: this.failWrites } as const;
    this.writes.push(path);
    this.files.set(path, text);
    return { ok: true } as const;
  }
}

function card(files: Record<string, unknown>[]): ApplyChangesCard {
  const [set] = extractChangeSets(fence(JSON.stringify({ files })), 's');
  return { kind: 'apply-changes', changeSet: set };
}

describe('accepting and rejecting', () => {
  it('writes a matching modify once, then reports the change', async () => {
    const fs = new MemoryFiles();
    fs.files.set('/proj/a.md', 'old\n');
    const c = card([file({ originalText: 'old\n' })]);
    const once = await acceptFiles(c, 0, '/proj', fs);
    expect(once.status).toBe('accepted');
    expect(fs.files.get('/proj/a.md')).toBe('new\n');
    const twice = await acceptFiles(once, 0, '/proj', fs);
    expect(twice.status).toBe('conflict');
    expect(twice.changeSet.files[0].conflict).toBe('File changed since proposal was generated.');
    expect(c.status).toBeUndefined();
  });

  it.each([
    ['modify of a missing file', file(), undefined, 'Target file does not exist.'],
    ['create over an existing file', file({ status: 'create' }), 'there', 'Target file already exists.'],
    ['outside the project', file({ path: '../escape.md', status: 'create' }), undefined, 'Path is outside the project.'],
    ['absolute outside the project', file({ path: '/tmp/x.md', status: 'create' }), undefined, 'Path is outside the project.'],
  ])('%s is refused', async (_what, f, existing, message) => {
    const fs = new MemoryFiles();
    if (existing !== undefined) fs.files.set('/proj/a.md', existing);
    const out = await acceptFiles(card([f]), 0, '/proj', fs);
    expect([out.status, out.changeSet.files[0].conflict]).toEqual(['conflict', message]);
    expect(fs.writes).toEqual([]);
  });

  it('overwrites when the proposal has no original text', async () => {
    const fs = new MemoryFiles();
    fs.files.set('/proj/a.md', 'anything');
    expect((await acceptFiles(card([file()]), 0, '/proj', fs)).status).toBe('accepted');
    expect(fs.files.get('/proj/a.md')).toBe('new\n');
  });

  it('shows a failed write as the file conflict', async () => {
    const fs = new MemoryFiles();
    fs.failWrites = 'Permission denied (os error 13)';
    const out = await acceptFiles(card([file({ status: 'create' })]), 0, '/proj', fs);
    expect([out.status, out.changeSet.files[0].conflict]).toEqual(['conflict', 'Permission denied (os error 13)']);
  });

  it('accept all ends with the last file status and keeps earlier conflicts', async () => {
    const fs = new MemoryFiles();
    const out = await acceptFiles(card([file(), file({ path: 'b.md', status: 'create' })]), null, '/proj', fs);
    expect(out.status).toBe('accepted');
    expect(out.changeSet.files.map((f) => f.conflict)).toEqual(['Target file does not exist.', undefined]);
    expect(fs.writes).toEqual(['/proj/b.md']);
  });

  it('rejects one file or the whole card', () => {
    const c = card([file()]);
    const one = rejectFile(c, 0);
    expect([one.status, one.changeSet.files.length]).toEqual(['rejected', 0]);
    const all = rejectAll(card([file(), file({ path: 'b.md' })]));
    expect([all.status, all.changeSet.files.length]).toEqual(['rejected', 2]);
  });
});
