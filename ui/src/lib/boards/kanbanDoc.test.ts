// Reading `.kanban` texts (repairs, fallbacks and what counts as unreadable) and the one
// written form.
import { describe, expect, it } from 'vitest';
import { defaultBoard, newKanbanId, parseKanban, serializeKanban } from './kanbanDoc';

const t = (key: string) => ({ 'kanban.column.todo': 'To Do', 'kanban.column.doing': 'Doing', 'kanban.column.done': 'Done' })[key] ?? key;
const ids = () => {
  let n = 0;
  return () => `new${++n}`;
};
const names = (text: string) => parseKanban(text, t, ids()).board.columns.map((c) => c.name);

describe('parseKanban', () => {
  it.each([
    ['an empty file', ''],
    ['white space only', '  \n'],
  ])('reads %s as the default board, writable', (_what, text) => {
    const read = parseKanban(text, t, ids());
    expect(read.readable).toBe(true);
    expect(read.board).toEqual(defaultBoard(t, ids()));
    expect(names(text)).toEqual(['To Do', 'Doing', 'Done']);
  });

  it.each([
    ['text that is not JSON', '{"columns": ['],
    ['a columns value that is not an array', '{"columns": {"a": 1}}'],
    ['no columns key', '{"lanes": []}'],
    ['a top level that is not an object', '[1, 2]'],
    ['a null column', '{"columns": [null]}'],
    ['a null card', '{"columns": [{"name": "A", "cards": [{"text": "x"}, null]}]}'],
  ])('marks %s unreadable and shows the default board', (_what, text) => {
    const read = parseKanban(text, t, ids());
    expect(read.readable).toBe(false);
    expect(read.board.columns.map((c) => c.name)).toEqual(['To Do', 'Doing', 'Done']);
  });

  it('repairs missing and mistyped fields and drops unknown keys', () => {
    const text = JSON.stringify({
      extra: true,
      columns: [
        { name: 'Ideas', cards: [{ text: 'plot twist', colour: 'red' }], wip: 3 },
        { id: 7, name: null, cards: 'none' },
        { id: 'c3', name: 'Done', cards: [{ id: 'k1', text: 5 }, 9] },
      ],
    });
    const read = parseKanban(text, t, ids());
    expect(read.readable).toBe(true);
    expect(read.board).toEqual({
      columns: [
        { id: 'new1', name: 'Ideas', cards: [{ id: 'new2', text: 'plot twist' }] },
        { id: 'new3', name: 'Column', cards: [] },
        { id: 'c3', name: 'Done', cards: [{ id: 'k1', text: '' }, { id: 'new4', text: '' }] },
      ],
    });
    expect(serializeKanban(read.board)).toBe(
      '{\n  "columns": [\n    {\n      "id": "new1",\n      "name": "Ideas",\n      "cards": [\n        {\n          "id": "new2",\n          "text": "plot twist"\n        }\n      ]\n    },\n' +
        '    {\n      "id": "new3",\n      "name": "Column",\n      "cards": []\n    },\n' +
        '    {\n      "id": "c3",\n      "name": "Done",\n      "cards": [\n        {\n          "id": "k1",\n          "text": ""\n        },\n        {\n          "id": "new4",\n          "text": ""\n        }\n      ]\n    }\n  ]\n}',
    );
  });

  it('writes keys in their fixed order whatever order they were read in', () => {
    const text = '{"columns":[{"cards":[{"text":"b","id":"x"}],"name":"N","id":"c"}]}';
    const written = serializeKanban(parseKanban(text, t, ids()).board);
    expect(written).toBe(JSON.stringify({ columns: [{ id: 'c', name: 'N', cards: [{ id: 'x', text: 'b' }] }] }, null, 2));
    expect(parseKanban(written, t, ids()).board).toEqual(parseKanban(text, t, ids()).board);
  });
});

describe('newKanbanId', () => {
  it.each([
    [0.123456789, (0.123456789).toString(36).slice(2, 10)],
    [0.5, 'i'],
  ])('takes up to eight base-36 digits of %s', (r, expected) => {
    expect(newKanbanId(() => r)).toBe(expected);
    expect(expected.length).toBeLessThanOrEqual(8);
  });
});
