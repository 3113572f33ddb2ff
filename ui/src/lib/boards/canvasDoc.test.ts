// Reading `.canvas` texts (repairs, skips and what counts as unreadable), the written form,
// and which nodes a group carries.
import { describe, expect, it } from 'vitest';
import { fileLabel, groupMembers, groupUnder, parseCanvas, serializeCanvas, type CanvasNode } from './canvasDoc';

const uuids = () => {
  let n = 0;
  return () => `uuid-${++n}`;
};
const read = (text: string) => parseCanvas(text, uuids());

describe('parseCanvas', () => {
  it.each([
    ['an empty file', '', true],
    ['white space only', '\n  ', true],
    ['broken JSON', '{"nodes": [', false],
    ['a top level that is an array', '[{"id": "a"}]', false],
    ['a top level that is null', 'null', false],
  ])('reads %s as an empty canvas, readable: %s', (_what, text, readable) => {
    expect(read(text)).toEqual({ readable, doc: { nodes: [], edges: [] } });
  });

  it('repairs a text node given only `content`, at (0, 0), 220 x 120, with a new id', () => {
    const doc = read('{"nodes": [{"type": "text", "content": "hello"}]}').doc;
    expect(doc.nodes).toEqual([{ id: 'uuid-1', x: 0, y: 0, width: 220, height: 120, type: 'text', text: 'hello' }]);
    doc.nodes[0].x = 40.4;
    expect(JSON.parse(serializeCanvas(doc))).toEqual({ nodes: [{ id: 'uuid-1', x: 40, y: 0, width: 220, height: 120, type: 'text', text: 'hello' }], edges: [] });
  });

  it('repairs fields and kinds, skips what is not an object, drops edges without two text ends', () => {
    const text = JSON.stringify({
      extra: 1,
      nodes: [
        null,
        7,
        { id: 'n1', x: '12.5', y: null, width: 'wide', height: 80, type: 'file', file: 'notes/a.md' },
        { id: 'n2', type: 'file', file: 3, text: 'fallback' },
        { id: 'g', type: 'group', x: 1, y: 2, width: 300, height: 200 },
        { id: 'n3', type: 'sticky', text: 5, content: 'from content' },
      ],
      edges: [{ from: 'n1', to: 'n2', label: 'then' }, { id: 'e2', from: 1, to: 'n2' }, { id: 'e3', from: 'g', to: 'n3', label: 4 }, 'x'],
    });
    const { readable, doc } = read(text);
    expect(readable).toBe(true);
    expect(doc.nodes).toEqual([
      { id: 'n1', x: 12.5, y: 0, width: 220, height: 80, type: 'file', file: 'notes/a.md' },
      { id: 'n2', x: 0, y: 0, width: 220, height: 120, type: 'text', text: 'fallback' },
      { id: 'g', x: 1, y: 2, width: 300, height: 200, type: 'group', label: '', color: '#ef4444' },
      { id: 'n3', x: 0, y: 0, width: 220, height: 120, type: 'text', text: 'from content' },
    ]);
    expect(doc.edges).toEqual([
      { id: 'uuid-1', from: 'n1', to: 'n2', label: 'then' },
      { id: 'e3', from: 'g', to: 'n3' },
    ]);
  });

  it('writes keys in their order, the group with its colour, indented by two', () => {
    const doc = read(JSON.stringify({ edges: [{ label: 'l', to: 'b', from: 'g', id: 'e' }], nodes: [{ type: 'group', label: 'Act I', id: 'g', y: 0.6, x: -0.4, height: 10, width: 20 }] })).doc;
    expect(serializeCanvas(doc)).toBe(
      '{\n  "nodes": [\n    {\n      "id": "g",\n      "x": 0,\n      "y": 1,\n      "width": 20,\n      "height": 10,\n      "type": "group",\n      "label": "Act I",\n      "color": "#ef4444"\n    }\n  ],\n' +
        '  "edges": [\n    {\n      "id": "e",\n      "from": "g",\n      "to": "b",\n      "label": "l"\n    }\n  ]\n}',
    );
  });

  it('writes the measured size of a node never sized, else 220 x 120', () => {
    const doc = { nodes: [{ id: 'a', x: 0, y: 0, type: 'text', text: '' } as CanvasNode, { id: 'b', x: 0, y: 0, type: 'text', text: '' } as CanvasNode], edges: [] };
    const out = JSON.parse(serializeCanvas(doc, (id) => (id === 'a' ? { width: 301.6, height: 99.2 } : {})));
    expect(out.nodes.map((n: { width: number; height: number }) => [n.width, n.height])).toEqual([
      [302, 99],
      [220, 120],
    ]);
  });
});

describe('groups', () => {
  const node = (id: string, type: CanvasNode['type'], x: number, y: number, width: number, height: number) => ({ id, type, x, y, width, height });
  const nodes = [
    node('g1', 'group', 0, 0, 400, 300),
    node('inside', 'text', 100, 100, 100, 50),
    node('on-border', 'text', 350, 250, 100, 100), // centre (400, 300): the corner
    node('half-out', 'text', 360, 100, 100, 50), // centre x 410
    node('g2', 'group', 50, 50, 100, 100), // a group is never a member
  ];

  it('takes as members the non-group nodes whose centre lies inside, borders included', () => {
    expect(groupMembers(nodes[0], nodes)).toEqual(['inside', 'on-border']);
  });

  it('highlights the first group in node order under a node', () => {
    expect(groupUnder(nodes[1], nodes)).toBe('g1');
    expect(groupUnder(nodes[3], nodes)).toBeNull();
  });
});

describe('fileLabel', () => {
  it.each([
    ['notes/ch1.md', 'ch1.md'],
    ['ch1.md', 'ch1.md'],
    ['/abs/dir/', ''],
  ])('%s is shown as %s', (path, label) => expect(fileLabel(path)).toBe(label));
});
