// The page's boot: translations, then the application shell, then the window shown and
// focused. Whatever fails or hangs, the window becomes visible: the last frame shows it,
// and a timer shows it anyway when the boot has not finished within FORCE_SHOW_MS.
import { installErrorHooks } from './errorHooks';
import { firstChars, type StartupRecorder } from './startupPhases';

export const FORCE_SHOW_MS = 3000;

export interface BootDeps {
  recorder: StartupRecorder;
  /** Receives the page-wide error hooks. */
  page: Window;
  initTranslations: () => Promise<void>;
  preloadTranslations: () => Promise<void>;
  findTarget: () => Element | null;
  mountShell: (target: Element) => void;
  showWindow: () => Promise<unknown>;
  focusWindow: () => Promise<unknown>;
  nextFrame: (callback: () => void) => void;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && 'message' in e && typeof e.message === 'string') return e.message;
  return String(e);
}

function fireAndLog(call: () => Promise<unknown>, failure: string): void {
  try {
    call().catch((e) => console.error(failure, e));
  } catch (e) {
    console.error(failure, e);
  }
}

/** Runs the boot; the promise settles after the window has been asked to show itself. */
export function boot(deps: BootDeps): Promise<void> {
  const { recorder } = deps;
  recorder.bootPhase('frontend.main.start');
  installErrorHooks(deps.page, recorder);

  const forceShow = deps.setTimer(() => {
    recorder.bootPhase('frontend.main.force-show-timeout');
    fireAndLog(deps.showWindow, '[startup] force show() failed');
  }, FORCE_SHOW_MS);

  const run = async (): Promise<void> => {
    try {
      recorder.bootPhase('frontend.main.before-i18n');
      await deps.initTranslations();
      recorder.bootPhase('frontend.main.i18n-ready');
      deps.preloadTranslations().catch((e) => console.warn('[startup] loading translation tables failed', e));
      const target = deps.findTarget();
      recorder.bootPhase('frontend.main.before-mount', { hasTarget: target !== null });
      if (!target) throw new Error('#app target not found');
      deps.mountShell(target);
      recorder.bootPhase('frontend.main.mounted');
    } catch (e) {
      console.error('[startup] boot failed', e);
      // Cut as a whole, unlike the error hooks, which cut only the message.
      const name = firstChars(`frontend.main.boot-failed:${errorText(e)}`, 120);
      try {
        recorder.log(name, recorder.now()).catch(() => {});
      } catch {
        // Logging never stops the boot.
      }
    }
    await new Promise<void>((resolve) => {
      deps.nextFrame(() => {
        deps.clearTimer(forceShow);
        fireAndLog(deps.showWindow, '[startup] window.show failed');
        fireAndLog(deps.focusWindow, '[startup] window.setFocus failed');
        recorder.bootPhase('frontend.main.window-shown');
        resolve();
      });
    });
  };
  return run();
}
