// The fixed looks of a node on the render wire: cycles, skeletons, the chat
// room style with its sub-records and the bubbles calendar. The desktop's
// reader refuses values outside its ranges, so the writer asserts them.

#include <array>
#include <initializer_list>

#include "core/interpreter/src/render/wire/render_wire.h"

namespace tavrin::interpreter::render::wire {

std::uint8_t wire_case(const FixedUse& use) noexcept {
  static constexpr std::uint8_t cases[] = {0, 1, 2, 3, 5, 6, 7};
  return cases[use.index()];
}

FileMark standard_file_mark() {
  using compile::ColorPair;
  using compile::Rgba;
  FileMark mark;
  mark.width = 18.72;
  mark.height = 24.96;
  mark.label_size = 7.68;
  mark.label_weight = 1;
  mark.label_tracking = -0.1536;
  mark.label_width = 16.32;
  mark.label_drop = 5.28;
  mark.label_shrink = 0.7;
  mark.fills = {
      ColorPair{Rgba{0, 0, 0, 0.3}, Rgba{0x91, 0x97, 0xA3, 1.0}},
      Rgba{0xE7, 0x2D, 0x2D, 1.0},
      Rgba{0x2E, 0x6F, 0xEB, 1.0},
      Rgba{0x1F, 0x9D, 0x57, 1.0},
      Rgba{0xE8, 0x64, 0x2C, 1.0},
      Rgba{0xE8, 0xA2, 0x3D, 1.0},
      Rgba{0x8E, 0x5B, 0xE8, 1.0},
      Rgba{0x4A, 0x62, 0xE0, 1.0},
      Rgba{0x3B, 0x8B, 0xA5, 1.0},
      Rgba{0xDE, 0x5B, 0xA8, 1.0},
  };
  return mark;
}

}  // namespace tavrin::interpreter::render::wire

namespace tavrin::render::wire::cbor {

namespace {

void write_playback(Output& out, rw::Playback playback) {
  const auto value = static_cast<std::uint8_t>(playback);
  TAVRIN_CHECK(value <= 2);
  write_uint(out, value);
}

// [curve, ..., number, ...]: the positional looks of the chat room style.
void write_curves_and_numbers(Output& out, std::initializer_list<const rw::MotionCurve*> curves,
                              std::initializer_list<double> numbers) {
  write_array_head(out, curves.size() + numbers.size());
  for (const auto* curve : curves) write_curve(out, *curve);
  for (double number : numbers) write_f64(out, number);
}

void write_optional_color(RenderRecordWriter& record, std::uint64_t key,
                          const std::optional<rw::ColorValue>& color) {
  if (color) write_color(record.key(key), *color);
}

}  // namespace

void write_fixed_uses(Output& out, const std::vector<rw::FixedUse>& uses) {
  // A node lists each of its fixed uses once.
  unsigned seen = 0;
  for (const auto& use : uses) {
    const unsigned bit = 1U << use.index();
    TAVRIN_CHECK((seen & bit) == 0);
    seen |= bit;
  }
  write_array_head(out, uses.size());
  for (const auto& use : uses) write_fixed_use(out, use);
}

void write_fixed_use(Output& out, const rw::FixedUse& use) {
  write_array_head(out, 2);
  write_uint(out, rw::wire_case(use));
  switch (use.index()) {
    case 0: write_cycle(out, std::get<rw::FixedShapeSweep>(use).cycle); return;
    case 1: write_curve(out, std::get<rw::FixedNumericTransition>(use).curve); return;
    case 2: write_cycle(out, std::get<rw::FixedFormatEllipsis>(use).cycle); return;
    case 3: write_skeleton(out, std::get<rw::FixedSkeleton>(use).skeleton); return;
    case 4: write_playback(out, std::get<rw::FixedSpinnerTurn>(use).playback); return;
    case 5: {
      const auto& style = std::get<rw::FixedChatRoomStyle>(use).style;
      TAVRIN_CHECK(style != nullptr);
      write_chat_room_style(out, *style);
      return;
    }
    default: {
      const auto& calendar = std::get<rw::FixedBubblesCalendar>(use).calendar;
      TAVRIN_CHECK(calendar != nullptr);
      write_bubbles_calendar(out, *calendar);
      return;
    }
  }
}

void write_cycle(Output& out, const rw::Cycle& cycle) {
  write_array_head(out, 2);
  write_f64(out, cycle.period);
  write_playback(out, cycle.playback);
}

void write_skeleton(Output& out, const rw::Skeleton& skeleton) {
  auto record = RenderRecordWriter::begin(out);
  write_color(record.key(0), skeleton.fill);
  write_f64(record.key(1), skeleton.corner_radius);
  auto& band = record.key(2);
  write_array_head(band, 3);
  write_color(band, skeleton.band.color);
  write_f64(band, skeleton.band.width);
  write_cycle(band, skeleton.band.cycle);
  record.finish();
}

void write_bubbles_calendar(Output& out, const rw::BubblesCalendar& calendar) {
  TAVRIN_CHECK(!calendar.months.empty());
  TAVRIN_CHECK(calendar.shown_month < calendar.months.size());
  auto record = RenderRecordWriter::begin(out);
  {
    auto& o = record.key(0);
    write_array_head(o, calendar.months.size());
    for (const auto& month : calendar.months) {
      write_array_head(o, 3);
      write_text(o, month.key);
      write_text(o, month.title);
      write_array_head(o, month.weeks.size());
      for (const auto& week : month.weeks) {
        write_array_head(o, week.size());
        for (const auto& slot : week) {
          if (!slot) {
            write_null(o);
            continue;
          }
          write_array_head(o, 3);
          write_text(o, slot->key);
          write_uint(o, slot->day);
          write_uint(o, slot->count);
        }
      }
    }
  }
  {
    auto& o = record.key(1);
    write_array_head(o, calendar.weekdays.size());
    for (const auto& name : calendar.weekdays) write_text(o, name);
  }
  write_uint(record.key(2), calendar.shown_month);
  record.optional_text(3, calendar.today_key);
  record.optional_text(4, calendar.selected_key);
  for (std::size_t i = 0; i < calendar.colors.size(); ++i) write_color(record.key(5 + i), calendar.colors[i]);
  if (calendar.press) write_press_visual(record.key(10), *calendar.press);
  record.finish();
}

void write_typing_bounce(Output& out, const rw::TypingBounce& bounce) {
  auto record = RenderRecordWriter::begin(out);
  write_cycle(record.key(0), bounce.cycle);
  write_f64(record.key(1), bounce.phase_step);
  write_f64(record.key(2), bounce.amplitude);
  record.finish();
}

void write_host_control_press(Output& out, const rw::HostControlPress& press) {
  auto record = RenderRecordWriter::begin(out);
  write_press_visual(record.key(0), press.visual);
  write_optional_color(record, 1, press.fill);
  record.finish();
}

void write_file_mark_fills(Output& out, const std::array<rw::ColorValue, 10>& fills) {
  auto record = RenderRecordWriter::begin(out);
  for (std::size_t i = 0; i < fills.size(); ++i) write_color(record.key(i), fills[i]);
  record.finish();
}

void write_file_mark(Output& out, const rw::FileMark& mark) {
  TAVRIN_CHECK(mark.label_weight <= 3);
  auto record = RenderRecordWriter::begin(out);
  auto& size = record.key(0);
  write_array_head(size, 2);
  write_f64(size, mark.width);
  write_f64(size, mark.height);
  write_f64(record.key(1), mark.label_size);
  write_uint(record.key(2), mark.label_weight);
  write_f64(record.key(3), mark.label_tracking);
  write_f64(record.key(4), mark.label_width);
  write_f64(record.key(5), mark.label_drop);
  write_f64(record.key(6), mark.label_shrink);
  write_file_mark_fills(record.key(7), mark.fills);
  record.finish();
}

void write_dictation_wave(Output& out, const rw::DictationWave& wave) {
  auto record = RenderRecordWriter::begin(out);
  write_f64(record.key(0), wave.bar_width);
  write_f64(record.key(1), wave.bar_gap);
  write_f64(record.key(2), wave.lowest_bar);
  write_f64(record.key(3), wave.highest_bar);
  write_f64(record.key(4), wave.bar_corner);
  record.finish();
}

void write_dictation_morph(Output& out, const rw::DictationMorph& morph) {
  auto record = RenderRecordWriter::begin(out);
  write_curve(record.key(0), morph.curve);
  write_f64(record.key(1), morph.disc_from_scale);
  write_f64(record.key(2), morph.leading_turn);
  write_f64(record.key(3), morph.microphone_to_scale);
  write_f64(record.key(4), morph.stop_from_scale);
  record.finish();
}

void write_dictation_arc(Output& out, const rw::DictationArc& arc) {
  TAVRIN_CHECK(arc.line_end <= 1);
  auto record = RenderRecordWriter::begin(out);
  write_f64(record.key(2), arc.diameter);
  write_f64(record.key(3), arc.trim);
  write_f64(record.key(4), arc.line_width);
  write_cycle(record.key(5), arc.cycle);
  write_uint(record.key(6), arc.line_end);
  write_f64(record.key(7), arc.start_angle);
  record.finish();
}

void write_photo_qr_chip(Output& out, const rw::PhotoQrChip& chip) {
  auto record = RenderRecordWriter::begin(out);
  for (std::size_t i = 0; i < chip.size(); ++i) write_f64(record.key(i), chip[i]);
  record.finish();
}

void write_chat_room_style(Output& out, const rw::ChatRoomStyle& style) {
  auto record = RenderRecordWriter::begin(out);
  for (std::size_t i = 0; i < style.colors.size(); ++i) write_color(record.key(i), style.colors[i]);
  write_f64(record.key(9), style.carried);
  if (style.composer_glass) write_glass(record.key(10), *style.composer_glass);
  write_optional_color(record, 11, style.press_text);
  write_optional_color(record, 12, style.action_primary);
  write_optional_color(record, 13, style.text_inverse);
  if (style.bubble_in) write_curves_and_numbers(record.key(15), {&style.bubble_in->curve}, {style.bubble_in->number});
  record.optional_f64(16, style.send_rise);
  record.optional_f64(17, style.receive_rise);
  if (style.label_fade) {
    const auto& fade = *style.label_fade;
    write_curves_and_numbers(record.key(18), {&fade.main, &fade.swap}, {fade.swap_offset, fade.swap_blur_radius});
  }
  if (style.typing) write_typing_bounce(record.key(19), *style.typing);
  if (style.press_scale) {
    write_curves_and_numbers(record.key(20), {&style.press_scale->first, &style.press_scale->second}, {});
  }
  if (style.action_press) write_host_control_press(record.key(21), *style.action_press);
  write_optional_color(record, 22, style.fill_soft);
  write_optional_color(record, 23, style.dictation_screen);
  if (style.motion_mode != rw::Playback::Running) write_playback(record.key(24), style.motion_mode);
  if (style.system_glass) write_glass(record.key(25), *style.system_glass);
  if (!style.menu_shadow.empty()) write_shadow_layers(record.key(26), style.menu_shadow);
  write_optional_color(record, 27, style.danger);
  if (style.context_pop) {
    const auto& pop = *style.context_pop;
    write_curves_and_numbers(record.key(28), {&pop.enter, &pop.exit}, {pop.from_scale});
  }
  if (style.palette_wave) {
    const auto& wave = *style.palette_wave;
    write_curves_and_numbers(record.key(29), {&wave.main}, {wave.from_scale, wave.step});
  }
  if (style.reaction_pop) {
    write_curves_and_numbers(record.key(30), {&style.reaction_pop->curve}, {style.reaction_pop->number});
  }
  write_optional_color(record, 31, style.text_on_accent);
  if (style.file_mark) write_file_mark(record.key(32), *style.file_mark);
  write_optional_color(record, 33, style.dictation_fill_soft);
  write_optional_color(record, 34, style.dictation_bar_entered);
  write_optional_color(record, 35, style.dictation_bar_pending);
  if (style.dictation_morph) write_dictation_morph(record.key(36), *style.dictation_morph);
  if (style.dictation_arc) write_dictation_arc(record.key(37), *style.dictation_arc);
  if (style.fill_soft_press) write_host_control_press(record.key(38), *style.fill_soft_press);
  record.optional_f64(39, style.dimmed_opacity);
  if (style.dictation_wave) write_dictation_wave(record.key(40), *style.dictation_wave);
  if (style.photo_arrive) write_curves_and_numbers(record.key(41), {&*style.photo_arrive}, {});
  if (style.photo_qr_chip) write_photo_qr_chip(record.key(44), *style.photo_qr_chip);
  if (!style.photo_card_shadow.empty()) write_shadow_layers(record.key(45), style.photo_card_shadow);
  if (style.gallery_settle) write_curves_and_numbers(record.key(46), {&*style.gallery_settle}, {});
  if (style.press_response) write_host_control_press(record.key(47), *style.press_response);
  record.optional_f64(48, style.bubble_lift_hold);
  if (style.card_elevation) {
    auto& o = record.key(49);
    write_array_head(o, 3);
    write_color(o, style.card_elevation->fill);
    write_color(o, style.card_elevation->raised_fill);
    write_shadow_layers(o, style.card_elevation->shadow);
  }
  if (style.card_answer) write_curves_and_numbers(record.key(50), {&*style.card_answer}, {});
  write_optional_color(record, 51, style.screen_surface);
  write_optional_color(record, 52, style.blue_accent);
  write_optional_color(record, 53, style.end_call_accent);
  record.finish();
}

}  // namespace tavrin::render::wire::cbor
