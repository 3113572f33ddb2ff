// The templates section of the settings against a stand-in core: only user templates are
// listed, the save box needs a project, names are sent trimmed, and changes reload the list.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';

const core = vi.hoisted(() => ({ calls: [] as unknown[][], user: [] as { id: string; name: string; description: string }[], saveError: '' }));
vi.mock('../bindings', () => {
  const info = (id: string, name: string, description: string, builtin: boolean) => ({ id, name, description, category: 'custom', builtin });
  return {
    commands: {
      listTemplates: async () => (
        core.calls.push(['list']),
        { status: 'ok', data: [info('blank', 'Blank', '', true), ...core.user.map((u) => info(u.id, u.name, u.description, false))] }
      ),
      deleteTemplate: async (id: string) => {
        core.calls.push(['delete', id]);
        core.user = core.user.filter((u) => u.id !== id);
        return { status: 'ok', data: null };
      },
      saveProjectAsTemplate: async (dir: string, name: string) => {
        core.calls.push(['save', dir, name]);
        if (core.saveError) return { status: 'error', error: core.saveError };
        core.user.push({ id: 'kit', name, description: '' });
        return { status: 'ok', data: null };
      },
    },
  };
});
vi.mock('../ipc', () => ({ openDialog: async () => null }));

import { projectStore } from '../projects';
import { render, settle, unmountAll } from '../workspace/testSupport/mounting';
import TemplateSettings from './TemplateSettings.svelte';

const q = (el: HTMLElement, id: string) => el.querySelector<HTMLElement>(`[data-testid="${id}"]`);

beforeEach(() => {
  core.calls = [];
  core.user = [{ id: 'mine', name: 'Mine', description: 'My kit' }];
  core.saveError = '';
  projectStore.dirPath = null;
});
afterEach(unmountAll);

describe('TemplateSettings', () => {
  it('lists user templates only, and without a project has no save box', async () => {
    const el = render(TemplateSettings);
    await settle();
    expect(q(el, 'template-settings-item-blank')).toBeNull();
    expect(q(el, 'template-settings-item-mine')?.textContent).toContain('mine — My kit');
    expect(q(el, 'template-settings-save-box')).toBeNull();
    expect(q(el, 'template-settings-import')).not.toBeNull();
  });

  it('deletes without asking and reloads', async () => {
    const el = render(TemplateSettings);
    await settle();
    q(el, 'template-settings-delete-mine')!.click();
    await settle();
    expect(core.calls).toEqual([['list'], ['delete', 'mine'], ['list']]);
    expect(q(el, 'template-settings-empty')).not.toBeNull();
  });

  it('saves the open project under the trimmed name, then shows the error of a failed save', async () => {
    projectStore.dirPath = '/p';
    const el = render(TemplateSettings);
    await settle();
    const input = q(el, 'template-settings-name') as HTMLInputElement;
    input.value = '  Kit  ';
    input.dispatchEvent(new Event('input'));
    flushSync();
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(core.calls.find((c) => c[0] === 'save')).toEqual(['save', '/p', 'Kit']);
    expect(input.value).toBe('');
    expect(q(el, 'template-settings-item-kit')).not.toBeNull();

    core.saveError = "Invalid input: Template 'kit' already exists";
    input.value = 'Kit';
    input.dispatchEvent(new Event('input'));
    flushSync();
    q(el, 'template-settings-save')!.click();
    await settle();
    expect(q(el, 'template-settings-error')?.textContent).toBe("Invalid input: Template 'kit' already exists");
  });
});
