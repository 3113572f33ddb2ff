import { describe, expect, it } from 'vitest';
import { canSaveTemplate, clampMenuPosition, deriveTemplateId, freeTemplateId, zoomOf } from './panelLogic';

describe('deriveTemplateId', () => {
  it.each([
    ['Chapter 1: Intro', 'chapter-1-intro'],
    ['  Daily Journal  ', 'daily-journal'],
    ['--Scene--', 'scene'],
    ['a__b..c', 'a-b-c'],
    ['Café Notes', 'caf-notes'],
    ['already-an-id', 'already-an-id'],
    ['x - y', 'x---y'], // a dash is kept; only the blanks around it become dashes
  ])('%j gives %j', (name, id) => {
    expect(deriveTemplateId(name)).toBe(id);
  });

  it.each([['人物设定'], ['!!!'], ['   ']])('%j falls back to template- and the time in ms', (name) => {
    expect(deriveTemplateId(name, () => 1767225600123)).toBe('template-1767225600123');
  });
});

describe('freeTemplateId', () => {
  it.each([
    ['scene', [], 'scene'],
    ['scene', ['other'], 'scene'],
    ['scene', ['scene'], 'scene-2'],
    ['scene', ['scene', 'scene-2', 'scene-3'], 'scene-4'],
    ['scene', ['scene', 'scene-3'], 'scene-2'],
  ])('%j among %j is %j', (id, taken, expected) => {
    expect(freeTemplateId(id, taken)).toBe(expected);
  });
});

describe('canSaveTemplate', () => {
  const base = { name: 'Scene', mode: 'insert' as const, defaultFilename: '', projectOpen: true, saving: false };
  it.each([
    ['an insert template with a name', {}, true],
    ['a blank name', { name: '   ' }, false],
    ['a new-file template without a file name', { mode: 'new-file' as const, defaultFilename: '  ' }, false],
    ['a new-file template with a file name', { mode: 'new-file' as const, defaultFilename: '{date}.md' }, true],
    ['no project', { projectOpen: false }, false],
    ['a save running', { saving: true }, false],
  ])('%s: %j', (_label, change, expected) => {
    expect(canSaveTemplate({ ...base, ...change })).toBe(expected);
  });
});

describe('menu position', () => {
  const win = { width: 1000, height: 800 };
  it.each([
    ['inside the window at zoom 1', { x: 100, y: 100 }, 68, 1, { x: 100, y: 100 }],
    ['bottom right corner, bundled menu', { x: 995, y: 795 }, 68, 1, { x: 812, y: 724 }],
    ['bottom right corner, project menu', { x: 995, y: 795 }, 137, 1, { x: 812, y: 655 }],
    ['top left edge', { x: 2, y: 0 }, 137, 1, { x: 8, y: 8 }],
    // At zoom 1.5 the menu covers 270 by 205.5 window pixels; the result is in page units.
    ['bottom right corner at zoom 1.5', { x: 995, y: 795 }, 137, 1.5, { x: 722 / 1.5, y: 586.5 / 1.5 }],
    ['inside the window at zoom 2', { x: 300, y: 200 }, 68, 2, { x: 150, y: 100 }],
  ])('%s', (_label, pointer, height, zoom, expected) => {
    const got = clampMenuPosition(pointer, height, win, zoom);
    expect(got.x).toBeCloseTo(expected.x, 6);
    expect(got.y).toBeCloseTo(expected.y, 6);
  });

  it('keeps the scaled menu 8 pixels inside the window', () => {
    const zoom = 1.3;
    const { x, y } = clampMenuPosition({ x: 10_000, y: 10_000 }, 137, win, zoom);
    expect(x * zoom + 180 * zoom).toBeCloseTo(win.width - 8, 6);
    expect(y * zoom + 137 * zoom).toBeCloseTo(win.height - 8, 6);
  });

  it.each([
    ['', 1],
    ['none', 1],
    ['scale(1.5)', 1.5],
    ['matrix(1.2, 0, 0, 1.2, 0, 0)', 1.2],
    ['rotate(3deg)', 1],
  ])('the zoom of the transform %j is %d', (transform, zoom) => {
    expect(zoomOf(transform)).toBe(zoom);
  });
});
