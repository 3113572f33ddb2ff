import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: [string, ...unknown[]][] = [];
const answers = new Map<string, () => unknown>();
vi.mock('../bindings', () => ({
  commands: new Proxy(
    {},
    {
      get:
        (_t, name: string) =>
        async (...args: unknown[]) => {
          calls.push([name, ...args]);
          const answer = answers.get(name);
          return answer ? answer() : { status: 'ok', data: null };
        },
    },
  ),
}));

import type { TemplateFrontMatterInput } from '../bindings';
import { templateFilesStore } from './templateFilesStore.svelte';

const summary = (id: string, source: 'bundled' | 'project') => ({
  id,
  source,
  name: id,
  mode: 'insert',
  description: null,
  defaultFilename: null,
});

beforeEach(async () => {
  calls.length = 0;
  answers.clear();
  answers.set('listTemplateFiles', () => ({ status: 'ok', data: [summary('daily', 'bundled'), summary('mine', 'project')] }));
  await templateFilesStore.refresh('/p');
  calls.length = 0;
});

describe('templateFilesStore', () => {
  it('lists through the command and splits the list by source', () => {
    expect(templateFilesStore.summaries.map((s) => s.id)).toEqual(['daily', 'mine']);
    expect(templateFilesStore.bundled().map((s) => s.id)).toEqual(['daily']);
    expect(templateFilesStore.project().map((s) => s.id)).toEqual(['mine']);
    expect(templateFilesStore.loading).toBe(false);
    expect(templateFilesStore.error).toBeNull();
  });

  it('keeps the previous list when a refresh fails, and clears the error on the next', async () => {
    answers.set('listTemplateFiles', () => ({ status: 'error', error: 'IO error: Permission denied (os error 13)' }));
    await templateFilesStore.refresh('/p');
    expect(templateFilesStore.error).toBe('IO error: Permission denied (os error 13)');
    expect(templateFilesStore.summaries.map((s) => s.id)).toEqual(['daily', 'mine']);
    expect(templateFilesStore.loading).toBe(false);

    answers.set('listTemplateFiles', () => {
      throw new Error('channel closed');
    });
    await expect(templateFilesStore.refresh('/p')).resolves.toBeUndefined();
    expect(templateFilesStore.error).toBe('channel closed');

    answers.set('listTemplateFiles', () => ({ status: 'ok', data: [] }));
    await templateFilesStore.refresh(null);
    expect(templateFilesStore.error).toBeNull();
    expect(templateFilesStore.summaries).toEqual([]);
  });

  it('refreshes after a change and returns its result; a failed change throws its text and lists nothing', async () => {
    answers.set('writeTemplateFile', () => ({ status: 'ok', data: summary('scene', 'project') }));
    const frontMatter: TemplateFrontMatterInput = { name: 'Scene', mode: 'insert', description: null, defaultFilename: null };
    await expect(templateFilesStore.create('/p', 'scene', frontMatter, 'Body')).resolves.toEqual(summary('scene', 'project'));
    expect(calls).toEqual([
      ['writeTemplateFile', '/p', 'scene', frontMatter, 'Body'],
      ['listTemplateFiles', '/p'],
    ]);

    calls.length = 0;
    answers.set('renameTemplateFile', () => ({ status: 'error', error: 'Invalid input: template b.md already exists' }));
    await expect(templateFilesStore.rename('/p', 'a', 'b')).rejects.toThrow('Invalid input: template b.md already exists');
    expect(calls).toEqual([['renameTemplateFile', '/p', 'a', 'b']]);

    calls.length = 0;
    await templateFilesStore.remove('/p', 'mine');
    await templateFilesStore.duplicateBundled('/p', 'daily', null);
    expect(calls).toEqual([
      ['deleteTemplateFile', '/p', 'mine'],
      ['listTemplateFiles', '/p'],
      ['duplicateBundledTemplate', '/p', 'daily', null],
      ['listTemplateFiles', '/p'],
    ]);
  });

  it('reads a template or throws the command’s text', async () => {
    answers.set('readTemplateFile', () => ({ status: 'error', error: 'File not found: bundled template x' }));
    await expect(templateFilesStore.read('bundled', 'x', null)).rejects.toThrow('File not found: bundled template x');
    answers.set('readTemplateFile', () => ({ status: 'ok', data: { summary: summary('x', 'bundled'), body: 'B' } }));
    await expect(templateFilesStore.read('bundled', 'x', null)).resolves.toEqual({ summary: summary('x', 'bundled'), body: 'B' });
  });
});
