// The result object of the command bindings: a command's failure becomes a value the
// caller branches on, while a failure of the page itself (an Error) still throws.

export type Result<T, E> = { status: 'ok'; data: T } | { status: 'error'; error: E };

export async function wrapResult<T, E = string>(call: Promise<T>): Promise<Result<T, E>> {
  try {
    return { status: 'ok', data: await call };
  } catch (e) {
    // An Error means the call itself broke (the IPC channel), not the command.
    if (e instanceof Error) throw e;
    return { status: 'error', error: e as E };
  }
}
