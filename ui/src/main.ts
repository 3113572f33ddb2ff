// Entry module of every window's page: starts the boot, which mounts the shell.
import './app.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { boot, startup } from './lib/boot';
import { i18n } from './lib/i18n';
import { appWindow } from './lib/ipc';
// Gives the new-file naming its placeholders ({date}, {project}…).
import './lib/templates';

void boot({
  recorder: startup,
  page: window,
  initTranslations: i18n.init,
  preloadTranslations: i18n.preloadAll,
  findTarget: () => document.getElementById('app'),
  mountShell: (target) => {
    mount(App, { target });
  },
  showWindow: appWindow.show,
  focusWindow: appWindow.setFocus,
  nextFrame: (callback) => requestAnimationFrame(callback),
  setTimer: (callback, ms) => setTimeout(callback, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
});
