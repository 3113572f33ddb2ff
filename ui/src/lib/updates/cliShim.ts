// Installing the `quillory` command for terminals: ask the core where the shim is and
// whether it is current, ask the user, install, and say where it went.
import { commands } from '../bindings';
import { ask, message } from '../ipc';

export type Translate = (key: string, params?: Record<string, string>) => string;

export async function runInstallCliShim(t: Translate): Promise<void> {
  const title = t('cliShim.title');
  const status = await commands.cliShimStatus();
  if (status.status === 'error') {
    await message(t('cliShim.statusFailed', { detail: status.error }), { title, kind: 'error' });
    return;
  }
  const current = status.data.installed && status.data.up_to_date;
  const question = current
    ? t('cliShim.alreadyInstalled', { path: status.data.install_path })
    : t('cliShim.confirmInstall', { path: status.data.install_path });
  const go = await ask(question, {
    title,
    kind: 'info',
    okLabel: t(current ? 'cliShim.reinstall' : 'cliShim.install'),
    cancelLabel: t('cliShim.cancel'),
  });
  if (!go) return;

  const installed = await commands.installCliShim();
  if (installed.status === 'error') {
    await message(t('cliShim.installFailed', { detail: installed.error }), { title, kind: 'error' });
    return;
  }
  const path = installed.data.install_path;
  if (path.toLowerCase().endsWith('.cmd')) {
    const dir = path.slice(0, Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')));
    await message(t('cliShim.installedWindows', { path, dir }), { title, kind: 'info' });
  } else {
    await message(t('cliShim.installedUnix', { path }), { title, kind: 'info' });
  }
}
