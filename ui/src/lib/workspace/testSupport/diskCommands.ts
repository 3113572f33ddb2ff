// Test stand-in for the core's file commands, working on real files in a temporary folder
// so that tests see the bytes a save leaves on disk. Records every call in order.
import { existsSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';

type Result<T> = { status: 'ok'; data: T } | { status: 'error'; error: string };
const ok = <T>(data: T): Result<T> => ({ status: 'ok', data });
const err = <T>(error: string): Result<T> => ({ status: 'error', error });

export class DiskCommands {
  root = mkdtempSync(join(tmpdir(), 'quillory-ws-'));
  calls: [string, ...unknown[]][] = [];
  /** Paths whose next write fails with this text. */
  failWrites = new Map<string, string>();
  /** Folders whose listing fails. */
  failListings = new Set<string>();

  path(...parts: string[]): string {
    return join(this.root, ...parts);
  }
  write(rel: string, text: string): string {
    const p = this.path(rel);
    writeFileSync(p, text);
    return p;
  }
  read(rel: string): string {
    return readFileSync(this.path(rel), 'utf8');
  }
  remove(): void {
    rmSync(this.root, { recursive: true, force: true });
  }
  named(name: string): unknown[][] {
    return this.calls.filter((c) => c[0] === name).map((c) => c.slice(1));
  }

  commands = {
    readFile: async (path: string): Promise<Result<string>> => {
      this.calls.push(['readFile', path]);
      if (!existsSync(path)) return err(`File not found: ${path}`);
      return ok(readFileSync(path, 'utf8'));
    },
    writeFile: async (path: string, content: string): Promise<Result<null>> => {
      this.calls.push(['writeFile', path, content]);
      const failure = this.failWrites.get(path);
      if (failure !== undefined) return err(failure);
      if (!existsSync(dirname(path))) return err(`File not found: Parent directory does not exist: ${dirname(path)}`);
      writeFileSync(path, content);
      return ok(null);
    },
    listDirectory: async (path: string, showHidden: boolean | null): Promise<Result<unknown[]>> => {
      this.calls.push(['listDirectory', path, showHidden]);
      if (this.failListings.has(path) || !existsSync(path)) return err(`File not found: ${path}`);
      const names = readdirSync(path).filter((n) => showHidden || !n.startsWith('.'));
      return ok(
        names.map((name) => {
          const s = statSync(join(path, name));
          return { name, path: join(path, name), is_dir: s.isDirectory(), size: s.size, mtime: Math.trunc(s.mtimeMs), ctime: null };
        }),
      );
    },
    registerWriteIgnore: async (path: string): Promise<Result<null>> => {
      this.calls.push(['registerWriteIgnore', path]);
      return ok(null);
    },
    registerOpenFile: async (path: string): Promise<Result<null>> => {
      this.calls.push(['registerOpenFile', path]);
      return ok(null);
    },
    unregisterOpenFile: async (path: string): Promise<Result<null>> => {
      this.calls.push(['unregisterOpenFile', path]);
      return ok(null);
    },
    renameItem: async (oldPath: string, newName: string, bump: boolean | null): Promise<Result<string>> => {
      this.calls.push(['renameItem', oldPath, newName, bump]);
      let target = join(dirname(oldPath), newName);
      for (let n = 2; existsSync(target) && bump; n++) {
        target = join(dirname(oldPath), newName.replace(/(\.[^.]*)?$/, (ext) => ` ${n}${ext}`));
      }
      if (existsSync(target)) return err(`Already exists: ${target}`);
      try {
        renameSync(oldPath, target);
      } catch (e) {
        return err(`IO error: ${(e as Error).message}`);
      }
      return ok(target);
    },
    broadcastFileRenamed: async (oldPath: string, newPath: string): Promise<Result<null>> => {
      this.calls.push(['broadcastFileRenamed', oldPath, newPath]);
      return ok(null);
    },
    deleteItem: async (path: string): Promise<Result<null>> => {
      this.calls.push(['deleteItem', path]);
      rmSync(path, { recursive: true, force: true });
      return ok(null);
    },
  };
}

export const nameOf = (p: string): string => basename(p);
