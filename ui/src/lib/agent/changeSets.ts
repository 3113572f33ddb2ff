// Whole-file changes an agent proposes in a fenced "quillory-change-set" block of its
// reply: finding them, showing them as hunks, and checking each file before it is written.
// Paths come from the agent's reply, so each one is resolved against the project folder
// and one that lands outside it is refused rather than written.

export interface HunkLine {
  kind: 'context' | 'removed' | 'added';
  text: string;
}
export interface Hunk {
  oldStart: number;
  oldLines: number;
  newStart: number;
  newLines: number;
  lines: HunkLine[];
}
export interface ChangeFile {
  path: string;
  status: 'modify' | 'create';
  originalText: string | null;
  proposedText: string;
  hunks: unknown[];
  conflict?: string;
}
export interface ChangeSet {
  id: string;
  sourceSessionId: string;
  createdAt: string;
  summary: string;
  files: ChangeFile[];
}
export type ChangeSetStatus = 'accepted' | 'rejected' | 'conflict';
export interface ApplyChangesCard {
  kind: 'apply-changes';
  changeSet: ChangeSet;
  status?: ChangeSetStatus;
}

export const OUTSIDE_PROJECT = 'Path is outside the project.';

function newId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `changes-${Date.now().toString(36)}-${Math.floor(Math.random() * 1e6).toString(36)}`;
}

function toFile(v: unknown): ChangeFile | null {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  if (typeof o.path !== 'string' || o.path.trim() === '') return null;
  if (o.status !== 'modify' && o.status !== 'create') return null;
  if (typeof o.proposedText !== 'string') return null;
  const originalText = typeof o.originalText === 'string' ? o.originalText : null;
  const hunks = Array.isArray(o.hunks) ? o.hunks : [computeHunk(originalText, o.proposedText)];
  return { path: o.path, status: o.status, originalText, proposedText: o.proposedText, hunks };
}

export function extractChangeSets(text: string, source: string): ChangeSet[] {
  const sets: ChangeSet[] = [];
  const block = /```quillory-change-set\s*([\s\S]*?)```/g;
  for (const m of text.matchAll(block)) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(m[1]);
    } catch {
      continue;
    }
    const o = (typeof parsed === 'object' && parsed !== null ? parsed : {}) as Record<string, unknown>;
    const files = (Array.isArray(o.files) ? o.files : []).map(toFile).filter((f): f is ChangeFile => f !== null);
    if (files.length === 0) continue;
    const summary = typeof o.summary === 'string' && o.summary.trim() !== '' ? o.summary : 'Proposed changes';
    sets.push({ id: newId(), sourceSessionId: source, createdAt: new Date().toISOString(), summary, files });
  }
  return sets;
}

export function computeHunk(originalText: string | null, proposedText: string): Hunk {
  const split = (t: string) => (t.endsWith('\n') ? t.slice(0, -1) : t).split('\n');
  const before = split(originalText ?? '');
  const after = split(proposedText);
  const lines: HunkLine[] = [];
  for (let i = 0; i < Math.max(before.length, after.length); i++) {
    if (before[i] === after[i]) {
      lines.push({ kind: 'context', text: before[i] });
      continue;
    }
    if (i < before.length) lines.push({ kind: 'removed', text: before[i] });
    if (i < after.length) lines.push({ kind: 'added', text: after[i] });
  }
  return { oldStart: 1, oldLines: before.length, newStart: 1, newLines: after.length, lines };
}

// Lexical resolution of `path` against the project folder: null when it leaves it.
export function resolveInProject(projectDir: string, path: string): string | null {
  const root = normalize(projectDir);
  const full = normalize(path.startsWith('/') ? path : `${root}/${path}`);
  if (full === null || root === null) return null;
  const prefix = root.endsWith('/') ? root : `${root}/`;
  return full.startsWith(prefix) ? full : null;
}

function normalize(p: string): string | null {
  const out: string[] = [];
  for (const part of p.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (out.length === 0) return null;
      out.pop();
    } else out.push(part);
  }
  return `/${out.join('/')}`;
}

export interface FileAccess {
  read(path: string): Promise<{ ok: true; text: string } | { ok: false }>;
  write(path: string, text: string): Promise<{ ok: true } | { ok: false; error: string }>;
}

// Checks one file against what is on disk and writes it when nothing stands in the way;
// answers null when written, else the text to show as the file's conflict.
export async function applyFile(file: ChangeFile, projectDir: string | null, fs: FileAccess): Promise<string | null> {
  const target = projectDir ? resolveInProject(projectDir, file.path) : file.path.startsWith('/') ? file.path : null;
  if (target === null) return OUTSIDE_PROJECT;
  const current = await fs.read(target);
  if (file.status === 'modify' && !current.ok) return 'Target file does not exist.';
  if (file.status === 'create' && current.ok) return 'Target file already exists.';
  if (file.originalText !== null && current.ok && current.text !== file.originalText)
    return 'File changed since proposal was generated.';
  const written = await fs.write(target, file.proposedText);
  return written.ok ? null : written.error;
}

// The card after accepting `index` (or every file, in order, when index is null).
export async function acceptFiles(
  card: ApplyChangesCard,
  index: number | null,
  projectDir: string | null,
  fs: FileAccess,
): Promise<ApplyChangesCard> {
  const files = card.changeSet.files.map((f) => ({ ...f }));
  let status = card.status;
  const indexes = index === null ? files.map((_, i) => i) : [index];
  for (const i of indexes) {
    const file = files[i];
    if (!file) continue;
    const conflict = await applyFile(file, projectDir, fs);
    if (conflict === null) {
      status = 'accepted';
    } else {
      file.conflict = conflict;
      status = 'conflict';
    }
  }
  return { ...card, status, changeSet: { ...card.changeSet, files } };
}

export function rejectFile(card: ApplyChangesCard, index: number): ApplyChangesCard {
  const files = card.changeSet.files.filter((_, i) => i !== index);
  return { ...card, status: 'rejected', changeSet: { ...card.changeSet, files } };
}

export function rejectAll(card: ApplyChangesCard): ApplyChangesCard {
  return { ...card, status: 'rejected' };
}
