import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: [string, ...unknown[]][] = [];
const answers = new Map<string, (...args: unknown[]) => unknown>();
vi.mock('../bindings', () => ({
  commands: new Proxy(
    {},
    {
      get:
        (_t, name: string) =>
        async (...args: unknown[]) => {
          calls.push([name, ...args]);
          const answer = answers.get(name);
          return answer ? answer(...args) : { status: 'ok', data: null };
        },
    },
  ),
}));

import type { TemplateFileSummary } from '../bindings';
import { projectStore } from '../projects';
import { tabsStore } from '../workspace';
import { applyTemplate, saveCurrentFileAsTemplate, takeCursorMarker, templateDialog, type TemplateEditorView } from './applyTemplate.svelte';

/** A plain-text editor with one selection, enough to watch what a run does. */
function fakeEditor(text: string, from: number, to = from) {
  const ed = {
    text,
    sel: { from, to },
    caret: -1,
    focused: false,
    dispatches: 0,
  };
  const view: TemplateEditorView = {
    state: {
      get selection() {
        return { main: ed.sel };
      },
      doc: { toString: () => ed.text },
    },
    dispatch({ changes, selection }) {
      ed.dispatches++;
      ed.text = ed.text.slice(0, changes.from) + changes.insert + ed.text.slice(changes.to);
      ed.caret = selection.anchor;
    },
    focus() {
      ed.focused = true;
    },
  };
  return { ed, view };
}

const t = (key: string) => `<${key}>`;
const summary = (over: Partial<TemplateFileSummary> = {}): TemplateFileSummary => ({
  id: 'tpl',
  source: 'project',
  name: 'Tpl',
  mode: 'insert',
  description: null,
  defaultFilename: null,
  ...over,
});

function templateBody(body: string): void {
  answers.set('readTemplateFile', () => ({ status: 'ok', data: { summary: summary(), body } }));
}

beforeEach(() => {
  calls.length = 0;
  answers.clear();
  projectStore.dirPath = null;
  tabsStore.closeAll();
});

describe('takeCursorMarker', () => {
  it.each([
    ['a$|$b', 'ab', 1],
    ['$|$a$|$b$|$', 'ab', 0],
    ['plain', 'plain', null],
  ])('%j', (text, out, anchor) => {
    expect(takeCursorMarker(text)).toEqual({ text: out, anchor });
  });
});

describe('applyTemplate, insert', () => {
  it('fills the placeholders and leaves the caret at the marker', async () => {
    projectStore.dirPath = 'C:\\books\\letters';
    templateBody('Dear {project},\n$|$\nRegards');
    const { ed, view } = fakeEditor('0123456789abcdef', 10);
    expect(await applyTemplate(summary(), () => view, t)).toBeNull();
    expect(ed.text).toBe('0123456789Dear letters,\n\nRegardsabcdef');
    expect(ed.caret).toBe(24);
    expect(ed.focused).toBe(true);
    expect(ed.dispatches).toBe(1);
  });

  it.each([
    ['a selection is replaced; no marker puts the caret after the text', 'NEW', 'xxSELyy', 2, 5, 'xxNEWyy', 5],
    ['two markers: both go, the caret at the first', 'a$|$b$|$c', '', 0, 0, 'abc', 1],
    ['a date placeholder is expanded', '{date:YYYY}', '', 0, 0, String(new Date().getFullYear()), 4],
  ])('%s', async (_label, body, doc, from, to, text, caret) => {
    templateBody(body);
    const { ed, view } = fakeEditor(doc, from, to);
    expect(await applyTemplate(summary(), () => view, t)).toBeNull();
    expect(ed.text).toBe(text);
    expect(ed.caret).toBe(caret);
  });

  it('asks for an open file when no editor is active', async () => {
    templateBody('x');
    expect(await applyTemplate(summary(), () => null, t)).toBe('<template.needActiveEditor>');
  });

  it('answers the command error when the template cannot be read', async () => {
    answers.set('readTemplateFile', () => ({ status: 'error', error: 'File not found: template tpl.md' }));
    const { ed, view } = fakeEditor('keep', 0);
    expect(await applyTemplate(summary(), () => view, t)).toBe('File not found: template tpl.md');
    expect(ed.text).toBe('keep');
  });
});

describe('applyTemplate, new file', () => {
  const created = '/p/2026-03-05.md';

  beforeEach(() => {
    templateBody('# {project}\n$|$');
    answers.set('createFileWithBody', () => ({ status: 'ok', data: created }));
    answers.set('listDirectory', () => ({ status: 'ok', data: [] }));
    answers.set('readFile', () => ({ status: 'ok', data: '# p\n$|$' }));
  });

  it('needs a project', async () => {
    expect(await applyTemplate(summary({ mode: 'new-file', defaultFilename: 'x.md' }), () => null, t)).toBe('<template.needProject>');
    expect(calls.some(([n]) => n === 'createFileWithBody')).toBe(false);
  });

  it('creates the file in the project root with the marker kept, refreshes the tree and opens it', async () => {
    projectStore.dirPath = '/p';
    const result = await applyTemplate(summary({ mode: 'new-file', defaultFilename: '{date:YYYY}.md' }), () => null, t);
    expect(result).toBeNull();
    const create = calls.find(([n]) => n === 'createFileWithBody')!;
    expect(create).toEqual(['createFileWithBody', '/p', `${new Date().getFullYear()}.md`, '# p\n$|$']);
    expect(calls.map(([n]) => n)).toEqual(['readTemplateFile', 'createFileWithBody', 'listDirectory', 'readFile', 'registerOpenFile']);
    expect(tabsStore.activeTab?.filePath).toBe(created);
  });

  it('names the file after the template without a default file name', async () => {
    projectStore.dirPath = '/p';
    await applyTemplate(summary({ mode: 'new-file', name: 'Scene' }), () => null, t);
    expect(calls.find(([n]) => n === 'createFileWithBody')?.[2]).toBe('Scene.md');
  });

  it('answers the creation error and opens nothing', async () => {
    projectStore.dirPath = '/p';
    answers.set('createFileWithBody', () => ({ status: 'error', error: 'collision counter overflowed' }));
    expect(await applyTemplate(summary({ mode: 'new-file', defaultFilename: 'a.md' }), () => null, t)).toBe('collision counter overflowed');
    expect(calls.map(([n]) => n)).toEqual(['readTemplateFile', 'createFileWithBody']);
  });

  it('still succeeds when the refresh and the read fail', async () => {
    projectStore.dirPath = '/p';
    answers.set('listDirectory', () => ({ status: 'error', error: 'gone' }));
    answers.set('readFile', () => ({ status: 'error', error: 'gone' }));
    expect(await applyTemplate(summary({ mode: 'new-file', defaultFilename: 'a.md' }), () => null, t)).toBeNull();
  });
});

describe('saveCurrentFileAsTemplate', () => {
  it.each([
    ['chapter-01.md', 'chapter-01'],
    ['.notes', '.notes'],
    ['a.b.md', 'a.b'],
  ])('from %j asks the panel for a new template named %j, showing the panel first', (fileName, name) => {
    projectStore.dirPath = '/p';
    tabsStore.openTab(`/p/${fileName}`, 'saved');
    const { view } = fakeEditor('typed, unsaved', 0);
    const ui = { templateVisible: false, toggleTemplate: vi.fn() };
    saveCurrentFileAsTemplate(() => view, t, ui);
    expect(ui.toggleTemplate).toHaveBeenCalledTimes(1);
    expect(templateDialog.request).toEqual({ id: null, prefill: { name, body: 'typed, unsaved' } });
  });

  it('does nothing without a project or an editor', () => {
    templateDialog.request = null;
    const ui = { templateVisible: true, toggleTemplate: vi.fn() };
    tabsStore.openTab('/p/a.md', '');
    saveCurrentFileAsTemplate(() => fakeEditor('', 0).view, t, ui);
    projectStore.dirPath = '/p';
    saveCurrentFileAsTemplate(() => null, t, ui);
    expect(templateDialog.request).toBeNull();
    expect(ui.toggleTemplate).not.toHaveBeenCalled();
  });
});
