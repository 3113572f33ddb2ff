import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { linkClick, linkTarget, urlAt } from './linkClick';
import { mdState, mountView } from './testing';

describe('urlAt', () => {
  const text = 'see [a](example.org) and ![i](http://x/p.png) and https://auto.dev/x';
  it.each([
    ['inside a link target', text.indexOf('example') + 2, 'example.org'],
    ['touching the start of a target', text.indexOf('example'), 'example.org'],
    ['touching its end', text.indexOf('.org') + 4, 'example.org'],
    ['an image target', text.indexOf('http://x') + 3, 'http://x/p.png'],
    ['a bare autolink', text.indexOf('auto'), 'https://auto.dev/x'],
    ['link text is not a target', text.indexOf('[a]') + 1, null],
  ])('%s', (_n, pos, url) => {
    expect(urlAt(mdState(text), pos)).toBe(url);
  });
});

describe('linkTarget', () => {
  it.each([
    ['example.org', 'https://example.org'],
    ['HTTP://A.B', 'HTTP://A.B'],
    ['https://a.b', 'https://a.b'],
    ['javascript:alert(1)', 'https://javascript:alert(1)'],
    ['file:///etc/passwd', 'https://file:///etc/passwd'],
  ])('%s', (url, target) => {
    expect(linkTarget(url)).toBe(target);
  });
});

describe('Ctrl-click', () => {
  let view: EditorView | undefined;
  afterEach(() => view?.destroy());

  function clickAt(pos: number, init: MouseEventInit) {
    const opened: string[] = [];
    view = mountView(mdState('[a](example.org)', [linkClick(async (u) => void opened.push(u))]));
    view.posAtCoords = (() => pos) as EditorView['posAtCoords'];
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, ...init });
    view.contentDOM.dispatchEvent(event);
    return { opened, consumed: event.defaultPrevented };
  }

  it('opens the target with https:// added and consumes the click', () => {
    expect(clickAt(6, { ctrlKey: true })).toEqual({ opened: ['https://example.org'], consumed: true });
  });

  it.each([
    ['without Ctrl', 6, {}],
    ['away from any target', 1, { ctrlKey: true }],
  ])('does nothing %s', (_n, pos, init) => {
    expect(clickAt(pos, init)).toEqual({ opened: [], consumed: false });
  });
});
