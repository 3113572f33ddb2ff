// The new-project dialog against a stand-in core: categories in first-seen order, names in
// both languages, the documents folder as the default location, trimmed arguments with
// the interface locale, Ctrl+Enter, and a failure kept in view.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import type { TemplateInfo } from '../bindings';

const core = vi.hoisted(() => ({ calls: [] as unknown[][], createError: '', list: [] as unknown[] }));
vi.mock('../bindings', () => ({
  commands: {
    listTemplates: async () => ({ status: 'ok', data: core.list }),
    createProjectFromTemplate: async (...a: unknown[]) => {
      core.calls.push(a);
      return core.createError ? { status: 'error', error: core.createError } : { status: 'ok', data: '/docs/Book' };
    },
  },
}));
vi.mock('../ipc', () => ({ documentDir: async () => '/home/ann/Documents', openDialog: async () => '/picked' }));

import { i18n, t } from '../i18n';
import { render, settle, unmountAll } from '../workspace/testSupport/mounting';
import { categoryKeys, categoryLabel, templateDisplayName, visibleTemplates } from './newProject.svelte';
import NewProjectDialog from './NewProjectDialog.svelte';

const info = (id: string, category: string, builtin: boolean, name = id): TemplateInfo => ({ id, name, description: `${id} text`, category, builtin });
const builtins = [info('blank', 'general', true, 'Blank'), info('novel', 'fiction', true, 'Novel'), info('blog', 'non-fiction', true, 'Blog')];

beforeEach(() => {
  core.calls = [];
  core.createError = '';
  core.list = [...builtins, info('kit', 'custom', false, 'My Kit'), info('loose', '', false, 'Loose')];
});
afterEach(async () => {
  unmountAll();
  await i18n.setLocale('en');
});

describe('template list helpers', () => {
  it('keys categories by first appearance, an empty one as "other", and filters by them', () => {
    const list = core.list as TemplateInfo[];
    expect(categoryKeys(list)).toEqual(['general', 'fiction', 'non-fiction', 'custom', 'other']);
    expect(visibleTemplates(list, 'other').map((x) => x.id)).toEqual(['loose']);
    expect(visibleTemplates(list, null)).toHaveLength(5);
    const tr = (key: string) => t(key);
    expect(categoryLabel(tr, 'other')).toBe('other');
    expect(categoryLabel(tr, 'non-fiction')).toBe('Non-fiction');
    expect(templateDisplayName(tr, info('novel', 'fiction', false, 'Mine'))).toBe('Mine');
  });
});

describe('NewProjectDialog', () => {
  async function open() {
    const onClose = vi.fn();
    const onProjectCreated = vi.fn();
    const el = render(NewProjectDialog, { onClose, onProjectCreated });
    await settle();
    const q = <T extends HTMLElement>(id: string) => el.querySelector<T>(`[data-testid="${id}"]`)!;
    const type = (id: string, value: string) => {
      const input = q<HTMLInputElement>(id);
      input.value = value;
      input.dispatchEvent(new Event('input'));
      flushSync();
    };
    return { el, q, type, onClose, onProjectCreated };
  }

  it('starts in the documents folder with the first template, and creates with trimmed values', async () => {
    const { q, type, onClose, onProjectCreated } = await open();
    expect(q<HTMLInputElement>('np-location').value).toBe('/home/ann/Documents');
    expect(q<HTMLInputElement>('np-name').value).toBe('My Project');
    expect(q('np-description').textContent).toBe('Empty project with default settings');
    q('np-template-novel').click();
    type('np-name', '  Book  ');
    type('np-location', ' /docs ');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true }));
    await settle();
    expect(core.calls).toEqual([['novel', 'Book', '/docs', 'en']]);
    expect(onProjectCreated).toHaveBeenCalledWith('/docs/Book');
    expect(onClose).toHaveBeenCalled();
  });

  it('a blank name keeps Create disabled and Ctrl+Enter idle', async () => {
    const { q, type } = await open();
    type('np-name', '   ');
    expect(q<HTMLButtonElement>('np-create').disabled).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true }));
    await settle();
    expect(core.calls).toEqual([]);
  });

  it('keeps a failure in view with the fields as they were', async () => {
    core.createError = 'Invalid input: Directory already exists: /home/ann/Documents/My Project';
    const { q, onClose } = await open();
    q('np-create').click();
    await settle();
    expect(q('np-error').textContent).toBe(core.createError);
    expect(q<HTMLInputElement>('np-name').value).toBe('My Project');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('shows the badge only on user templates and filters by category', async () => {
    const { el, q } = await open();
    expect(q('np-template-kit').textContent).toContain('Custom');
    expect(q('np-template-novel').textContent).not.toContain('Custom');
    q('np-category-other').click();
    flushSync();
    expect([...el.querySelectorAll('[data-testid^="np-template-"]')].map((b) => b.getAttribute('data-testid'))).toEqual(['np-template-loose']);
  });

  it('in Chinese shows the built-in names translated and sends zh-CN', async () => {
    await i18n.setLocale('zh-CN');
    const { q } = await open();
    expect(q('np-template-novel').textContent).toContain('小说');
    expect(q('np-template-kit').textContent).toContain('My Kit');
    q('np-create').click();
    await settle();
    expect(core.calls[0]).toEqual(['blank', 'My Project', '/home/ann/Documents', 'zh-CN']);
  });
});
