// The workspace's disk stand-in with the commands the sidebar adds: creating, moving and
// duplicating on real files, numbering taken names the way the core does.
import { cpSync, existsSync, mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { DiskCommands } from '../../workspace/testSupport/diskCommands';

type Result<T> = { status: 'ok'; data: T } | { status: 'error'; error: string };
const ok = <T>(data: T): Result<T> => ({ status: 'ok', data });
const err = <T>(error: string): Result<T> => ({ status: 'error', error });

/** "{stem} {n}{ext}" from 2 on, the first free one. */
function free(dir: string, name: string, numbered: (n: number) => string): string {
  let target = join(dir, name);
  for (let n = 2; existsSync(target); n++) target = join(dir, numbered(n));
  return target;
}
const splitExt = (name: string): [string, string] => {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
};

export class SidebarDisk extends DiskCommands {
  constructor() {
    super();
    Object.assign(this.commands, this.more);
  }

  more = {
    createFile: async (dir: string, name: string): Promise<Result<string>> => {
      this.calls.push(['createFile', dir, name]);
      if (!existsSync(dir)) return err(`File not found: ${dir}`);
      const [stem, ext] = splitExt(name);
      const target = free(dir, name, (n) => `${stem} ${n}${ext}`);
      writeFileSync(target, '');
      return ok(target);
    },
    createDirectory: async (dir: string, name: string): Promise<Result<string>> => {
      this.calls.push(['createDirectory', dir, name]);
      const target = free(dir, name, (n) => `${name} ${n}`);
      mkdirSync(target);
      return ok(target);
    },
    moveItem: async (source: string, targetDir: string): Promise<Result<string>> => {
      this.calls.push(['moveItem', source, targetDir]);
      if (dirname(source) === targetDir) return err('Invalid input: Source is already in the target directory');
      if (targetDir === source || targetDir.startsWith(`${source}/`)) {
        return err('Invalid input: Cannot move a folder into its own descendant');
      }
      const [stem, ext] = splitExt(basename(source));
      const target = free(targetDir, basename(source), (n) => `${stem} ${n}${ext}`);
      renameSync(source, target);
      return ok(target);
    },
    duplicateFile: async (path: string): Promise<Result<string>> => {
      this.calls.push(['duplicateFile', path]);
      const [stem, ext] = splitExt(basename(path));
      const target = free(dirname(path), `${stem} copy${ext}`, (n) => `${stem} copy ${n}${ext}`);
      cpSync(path, target);
      return ok(target);
    },
    revealInFileManager: async (path: string): Promise<Result<null>> => {
      this.calls.push(['revealInFileManager', path]);
      return ok(null);
    },
  };
}
