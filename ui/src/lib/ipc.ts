// The page's side of the shell: commands, events, and the shell's own services
// (window, dialogs, opening addresses, process). Everything goes through one message
// channel whose answers are envelopes, so a failed command rejects with its plain
// error value (a string), never an Error. A large answer (a whole file's text) comes
// apart from its envelope, so that the shell's window thread never handles it: as the
// string itself when it is one, else as the bytes of its JSON text for the page to parse.

type Envelope = { ok: unknown } | { err: unknown } | { large: number; failed: boolean };

// Messages and answers cross the channel as JSON text: an object handed over as a value
// arrives with its keys in no fixed order, while parsed text keeps the order written.
interface Channel {
  postMessage(message: string): Promise<string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, Channel | undefined> };
    __QUILLORY_INVOKE_KEY__?: string;
    __QUILLORY_WINDOW_LABEL__?: string;
    __QUILLORY_EMIT__?: (message: { event: string; payload: unknown }) => void;
    __QUILLORY_LARGE_REPLY__?: (id: number, reply: string | Uint8Array) => void;
  }
}

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

// The event a window hears when the user asks to close it while the page listens.
export const CLOSE_REQUESTED = 'quillory://close-requested';

function channel(): Channel {
  const c = window.webkit?.messageHandlers?.quillory;
  if (!c) throw new Error('the Quillory shell is not available');
  return c;
}

// JSON form of the arguments: undefined values are left out, byte arrays become
// arrays of numbers.
function wireArgs(args: Record<string, unknown>): Record<string, unknown> {
  return JSON.parse(
    JSON.stringify(args, (_key, value) => (ArrayBuffer.isView(value) ? Array.from(value as Uint8Array) : value)),
  );
}

type LargeReply = string | Uint8Array;

// Large answers by id, or the invoke waiting for one (either may come first).
const largeReplies = new Map<number, LargeReply | ((reply: LargeReply) => void)>();

function takeLargeReply(id: number): Promise<LargeReply> {
  const held = largeReplies.get(id);
  if (held !== undefined && typeof held !== 'function') {
    largeReplies.delete(id);
    return Promise.resolve(held);
  }
  return new Promise((resolve) => largeReplies.set(id, resolve));
}

if (typeof window !== 'undefined' && !Object.prototype.hasOwnProperty.call(window, '__QUILLORY_LARGE_REPLY__')) {
  Object.defineProperty(window, '__QUILLORY_LARGE_REPLY__', {
    value: (id: number, reply: LargeReply) => {
      const waiting = largeReplies.get(id);
      if (typeof waiting === 'function') {
        largeReplies.delete(id);
        waiting(reply);
      } else {
        largeReplies.set(id, reply);
      }
    },
    enumerable: false,
    configurable: true,
  });
}

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const message = JSON.stringify({ cmd, args: wireArgs(args), key: window.__QUILLORY_INVOKE_KEY__ });
  const envelope: Envelope = JSON.parse(await channel().postMessage(message));
  if (envelope && typeof envelope === 'object' && 'large' in envelope) {
    const reply = await takeLargeReply(envelope.large);
    const value = typeof reply === 'string' ? reply : JSON.parse(new TextDecoder().decode(reply));
    if (envelope.failed) throw value;
    return value as T;
  }
  if (envelope && typeof envelope === 'object' && 'err' in envelope) throw envelope.err;
  return (envelope as { ok: T }).ok;
}

// ---- events

const listeners = new Map<string, Set<(e: ShellEvent<unknown>) => void>>();

// Events that wait for their first listener instead of being dropped: a menu click made
// while the window is still starting up must still run. Bounded, oldest kept.
const held = new Map<string, { event: string; payload: unknown }[]>();
const HELD_LIMIT = 16;

export function holdUntilListened(event: string): void {
  if (!held.has(event)) held.set(event, []);
}

function dispatch(message: { event: string; payload: unknown }): void {
  const handlers = listeners.get(message.event);
  if (!handlers) {
    const queue = held.get(message.event);
    if (queue && queue.length < HELD_LIMIT) queue.push(message);
    return;
  }
  for (const handler of [...handlers]) {
    try {
      handler({ event: message.event, payload: message.payload });
    } catch (e) {
      // One failing listener must not keep the event from the others; the failure
      // still surfaces as the page's uncaught error.
      if (typeof reportError === 'function') reportError(e);
      else
        setTimeout(() => {
          throw e;
        });
    }
  }
}

// Configurable, so a test can watch what the core delivers.
if (typeof window !== 'undefined' && !Object.prototype.hasOwnProperty.call(window, '__QUILLORY_EMIT__')) {
  Object.defineProperty(window, '__QUILLORY_EMIT__', { value: dispatch, enumerable: false, configurable: true });
}

export async function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<() => void> {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const h = handler as (e: ShellEvent<unknown>) => void;
  set.add(h);
  const waiting = held.get(event);
  if (waiting && waiting.length > 0) {
    held.set(event, []);
    // After this call has returned its promise, in arrival order.
    queueMicrotask(() => waiting.forEach(dispatch));
  }
  await invoke('plugin:event|listen', { event });
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    set.delete(h);
    if (set.size === 0) listeners.delete(event);
    void invoke('plugin:event|unlisten', { event }).catch(() => {});
  };
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke('plugin:event|emit', { event, payload });
}

export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invoke('plugin:event|emit_to', { target, event, payload });
}

// ---- windows

export function currentWindowLabel(): string {
  return window.__QUILLORY_WINDOW_LABEL__ ?? 'main';
}

export interface WindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  resizable?: boolean;
  maximized?: boolean;
  fullscreen?: boolean;
  decorations?: boolean;
  visible?: boolean;
  focus?: boolean;
}

// The label must begin "quillory-".
export function createWindow(label: string, options: WindowOptions = {}): Promise<void> {
  return invoke('plugin:webview|create_webview_window', { options: { ...options, label } });
}

export const appWindow = {
  label: currentWindowLabel,
  show: () => invoke<void>('plugin:window|show'),
  setFocus: () => invoke<void>('plugin:window|set_focus'),
  setTitle: (value: string) => invoke<void>('plugin:window|set_title', { value }),
  title: () => invoke<string>('plugin:window|title'),
  startDragging: () => invoke<void>('plugin:window|start_dragging'),
  toggleMaximize: () => invoke<void>('plugin:window|internal_toggle_maximize'),
  isMaximized: () => invoke<boolean>('plugin:window|is_maximized'),
  close: () => invoke<void>('plugin:window|close'),
  destroy: () => invoke<void>('plugin:window|destroy'),
  // The handler decides; to let the window go it calls destroy().
  onCloseRequested: (handler: () => void) => listen(CLOSE_REQUESTED, () => handler()),
};

// ---- dialogs

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  okLabel?: string;
  cancelLabel?: string;
}

// A path, several paths with `multiple`, or null when cancelled.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

/** The user's documents folder as the desktop names it (the home folder without one). */
export function documentDir(): Promise<string> {
  return invoke('plugin:path|resolve_directory', { directory: 6 });
}

/** The user's home folder. */
export function homeDir(): Promise<string> {
  return invoke('plugin:path|resolve_directory', { directory: 21 });
}

/**
 * The address under which the web view loads a local file of the asset scope. Each folder
 * stays a path segment, so that a page's relative links resolve beside it.
 */
export function assetUrl(filePath: string, protocol = 'asset'): string {
  const absolute = filePath.startsWith('/') ? filePath : `/${filePath}`;
  return `${protocol}://localhost${absolute.split('/').map(encodeURIComponent).join('/')}`;
}

export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  await invoke('plugin:dialog|message', { message: text, ...options, buttons: 'Ok' });
}

// Two-button questions: true for Yes / OK.
export function ask(text: string, options: MessageOptions = {}): Promise<boolean> {
  return invoke('plugin:dialog|message', { message: text, ...options, buttons: 'YesNo' });
}

export function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  return invoke('plugin:dialog|message', { message: text, ...options, buttons: 'OkCancel' });
}

// ---- system

// Opens a web, mail or telephone address with the system's handler.
export function openUrl(path: string): Promise<void> {
  return invoke('plugin:shell|open', { path });
}

export function exit(code = 0): Promise<void> {
  return invoke('plugin:process|exit', { code });
}

export function relaunch(): Promise<void> {
  return invoke('plugin:process|restart');
}
