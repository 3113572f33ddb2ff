import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';

// Commands reach the panel through the page's channel; each call is held until the test
// answers it, so replies can arrive in any order.
interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}
const channel = vi.hoisted(() => ({ calls: [] as Call[], files: new Map<string, string>() }));
vi.mock('../ipc', () => ({
  invoke: vi.fn((cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === 'read_file') {
      const text = channel.files.get(args.path as string);
      return text === undefined ? Promise.reject(`File not found: ${String(args.path)}`) : Promise.resolve(text);
    }
    if (cmd !== 'search_in_project') return Promise.resolve(null);
    return new Promise((resolve, reject) => channel.calls.push({ cmd, args, resolve, reject }));
  }),
  listen: vi.fn(async () => () => {}),
}));

import { i18n } from '../i18n';
import { invoke } from '../ipc';
import { projectStore } from '../projects/projectStore.svelte';
import { tabsStore } from '../workspace/tabsStore.svelte';
import type { SearchMatch } from '../bindings';
import ProjectSearch from './ProjectSearch.svelte';
import { isProjectSearchKey, projectSearch, toggleProjectSearch } from './projectSearch.svelte';
import { markedLine } from './results';

const hit = (file: string, line: number, text: string, start: number, end: number): SearchMatch => ({
  file_path: `/novel/${file}`,
  file_name: file.split('/').pop()!,
  line_number: line,
  line_text: text,
  match_start: start,
  match_end: end,
});

let target: HTMLElement;
let panel: ReturnType<typeof mount> | null = null;
let onClose: ReturnType<typeof vi.fn>;

function render(): HTMLElement {
  target = document.createElement('div');
  document.body.append(target);
  onClose = vi.fn();
  panel = mount(ProjectSearch, { target, props: { onClose } });
  flushSync();
  return target;
}

const one = (sel: string) => target.querySelector<HTMLElement>(sel);
const all = (sel: string) => [...target.querySelectorAll<HTMLElement>(sel)];
const input = () => one('[data-testid="project-search-input"]') as HTMLInputElement;
const status = () => one('[data-testid="project-search-status"]')?.textContent ?? null;

function type(text: string): void {
  input().value = text;
  input().dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

async function flush(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  flushSync();
}

async function answer(call: Call, data: SearchMatch[] | { error: string }): Promise<void> {
  if (Array.isArray(data)) call.resolve(data);
  else call.reject(data.error);
  await flush();
}

function groupsShown(): [string, string[]][] {
  return all('[data-testid="project-search-group"]').map((g) => [
    g.querySelector('.file-name')!.textContent!,
    [...g.querySelectorAll('[data-testid="project-search-hit"]')].map(
      (row) => `${row.querySelector('.line-number')!.textContent}:${row.querySelector('mark')!.textContent}`,
    ),
  ]);
}

beforeEach(() => {
  vi.useFakeTimers();
  i18n.locale = 'en';
  channel.calls = [];
  channel.files.clear();
  tabsStore.closeAll();
  projectStore.close();
  projectStore.setProject('/novel', null, []);
});

afterEach(() => {
  if (panel) unmount(panel);
  panel = null;
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.clearAllMocks();
  projectSearch.open = false;
});

describe('project search panel', () => {
  it('focuses its input and searches the trimmed query 300 ms after the last keystroke', async () => {
    render();
    expect(document.activeElement).toBe(input());
    type('  dr');
    vi.advanceTimersByTime(200);
    type('  dragon ');
    vi.advanceTimersByTime(299);
    expect(channel.calls).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await flush();
    expect(channel.calls.map((c) => c.args)).toEqual([{ dirPath: '/novel', query: 'dragon' }]);
    expect(status()).toBe('Searching...');
  });

  it('groups hits by file in order of first appearance, with every hit marked', async () => {
    render();
    type('a');
    vi.advanceTimersByTime(300);
    await flush();
    // Two hits on one line give two rows; a file seen again later joins its first group.
    await answer(channel.calls[0], [
      hit('b.md', 3, 'a cat', 0, 1),
      hit('b.md', 3, 'a cat', 3, 4),
      hit('sub/a.md', 1, 'alpha', 0, 1),
      hit('b.md', 9, 'bad', 1, 2),
    ]);
    expect(groupsShown()).toEqual([
      ['b.md', ['3:a', '3:a', '9:a']],
      ['a.md', ['1:a']],
    ]);
    expect(status()).toBeNull();
    expect(all('[data-testid="project-search-group"]').map((g) => g.dataset.path)).toEqual(['/novel/b.md', '/novel/sub/a.md']);
  });

  it('never lets the reply to an older query replace the results of a newer one', async () => {
    render();
    type('dra');
    vi.advanceTimersByTime(300);
    type('dragon');
    vi.advanceTimersByTime(300);
    await flush();
    const [older, newer] = channel.calls;
    expect([older.args.query, newer.args.query]).toEqual(['dra', 'dragon']);
    await answer(newer, [hit('b.md', 2, 'the dragon', 4, 10)]);
    await answer(older, [hit('a.md', 1, 'drab', 0, 3), hit('b.md', 2, 'the dragon', 4, 7)]);
    expect(groupsShown()).toEqual([['b.md', ['2:dragon']]]);
    expect(status()).toBeNull();
  });

  it('empties the list at once for a blank query, and a reply still under way does not refill it', async () => {
    render();
    type('wolf');
    vi.advanceTimersByTime(300);
    await flush();
    type('   ');
    expect(status()).toBeNull();
    await answer(channel.calls[0], [hit('a.md', 1, 'wolf', 0, 4)]);
    expect(groupsShown()).toEqual([]);
    expect(status()).toBeNull();
    vi.advanceTimersByTime(1000);
    expect(channel.calls).toHaveLength(1);
  });

  it('shows no results after an error reply, and sends nothing without an open project', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render();
    type('wolf');
    vi.advanceTimersByTime(300);
    await flush();
    await answer(channel.calls[0], [hit('a.md', 1, 'wolf', 0, 4)]);
    type('wolves');
    vi.advanceTimersByTime(300);
    await flush();
    await answer(channel.calls[1], { error: 'IO error: boom' });
    expect(groupsShown()).toEqual([]);
    expect(status()).toBe('No results found');
    expect(warn).toHaveBeenCalled();

    projectStore.close();
    type('wolf');
    vi.advanceTimersByTime(300);
    await flush();
    expect(channel.calls).toHaveLength(2);
    expect(status()).toBe('No results found');
  });

  it.each([
    [199, null],
    [200, 'Showing first 200 matches'],
  ])('with %i hits shows the limit notice: %s', async (count, notice) => {
    render();
    type('x');
    vi.advanceTimersByTime(300);
    await flush();
    await answer(
      channel.calls[0],
      Array.from({ length: count }, (_, i) => hit(`f${i % 7}.md`, i + 1, 'x', 0, 1)),
    );
    expect(status()).toBe(notice);
    expect(one('.search-limit-notice')?.textContent ?? null).toBe(notice);
    expect(all('[data-testid="project-search-hit"]')).toHaveLength(count);
  });

  it('speaks Chinese when the interface does', async () => {
    await i18n.setLocale('zh-CN');
    render();
    expect(input().placeholder).toBe('在项目中搜索...');
    expect(one('.title')?.textContent).toBe('项目搜索');
    expect(one('[data-testid="project-search-close"]')?.title).toBe('关闭 (Escape)');
    type('狼');
    vi.advanceTimersByTime(300);
    await flush();
    expect(status()).toBe('搜索中...');
    await answer(channel.calls[0], []);
    expect(status()).toBe('未找到结果');
    await i18n.setLocale('en');
  });

  it('closes on Escape in the input or the backdrop, the close button and a click outside the panel only', () => {
    render();
    const esc = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    input().dispatchEvent(esc);
    expect(esc.defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(1);

    one('[data-testid="project-search"]')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(onClose).toHaveBeenCalledTimes(2);
    input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(onClose).toHaveBeenCalledTimes(2);

    one('[data-testid="project-search"]')!.click();
    input().click();
    expect(onClose).toHaveBeenCalledTimes(2);
    one('[data-testid="project-search-backdrop"]')!.click();
    expect(onClose).toHaveBeenCalledTimes(3);
    one('[data-testid="project-search-close"]')!.click();
    expect(onClose).toHaveBeenCalledTimes(4);
  });

  it('stops its pending search when it goes', () => {
    render();
    type('wolf');
    unmount(panel!);
    panel = null;
    vi.advanceTimersByTime(1000);
    expect(channel.calls).toHaveLength(0);
  });
});

describe('opening a hit', () => {
  const gotoLines: number[] = [];
  const onGoto = (e: Event) => gotoLines.push((e as CustomEvent).detail.line);
  beforeEach(() => {
    gotoLines.length = 0;
    window.addEventListener('quillory-goto-line', onGoto);
  });
  afterEach(() => window.removeEventListener('quillory-goto-line', onGoto));

  async function showHits(hits: SearchMatch[]): Promise<HTMLElement[]> {
    render();
    type('wolf');
    vi.advanceTimersByTime(300);
    await flush();
    await answer(channel.calls[0], hits);
    return all('[data-testid="project-search-hit"]');
  }

  it('reads and opens the file in a tab, registers it, closes the panel, then moves to the line', async () => {
    channel.files.set('/novel/ch2.md', 'one\ntwo\nthe wolf\n');
    const [row] = await showHits([hit('ch2.md', 3, 'the wolf', 4, 8)]);
    row.click();
    await flush();
    expect(tabsStore.activeTab?.filePath).toBe('/novel/ch2.md');
    expect(tabsStore.activeTab?.content).toBe('one\ntwo\nthe wolf\n');
    const sent = vi.mocked(invoke).mock.calls.map((c) => c[0]);
    expect(sent.slice(sent.indexOf('read_file'))).toEqual(['read_file', 'register_open_file']);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(gotoLines).toEqual([]);
    vi.advanceTimersByTime(100);
    expect(gotoLines).toEqual([3]);
  });

  it('activates the open tab of the file, in whichever pane, keeping its unsaved text', async () => {
    tabsStore.openTabInPane('pane-1', '/novel/ch1.md', 'first');
    tabsStore.toggleSplit();
    tabsStore.openTabInPane('pane-2', '/novel/other.md', 'other');
    tabsStore.setActivePane('pane-2');
    const ch1 = tabsStore.findByPath('/novel/ch1.md')!;
    tabsStore.updateContent(ch1.id, 'first, edited wolf');
    const [row] = await showHits([hit('ch1.md', 1, 'first wolf', 6, 10)]);
    row.click();
    await flush();
    expect(tabsStore.activePaneId).toBe('pane-1');
    expect(tabsStore.activeTab?.id).toBe(ch1.id);
    expect(tabsStore.activeTab?.content).toBe('first, edited wolf');
    expect(vi.mocked(invoke).mock.calls.some((c) => c[0] === 'read_file')).toBe(false);
    vi.advanceTimersByTime(100);
    expect(gotoLines).toEqual([1]);
  });

  it('opens nothing when the file cannot be read, and still closes and sends the line', async () => {
    const [row] = await showHits([hit('gone.md', 7, 'wolf', 0, 4)]);
    row.click();
    await flush();
    expect(tabsStore.activeTab).toBeFalsy();
    expect(onClose).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(100);
    expect(gotoLines).toEqual([7]);
  });

  it('is reached from the keyboard: the rows are buttons', async () => {
    channel.files.set('/novel/a.md', 'wolf\n');
    const [row] = await showHits([hit('a.md', 1, 'wolf', 0, 4)]);
    expect(row.tagName).toBe('BUTTON');
  });
});

describe('marking a hit in its line', () => {
  it.each([
    ['plain', { line_text: 'the wolf', match_start: 4, match_end: 8 }, 'the <mark class="search-highlight">wolf</mark>'],
    [
      'markup characters escaped before the offsets are mapped',
      { line_text: 'a<b & "c">x', match_start: 2, match_end: 5 },
      'a&lt;<mark class="search-highlight">b &amp;</mark> "c"&gt;x',
    ],
    ['a hit that runs to the line end', { line_text: 'a&b', match_start: 1, match_end: 3 }, 'a<mark class="search-highlight">&amp;b</mark>'],
    ['an emoji counts two units', { line_text: '😀 abc', match_start: 3, match_end: 6 }, '😀 <mark class="search-highlight">abc</mark>'],
    ['an empty hit', { line_text: 'İx', match_start: 0, match_end: 0 }, '<mark class="search-highlight"></mark>İx'],
    ['script in the line stays text', { line_text: '<img src=x onerror=alert(1)>', match_start: 1, match_end: 4 }, '&lt;<mark class="search-highlight">img</mark> src=x onerror=alert(1)&gt;'],
  ])('%s', (_name, hitText, html) => {
    expect(markedLine(hitText)).toBe(html);
  });
});

describe('the project-search flag and key', () => {
  it.each([
    [{ key: 'F', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'f', metaKey: true, shiftKey: true }, true],
    [{ key: 'F', ctrlKey: true, shiftKey: true, altKey: true }, false],
    [{ key: 'f', ctrlKey: true }, false],
    [{ key: 'F', shiftKey: true }, false],
    [{ key: 'G', ctrlKey: true, shiftKey: true }, false],
  ])('%o opens the panel: %s', (e, expected) => {
    expect(isProjectSearchKey({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...e })).toBe(expected);
  });

  it('flips on each toggle', () => {
    toggleProjectSearch();
    expect(projectSearch.open).toBe(true);
    toggleProjectSearch();
    expect(projectSearch.open).toBe(false);
  });
});
