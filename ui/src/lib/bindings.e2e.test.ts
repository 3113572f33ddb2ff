// @vitest-environment node
// From the generated bindings through the real command dispatcher: './ipc' is replaced
// by a channel to quillory_invoke_stdio (the core's dispatcher over standard input and
// output). The core's test suite runs this file with QUILLORY_INVOKE_STDIO set.
import { afterAll, describe, expect, it, vi } from 'vitest';

type Answer = { id: number; ok: boolean; value: unknown };
type Proc = {
  stdin: { write(s: string): void; end(): void };
  stdout: { on(e: 'data', f: (chunk: { toString(): string }) => void): void };
  on(e: 'exit', f: (code: number) => void): void;
};

const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};
const binary = env.QUILLORY_INVOKE_STDIO;
const scratch = env.QUILLORY_E2E_DIR;
// A command that is not built yet and takes no arguments, chosen by the core's test.
const notBuilt = env.QUILLORY_E2E_NOT_BUILT ?? '';
const rawBindings = new Set([
  'is_portable_mode',
  'get_pending_open_files',
  'get_pending_open_projects',
  'route_single_file_open_cmd',
  'log_startup_phase',
  'claude_cli_detect',
  'set_window_appearance',
]);

const channel = await (async () => {
  if (!binary) return null;
  // Node's modules are loaded by name so the front end's build needs no Node types.
  const childProcess = 'node:child_process';
  const { spawn } = (await import(/* @vite-ignore */ childProcess)) as {
    spawn(cmd: string, args: string[], opts: object): Proc;
  };
  const proc = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = new Map<number, (a: Answer) => void>();
  let buffered = '';
  proc.stdout.on('data', (chunk) => {
    buffered += chunk.toString();
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const answer = JSON.parse(buffered.slice(0, nl)) as Answer;
      buffered = buffered.slice(nl + 1);
      waiting.get(answer.id)?.(answer);
      waiting.delete(answer.id);
    }
  });
  const exited = new Promise<number>((ok) => proc.on('exit', ok));
  let next = 1;
  return {
    // The shell's invoke: resolves with the decoded value, rejects with the decoded error.
    invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
      const id = next++;
      const answered = new Promise<Answer>((ok) => waiting.set(id, ok));
      proc.stdin.write(JSON.stringify({ id, cmd, args }) + '\n');
      return answered.then((a) => (a.ok ? a.value : Promise.reject(a.value)));
    },
    close(): Promise<number> {
      proc.stdin.end();
      return exited;
    },
  };
})();

vi.mock('./ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => channel!.invoke(cmd, args),
}));

const { commands } = await import('./bindings');

describe.skipIf(!channel || !scratch)('bindings against the core', () => {
  afterAll(async () => {
    expect(await channel!.close()).toBe(0);
  });

  it('reads a file through a built command', async () => {
    await expect(commands.readFile(`${scratch}/chapter.md`)).resolves.toEqual({
      status: 'ok',
      data: '# Chapter\n“One” line\n',
    });
    await expect(commands.readFile(`${scratch}/missing.md`)).resolves.toEqual({
      status: 'error',
      error: `File not found: ${scratch}/missing.md`,
    });
  });

  it.skipIf(!notBuilt)('answers a command that is not built yet with its error text', async () => {
    const name = notBuilt.replace(/_([a-z0-9])/g, (_m, c: string) => c.toUpperCase());
    const binding = (commands as unknown as Record<string, () => Promise<unknown>>)[name];
    const text = `Not implemented yet: ${notBuilt}`;
    if (rawBindings.has(notBuilt)) {
      // A raw binding rejects with the plain text.
      await expect(binding()).rejects.toBe(text);
    } else {
      await expect(binding()).resolves.toEqual({ status: 'error', error: text });
    }
  });

  it('reports a missing required argument with the dispatcher text', async () => {
    // @ts-expect-error: a caller may leave a parameter out; the key is then not sent
    await expect(commands.ropeClose()).resolves.toEqual({
      status: 'error',
      error: 'invalid args `fileId` for command `rope_close`: command rope_close missing required key fileId',
    });
  });
});
