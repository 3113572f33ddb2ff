// Page-wide hooks that forward uncaught errors and unhandled rejections to the core's
// log for the page's whole life, so failures after start-up still leave a trace there.
import { firstChars, type StartupRecorder } from './startupPhases';

const MAX_MESSAGE = 120;

function messageOf(value: unknown): string | undefined {
  if (value instanceof Error) return value.message;
  if (value && typeof value === 'object' && 'message' in value && typeof value.message === 'string') {
    return value.message;
  }
  return undefined;
}

function asText(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

export function installErrorHooks(target: Window, recorder: StartupRecorder): () => void {
  const onError = (event: ErrorEvent): void => {
    console.error('[startup] window.error', event.error ?? event.message);
    const message = messageOf(event.error) || event.message || 'unknown';
    recorder.logOnly(`frontend.error:${firstChars(message, MAX_MESSAGE)}`);
  };
  const onRejection = (event: PromiseRejectionEvent): void => {
    console.error('[startup] unhandledrejection', event.reason);
    recorder.logOnly(`frontend.reject:${firstChars(asText(event.reason), MAX_MESSAGE)}`);
  };
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}
