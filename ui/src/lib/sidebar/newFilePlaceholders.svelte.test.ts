// New files named by a template that holds placeholders ({date:YYMMDD}, {project},
// {filename}), with the template engine connected as in the application, on real files.
import { readdirSync } from 'node:fs';
import { basename } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, settle, unmountAll } from '../workspace/testSupport/mounting';
import { SidebarDisk } from './testSupport/sidebarDisk';

const hoisted = vi.hoisted(() => ({ disk: null as null | { commands: Record<string, unknown> } }));
vi.mock('../bindings', () => ({
  commands: new Proxy(
    {},
    { get: (_t, name: string) => hoisted.disk?.commands[name] ?? (async () => ({ status: 'ok', data: null })) },
  ),
}));
vi.mock('../ipc', () => ({
  saveDialog: vi.fn(async () => null),
  message: vi.fn(async () => {}),
  ask: vi.fn(async () => false),
  openDialog: vi.fn(async () => null),
}));

import { i18n } from '../i18n';
import NewFileSettings from '../settings/NewFileSettings.svelte';
import type { FileEntry } from '../bindings';
import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from '../workspace/tabsStore.svelte';
import '../templates';
import { newFileNaming, newFileSettings } from '../workspace/namingSettings.svelte';
import { viewSettings } from '../projects/viewSettings.svelte';
import { newFileInProject } from './fileActions';

// 09:07 on 5 March 2026 in Shanghai, still 4 March in New York.
const INSTANT = new Date('2026-03-05T01:07:00Z');
// The zone Node reads its local time from; changing it takes effect at once.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process!.env;
const savedTz = env.TZ;

let d: SidebarDisk;

async function openProject(): Promise<void> {
  const listing = await d.commands.listDirectory(d.root, projectStore.showHiddenFiles);
  projectStore.setProject(d.root, null, (listing as { data: FileEntry[] }).data);
}
const names = (): string[] => readdirSync(d.root).sort();

beforeEach(() => {
  i18n.locale = 'en';
  env.TZ = 'Asia/Shanghai';
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(INSTANT);
  d = new SidebarDisk();
  hoisted.disk = d;
  tabsStore.closeAll();
  projectStore.close();
  viewSettings.reset();
  newFileSettings.reset();
  d.write('第1章-开端.md', '# 开端');
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
  d.remove();
  vi.useRealTimers();
  if (savedTz === undefined) delete env.TZ;
  else env.TZ = savedTz;
});

describe('new files named by a template with placeholders', () => {
  it('takes the preset {date:YYMMDD}-{N}, previews it and numbers the day’s new files', async () => {
    await openProject();
    const el = render(NewFileSettings);
    const select = el.querySelector('[data-testid="settings-newfile-preset"]') as HTMLSelectElement;
    select.value = '{date:YYMMDD}-{N}';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await settle(8);
    expect(el.querySelector('[data-testid="settings-newfile-error"]')).toBeNull();
    expect(newFileNaming.template).toBe('{date:YYMMDD}-{N}');
    expect(newFileSettings.source.effective.new_file.template).toBe('{date:YYMMDD}-{N}');
    expect(el.querySelector('[data-testid="settings-newfile-preview"]')?.textContent).toBe(
      'Preview: 260305-1.md, 260305-2.md, 260305-3.md',
    );

    await newFileInProject();
    await newFileInProject();
    expect(names()).toEqual(['260305-1.md', '260305-2.md', '第1章-开端.md']);
    expect(tabsStore.activeTab?.filePath).toBe(d.path('260305-2.md'));

    // The date is the local one: in New York the same instant is still the 4th.
    env.TZ = 'America/New_York';
    await newFileInProject();
    expect(names()).toContain('260304-1.md');
  });

  it('fills {project} and {filename} from the open project and the active file', async () => {
    await openProject();
    tabsStore.openTab(d.path('第1章-开端.md'), '# 开端');
    newFileNaming.setTemplate('{project}-{filename}-{N}');
    await Promise.resolve();
    await newFileInProject();
    expect(names()).toContain(`${basename(d.root)}-第1章-开端-1.md`);
  });

  it('still refuses a template whose braces are neither placeholders nor slots', () => {
    expect(() => newFileNaming.setTemplate('{date}-{chapter}')).toThrow('Invalid template: {date}-{chapter}');
    expect(() => newFileNaming.setTemplate('{date:YYMMDD}')).toThrow('Invalid template: {date:YYMMDD}');
    expect(newFileNaming.template).toBe('第{N}章-{title}');
  });
});
