// Public face of the page's boot: the boot itself and the start-up phase recorder.
export { boot, FORCE_SHOW_MS, type BootDeps } from './boot';
export { startup, markStartupPhase, reportStartupPhases, type StartupRecorder } from './startupPhases';
