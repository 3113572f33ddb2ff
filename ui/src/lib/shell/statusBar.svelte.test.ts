import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import { render, unmountAll } from '../workspace/testSupport/mounting';
import StatusBar from './StatusBar.svelte';
import { formatFileSize, goalPercent } from './statusFormat';
import { nothingOpen, type WorkspaceView } from './workspace.svelte';

beforeEach(() => {
  i18n.locale = 'en';
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  unmountAll();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function viewWith(over: Partial<WorkspaceView>): WorkspaceView {
  return { ...nothingOpen, ...over };
}

describe('status bar figures', () => {
  it.each([
    [1500, 2000, 75],
    [2600, 2000, 100],
    [0, 2000, 0],
    [10, 0, 0],
    [10, -5, 0],
    [1, 2000, 0],
    [9, 1000, 1],
  ])('%i words against %i give %i%%', (words, goal, percent) => {
    expect(goalPercent(words, goal)).toBe(percent);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [null, ''],
    [undefined, ''],
  ])('%s bytes read "%s"', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe('StatusBar', () => {
  const tab = { id: 't1', fileName: 'chapter-1.md', filePath: '/p/chapter-1.md', isDirty: false };

  it.each([
    {
      what: 'no tab: only the cursor on the right, no separator',
      props: { view: nothingOpen },
      text: '0 words Ln 1, Col 1',
    },
    {
      what: 'progress against the default goal',
      props: { wordCount: 1500, cursorLine: 3, cursorCol: 7, view: nothingOpen },
      text: '1500 words · 75% of 2000 Ln 3, Col 7',
    },
    {
      what: 'the project goal, one word in the singular',
      props: { wordCount: 1, view: viewWith({ dailyGoal: 100 }) },
      text: '1 word · 1% of 100 Ln 1, Col 1',
    },
    {
      what: 'a goal of 0 hides the progress',
      props: { wordCount: 500, view: viewWith({ dailyGoal: 0 }) },
      text: '500 words Ln 1, Col 1',
    },
    {
      what: 'the active file with its listed size',
      props: { view: viewWith({ activeTab: tab, files: [{ path: '/p/chapter-1.md', size: 1536 }] }) },
      text: '0 words chapter-1.md · 1.5 KB · Ln 1, Col 1',
    },
    {
      what: 'the active file without a listing entry hides the size',
      props: { view: viewWith({ activeTab: tab, files: [{ path: '/p/other.md', size: 10 }] }) },
      text: '0 words chapter-1.md · Ln 1, Col 1',
    },
  ])('shows $what', ({ props, text }) => {
    const target = render(StatusBar, props);
    const parts = [...target.querySelectorAll('[data-testid="status-bar"] > span')]
      .map((s) => s.textContent?.trim())
      .filter(Boolean);
    expect(parts.join(' ')).toBe(text);
  });

  it('follows the language', async () => {
    await i18n.setLocale('zh-CN');
    const target = render(StatusBar, { wordCount: 1500, view: nothingOpen });
    expect(target.textContent).toContain('每日目标的 75%');
    expect(target.textContent).toContain('第 1 行，第 1 列');
    await i18n.setLocale('en');
  });
});
