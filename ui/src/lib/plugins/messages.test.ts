import { describe, expect, it } from 'vitest';
import { readPageMessage, type PageMessageType } from './messages';

const frame = {} as Window;
const other = {} as Window;
const panel: PageMessageType[] = ['navigate'];
const editor: PageMessageType[] = ['file-save', 'mark-dirty'];

describe('readPageMessage', () => {
  it('accepts only the forms of the component, from its own frame', () => {
    const cases: [unknown, Window | null, PageMessageType[], unknown][] = [
      [{ type: 'navigate', position: 42 }, frame, panel, { type: 'navigate', position: 42 }],
      [{ type: 'navigate', position: '42' }, frame, panel, null],
      [{ type: 'navigate', position: Number.NaN }, frame, panel, null],
      [{ type: 'navigate' }, frame, panel, null],
      [{ type: 'navigate', position: 1 }, other, panel, null],
      [{ type: 'navigate', position: 1 }, null, panel, null],
      [{ type: 'mark-dirty' }, frame, panel, null],
      [{ type: 'file-save', filePath: '/p/a.csv', content: 'x' }, frame, editor, { type: 'file-save', filePath: '/p/a.csv', content: 'x' }],
      [{ type: 'file-save', filePath: '/p/a.csv', content: '' }, frame, editor, { type: 'file-save', filePath: '/p/a.csv', content: '' }],
      [{ type: 'file-save', filePath: '', content: 'x' }, frame, editor, null],
      [{ type: 'file-save', filePath: '/p/a.csv', content: 3 }, frame, editor, null],
      [{ type: 'file-save', filePath: '/p/a.csv', content: 'x' }, other, editor, null],
      [{ type: 'mark-dirty' }, frame, editor, { type: 'mark-dirty' }],
      [{ type: 'mark-dirty' }, other, editor, null],
      [{ type: 'navigate', position: 1 }, frame, editor, null],
      ['mark-dirty', frame, editor, null],
      [null, frame, editor, null],
      [{ type: 'content-update', content: 'x' }, frame, editor, null],
    ];
    for (const [data, from, accepted, expected] of cases) {
      const source = from === null ? null : from;
      expect(readPageMessage({ data, source } as MessageEvent, frame, accepted), JSON.stringify(data)).toEqual(expected);
    }
  });

  it('accepts nothing while the frame has no window', () => {
    expect(readPageMessage({ data: { type: 'mark-dirty' }, source: null } as MessageEvent, null, editor)).toBeNull();
  });
});
