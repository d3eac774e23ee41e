// Writes desktop/DrawingWire/testdata/golden_batches.txt: one "name hex" line
// per batch, every batch encoded by npm cbor2. The desktop's decoder test reads
// each one and compares the records it gets with its own table.
import { writeFileSync } from 'node:fs';
import { canonical, hex, u, f, bytes, rec } from './canonical.mjs';

const batch = (answer, messages) => [u(3), u(1), [answer, messages]];
const one = (message) => batch(null, [message]);

const goldens = {
  empty: batch(null, []),
  render: one([u(1), u(7), u(9), bytes(0x83, 0x18, 0x1c, 0x00, 0xa0)]),
  window_change: one([u(2), u(7), bytes(1, 2, 3)]),
  instance_gone: one([u(3), u(7), u(9)]),
  account_ended: one([u(5)]),
  alert_confirmation: one([u(15), u(11), u(7), rec([[0, 'Title'], [1, 'Message'], [2, 'OK'], [3, 'Cancel']])]),
  alert_notice: one([u(16), u(7), rec([[0, 'Title'], [1, 'Close'], [2, 'Message']])]),
  app_lock_lifted: one([u(26), [u(0)]]),
  app_lock_standing: one([u(26), [u(1), u(5)]]),
  vesk_figure_changed: one([u(30), u(4)]),
  vesk_compositor_behind: one([u(31)]),
  capture_mounted: one([u(50), u(7), rec([[0, ['a', 'b']], [1, []], [2, u(300)]])]),
  capture_window_visibility: one([u(51), u(7), false]),
  live_view_displace: one([u(59), u(70000)]),
  answer_link_received: one([u(61)]),
  updater_end: one([u(67)]),
  updater_required: one([u(68)]),
  updater_opened: one([u(84)]),
  window_appearance: one([u(75), u(1)]),
  app_icon_none: one([u(76), null]),
  app_icon_asset: one([u(76), [u(1), ['icon-large', u(256)]]]),
  app_icon_pixels: one([u(76), [u(0), [u(1), bytes(1, 2, 3, 4)]]]),
  chat_photo_drag_staged: one([u(79), u(12), true]),
  start_started: batch([u(1), [u(0), u(99), [f(1280.5), f(-0)], u(250)]], []),
  start_refused_core: batch([u(1), [u(1), [u(0), [u(2), 'kernel did not start']]]], [[u(5)]]),
  start_refused_registry: batch([u(1), [u(1), [u(2), [u(1), 'src', 'why']]]], []),
  clock_text: batch([u(118), [[u(1), '12', ':05'], f(61000)]], []),
  link_outcome: batch([u(13), [u(1), [u(1), u(1)]]], []),
  running_version: batch([u(204), '1.1.2'], []),
  chat_feed_update: one([u(20), u(5), rec([
    [0, [[u(0), []]]],
    [1, rec([[0, 'Mina'], [1, 'Mina'], [3, u(1)], [4, rec([[0, [u(1)]], [1, u(0)]])]])],
    [2, [[u(0), [u(1), 'row-9']]]],
    [3, [u(1), rec([[0, 'Message'], [1, u(0)], [3, u(1)], [5, ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10']],
                    [6, u(0)], [7, rec([[0, u(1)], [3, u(10)]])],
                    [8, rec([[0, u(2)], [1, 'Listening'], [2, 'Cancel'], [3, u(0)]])]]), [u(2), 'hi']]],
    [4, rec([[0, [u(2), true]], [2, rec([[1, true]])]])],
    [5, [rec([[0, 'row-9'], [1, u(0)], [2, 0.25], [4, 0.5], [5, 1]])]],
  ])]),
  chat_feed_rows: one([u(20), u(6), rec([
    [0, [[u(0), [
      rec([[0, 'text-1'], [1, [u(8), u(3),
          [[u(0), rec([[0, 'Hello there'], [1, [rec([[0, u(0)], [1, u(5)], [2, [u(1)]]])]]])],
           [u(12), [[u(8), [rec([[1, 'Go'], [2, [u(0), 'go', true, u(2)]], [3, u(1)], [4, [u(0)]]])]]], [u(4)]]],
          null, null, null, rec([[0, 'tap']]), 'Mina', false, [], [], []]],
        [2, [u(1), u(1), [u(0), u(1)]]], [3, u(3)], [4, [u(0), u(0), u(1)]], [6, u(0)],
        [11, rec([[0, 'Hello there'], [1, true]])]]),
      rec([[0, 'user-2'], [1, [u(3), 'see this', rec([[0, 'col-2'], [5, [rec([[0, rec([[0, '/p.png'], [13, [u(0)]]])], [1, 'p.png']])]]]),
          rec([[0, 'Mina'], [1, 'Hello there']]), [[u(0), u(3)]], null, false, null, [u(1), 'Sent'], u(0), null, false]],
        [2, [u(0)]], [3, u(0)], [4, [u(1), u(0), u(0)]], [6, u(1)], [9, '10:04'],
        [10, [['+1', '2']]], [11, rec([])]]),
      rec([[0, 'sys-3'], [1, [u(6), 'Mina joined', null, ['Continue', u(0), u(0)]]],
        [2, [u(0)]], [3, u(0)], [4, [u(0), u(0), u(0)]], [11, rec([])], [12, [u(41), u(1)]]]),
    ]]]],
    [1, rec([[0, 'Mina'], [1, 'Mina'], [3, u(0)]])],
    [3, [u(0)]],
    [4, rec([[0, [u(0)]], [2, rec([])]])],
  ])]),
  chat_feed_ended: one([u(21), u(5)]),
  chat_film_came: one([u(48), [u(5), 'row-9', u(1)]]),
  chat_dictation_levels: one([u(65), u(5), u(3), [0.1, 0.2], u(60)]),
  chat_photo_qr: one([u(78), u(5), u(123), [['Open the link', 'Open'], 'tavrin.example/q']]),
};

const lines = Object.entries(goldens).map(([name, value]) => `${name} ${hex(canonical(value))}`);
const out = new URL('../../desktop/DrawingWire/testdata/golden_batches.txt', import.meta.url);
writeFileSync(out, lines.join('\n') + '\n');
console.log(`wrote ${lines.length} batches`);
