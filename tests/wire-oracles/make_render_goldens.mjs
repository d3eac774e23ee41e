// Writes desktop/RenderTree/testdata/render_updates.txt: one "name hex" line
// per render-wire update, every one encoded by npm cbor2 (length-first keys,
// 8-byte floats). The mirror's golden test applies them in this order.
import { writeFileSync } from 'node:fs';
import { canonical, hex, u, rec, names } from './canonical.mjs';

const rgba = (r, g, b, a) => [u(r), u(g), u(b), a];
const fixed = (r, g, b, a) => [u(0), rgba(r, g, b, a)];
const ease = (d) => rec([[0, [u(1), u(3), d]]]);
const shape = rec([[0, 0.9], [1, u(4)], [2, 0], [3, 12], [5, true]]);
const play = (d) => rec([[0, shape], [1, ease(d)]]);
const node = (id, atom, extra = []) => rec([[0, u(id)], [1, atom], ...extra]);
const child = (n) => [u(0), n];
const gate = (id, n) => [u(1), u(id), u(0), n ?? null];
const update = (body) => [u(28), u(0), body];

const title = node(3, 'text', [
  [2, names([['text', [u(3), 'Hello']], ['runs', [u(10), [rec([[0, 'Hi'], [3, u(3)], [4, true]])]]],
             ['_local', [u(8), names([['n', 1.5], ['on', true], ['list', [null, 'x']]])]]])],
  [3, rec([[12, fixed(255, 255, 255, 1)], [15, 0.5], [17, 15]])],
  [13, [u(12), u(15), u(17)]],
  [17, rec([[0, u(0)], [1, u(0)], [2, 'Greeting']])],
]);
const list = node(2, 'stack', [[2, names([['axis', [u(3), 'v']]])], [12, [child(title), gate(4, node(5, 'spacer')), child(node(6, 'image'))]], [14, true]]);
const qr = node(8, 'qr_code', [[2, names([['content', [u(22), rec([
  [0, u(3)], [1, [u(0xAA), u(0x80)]], [2, rec([[0, u(2)]])], [3, rec([[0, u(2)], [1, u(1)]])], [4, 'invite'],
])]]])]]);
const screen = node(1, 'screen', [[12, [child(list), child(qr)]],
  [6, rec([[0, rec([[0, u(17)], [2, names([['low', 0.4]])]])], [1, ease(0.6)], [12, true]])]]);

const updates = {
  first_tree: [u(28), u(3), rec([[0, [child(screen)]], [1, [child(node(9, 'popover', [[2, names([['presented_local', [u(8), false]]])]]))]], [3, u(0)]])],
  grow: update(rec([
    [0, [
      [u(7), [u(2), u(2)], u(1), child(node(10, 'button', [[2, names([['title', [u(3), 'Go']]])]]))],
      [u(3), u(3), rec([[0, names([['text', [u(3), 'Hello again']], ['runs', null]])]])],
      [u(7), [u(2), u(4)], u(0), child(node(11, 'text'))],
    ]],
    [4, [u(0), [[u(2), ease(0.25)]]]],
  ])),
  shuffle: update(rec([
    [0, [
      [u(5), u(6), [u(2), u(2)], u(0)],
      [u(6), u(11), play(0.35)],
      [u(6), u(10), null],
    ]],
    [3, [u(0), u(3), u(1), 8]],
    [5, u(1)],
  ])),
  faults: update(rec([
    [0, [
      [u(6), u(77), null],
      [u(7), [u(2), u(2)], u(9), child(node(12, 'spacer'))],
      [u(3), u(9), rec([[1, rec([[15, 0.2]])]])],
    ]],
  ])),
  second_tree: [u(28), u(3), rec([[0, [child(node(1, 'screen')), child(node(1, 'screen'))]], [2, u(1)], [3, u(1)]])],
};

const lines = Object.entries(updates).map(([name, value]) => `${name} ${hex(canonical(value))}`);
const out = new URL('../../desktop/RenderTree/testdata/render_updates.txt', import.meta.url);
writeFileSync(out, lines.join('\n') + '\n');
console.log(`wrote ${lines.length} updates`);
