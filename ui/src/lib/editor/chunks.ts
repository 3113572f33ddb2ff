// Cutting a file too large to edit into smaller files: at each level-1 heading, or into
// runs of 5000 lines when the headings give no more than one part.
import type { Result } from '../result';

export const CHUNK_LINES = 5000;

export interface ChunkPart {
  name: string;
  content: string;
}

export function chunkName(n: number): string {
  return `part-${String(n).padStart(3, '0')}`;
}

export function splitIntoParts(text: string): ChunkPart[] {
  const lines = text.split('\n');
  const byHeading: string[][] = [];
  let current: string[] = [];
  for (const line of lines) {
    if (line.startsWith('# ') && current.length > 0) {
      byHeading.push(current);
      current = [];
    }
    current.push(line);
  }
  if (current.length > 0) byHeading.push(current);

  let groups = byHeading;
  if (groups.length <= 1) {
    groups = [];
    for (let i = 0; i < lines.length; i += CHUNK_LINES) groups.push(lines.slice(i, i + CHUNK_LINES));
  }
  return groups.map((g, i) => ({ name: chunkName(i + 1), content: g.map((l) => l + '\n').join('') }));
}

export interface ChunkIo {
  createDirectory(parent: string, name: string): Promise<Result<string, string>>;
  createFile(parent: string, name: string): Promise<Result<string, string>>;
  writeFile(path: string, content: string): Promise<Result<null, string>>;
}

export interface ChunkResult {
  /** The folder the parts went into, as the core named it. */
  folder: string;
  written: number;
  errors: string[];
}

/**
 * Writes the parts into a new "{base}-chunks" folder of the project. Every step's result
 * is checked and each part is written to the path its creation returned, so nothing is
 * reported as split that was not written.
 */
export async function writeChunks(io: ChunkIo, projectDir: string, base: string, parts: readonly ChunkPart[]): Promise<ChunkResult | { error: string }> {
  const dir = await io.createDirectory(projectDir, `${base}-chunks`);
  if (dir.status !== 'ok') return { error: dir.error };
  const folder = dir.data;
  const errors: string[] = [];
  let written = 0;
  for (const part of parts) {
    const file = `${part.name}.md`;
    const created = await io.createFile(folder, file);
    if (created.status !== 'ok') {
      errors.push(`${file}: ${created.error}`);
      continue;
    }
    const write = await io.writeFile(created.data, part.content);
    if (write.status !== 'ok') errors.push(`${file}: ${write.error}`);
    else written++;
  }
  return { folder, written, errors };
}
