#pragma once

// Render trees and transactions that use every value kind, style field and
// node part of the render wire, for the tests that read the core's bytes
// with the desktop's decoder and with the wire's schema checker.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/interpreter/src/render/wire/render_wire.h"

namespace tavrin::render_wire_fixtures {

namespace rw = tavrin::interpreter::render::wire;
namespace ir = tavrin::interpreter::render;
namespace compile = tavrin::interpreter::compile;
namespace motion = tavrin::interpreter::motion;
using tavrin::json::JsonObject;
using tavrin::json::JsonValue;

inline motion::MotionCurve spring() {
  return motion::MotionCurve{0.1, motion::Spring{0.4, 0.8, 0}, motion::Repeat::Autoreverse};
}

inline rw::MotionAtomRecord press_atom() {
  rw::MotionAtomRecord atom;
  atom.kind = 16;
  atom.curves = {{"main", spring()}, {"up", spring()}};
  atom.scalars = {{"scale", 0.96}};
  atom.name = "press-scale";
  atom.reduce_motion = 0;
  atom.phases = {{false, 1, spring()}, {true, 0.2, std::nullopt}};
  return atom;
}

inline rw::TransitionPlay play(std::optional<std::uint8_t> edge) {
  rw::TransitionPlay made;
  made.shape.from_scale = 0.9;
  made.shape.anchor = 7;
  made.shape.edge = edge;
  made.shape.fades = edge.has_value();
  made.shape.distance = edge ? 0.5 : 1.0;
  made.curve = spring();
  return made;
}

// A style setting every field once, in the forms the reader allows together.
inline rw::WireStyle full_style() {
  const compile::Rgba red{255, 0, 0, 0.5};
  const compile::ColorValue pair = compile::ColorPair{{1, 2, 3, 1}, {4, 5, 6, 1}};
  rw::WireStyle s;
  s.padding_top = 1, s.padding_bottom = 2, s.padding_leading = 3, s.padding_trailing = 4;
  s.width = rw::WidthFraction{0.5, 40};
  s.height = 20;
  s.max_width = rw::MaxWidthFraction{0.8};
  s.max_height = rw::MaxHeightFill{};
  s.frame_alignment = 8;
  s.fixed_size = "both";
  s.background = red;
  s.corner_radius = 6;
  s.shape = "capsule";
  s.opacity = 0.7;
  s.text_color = pair;
  s.font_size = 15;
  s.font_weight = 3;
  s.tracking = 0.1, s.line_height = 18;
  s.text_alignment = "center";
  s.hit_disabled = true, s.clip = true;
  s.min_width = 10, s.aspect_ratio = 1.5;
  s.background_gradient = rw::gradient_of(compile::Gradient{2, {{red, 0}, {pair, 1}}});
  s.material_tint = compile::AdaptiveColor{0.2};
  s.material = "thin";
  s.backdrop_blur = 8;
  s.corner_radii = rw::CornerRadii{1, 2, 3, 4};
  s.stroke_color = red, s.stroke_width = 1, s.stroke_align = 1;
  s.shadow = std::vector<compile::ShadowLayer>{{red, 4, 0, 2, 0}};
  s.inner_shadow = std::vector<compile::ShadowLayer>{{compile::AdaptiveColor{0.1}, 2, 0, -1, 0}};
  s.shadow_composite = true;
  s.hit_shape = "rounded_rect";
  s.hit_inset = -4;
  s.press_motion = rw::PressMotion{true, rw::PressVisual{press_atom(), red, 0.6}};
  s.scale = 1.1, s.rotation = 90, s.blur = 2, s.translate_x = 3, s.translate_y = -3;
  s.edges = std::vector<std::uint8_t>{3, 1};
  s.variable_weight = 650;
  s.monospaced_digits = true;
  s.frame_anchor = "top";
  s.text_scale = 1.2;
  compile::GlassVariant glass;
  glass.material_kind = 1;
  glass.material_opacity = 0.4;
  glass.tint = red;
  glass.border = compile::GlassVariant::Border{pair, 1};
  glass.drop_fill = compile::GlassVariant::DropFill{red, 10, 4};
  glass.native = compile::GlassVariant::Native{1, true, true};
  glass.shadows = {{red, 1, 2, 3, 4}};
  s.glass = glass;
  s.press_tint = pair;
  return s;
}

// A chat room style setting every member it has.
inline rw::ChatRoomStyle full_chat_room_style() {
  const rw::ColorValue ink = compile::Rgba{10, 20, 30, 1};
  const rw::ColorValue pair = compile::ColorPair{compile::Rgba{255, 255, 255, 1}, compile::Rgba{0, 0, 0, 0.5}};
  const rw::PressVisual visual{press_atom(), ink, 0.4};
  rw::ChatRoomStyle style;
  style.colors = {ink, pair, ink, ink, ink, ink, ink, compile::AdaptiveColor{0.2}, ink};
  style.carried = 1.25;
  style.composer_glass = compile::GlassVariant{};
  style.press_text = ink;
  style.action_primary = ink;
  style.text_inverse = pair;
  style.bubble_in = rw::CurveAndNumber{spring(), 0.9};
  style.send_rise = 12;
  style.receive_rise = 8;
  style.label_fade = rw::LabelFade{spring(), spring(), 4, 2};
  style.typing = rw::TypingBounce{rw::Cycle{1.2, rw::Playback::Running}, 0.15, 3};
  style.press_scale = rw::TwoCurves{spring(), spring()};
  style.action_press = rw::HostControlPress{visual, ink};
  style.fill_soft = ink;
  style.dictation_screen = ink;
  style.motion_mode = rw::Playback::Stopped;
  style.system_glass = compile::GlassVariant{};
  style.menu_shadow = {compile::ShadowLayer{ink, 8, 0, 4, 0}};
  style.danger = ink;
  style.context_pop = rw::ContextPop{spring(), spring(), 0.8};
  style.palette_wave = rw::PaletteWave{spring(), 0.7, 0.05};
  style.reaction_pop = rw::CurveAndNumber{spring(), 0.5};
  style.text_on_accent = ink;
  style.file_mark = rw::standard_file_mark();
  style.dictation_fill_soft = ink;
  style.dictation_bar_entered = ink;
  style.dictation_bar_pending = ink;
  style.dictation_morph = rw::DictationMorph{spring(), 0.5, 90, 0.8, 0.6};
  style.dictation_arc = rw::DictationArc{28, 0.7, 2, rw::Cycle{1, rw::Playback::CanonicalFrame}, 1, 0};
  style.fill_soft_press = rw::HostControlPress{visual, std::nullopt};
  style.dimmed_opacity = 0.4;
  style.dictation_wave = rw::DictationWave{3, 2, 4, 24, 1.5};
  style.photo_arrive = spring();
  style.photo_qr_chip = rw::PhotoQrChip{8, 0.3, 14, 12, 6, 10, 6, 0.9};
  style.photo_card_shadow = {compile::ShadowLayer{compile::Rgba{0, 0, 0, 0.2}, 12, 0, 4, 0}};
  style.gallery_settle = spring();
  style.press_response = rw::HostControlPress{visual, pair};
  style.bubble_lift_hold = 0.25;
  style.card_elevation = rw::CardElevation{ink, pair, {compile::ShadowLayer{ink, 2, 0, 1, 0}}};
  style.card_answer = spring();
  style.screen_surface = ink;
  style.blue_accent = ink;
  style.end_call_accent = ink;
  return style;
}

inline rw::BubblesCalendar two_month_calendar() {
  rw::BubblesCalendar calendar;
  rw::CalendarWeek first;
  first[2] = rw::CalendarDay{"2026-12-01", 1, 0};
  first[3] = rw::CalendarDay{"2026-12-02", 2, 3};
  rw::CalendarWeek next;
  next[0] = rw::CalendarDay{"2027-01-03", 3, 1};
  calendar.months = {rw::CalendarMonth{"2026-12", "December 2026", {first}},
                     rw::CalendarMonth{"2027-01", "January 2027", {next, rw::CalendarWeek{}}}};
  calendar.weekdays = {"S", "M", "T", "W", "T", "F", "S"};
  calendar.shown_month = 1;
  calendar.today_key = "2027-01-03";
  calendar.colors = {compile::Rgba{1, 1, 1, 1}, compile::Rgba{2, 2, 2, 1}, compile::Rgba{3, 3, 3, 1},
                     compile::Rgba{4, 4, 4, 1}, compile::AdaptiveColor{0.1}};
  calendar.press = rw::PressVisual{press_atom(), std::nullopt, std::nullopt};
  return calendar;
}

// Every case of fixed use once.
inline std::vector<rw::FixedUse> every_fixed_use() {
  const rw::ColorValue grey = compile::Rgba{200, 200, 200, 1};
  return {
      rw::FixedShapeSweep{rw::Cycle{1.5, rw::Playback::Stopped}},
      rw::FixedNumericTransition{spring()},
      rw::FixedFormatEllipsis{rw::Cycle{0.8, rw::Playback::Running}},
      rw::FixedSkeleton{rw::Skeleton{grey, 6, rw::SkeletonBand{grey, 0.4, rw::Cycle{1.6, rw::Playback::Running}}}},
      rw::FixedSpinnerTurn{rw::Playback::CanonicalFrame},
      rw::FixedChatRoomStyle{std::make_shared<const rw::ChatRoomStyle>(full_chat_room_style())},
      rw::FixedBubblesCalendar{std::make_shared<const rw::BubblesCalendar>(two_month_calendar())},
  };
}

inline rw::NodeRef leaf(std::uint64_t id, std::string atom) {
  auto node = std::make_shared<rw::EmittedNode>();
  node->id = id;
  node->atom = std::move(atom);
  return node;
}

// A tree holding every value kind, every node part and a gate.
inline rw::NodeRef full_tree() {
  JsonObject object;
  object.insert("b", JsonValue::from_vec({JsonValue::from_number(1), JsonValue::from_str("x"), JsonValue::null()}));
  object.insert("a", JsonValue::from_bool(false));
  ir::RenderTextRun run;
  run.text = "hello";
  run.color = compile::Rgba{0, 0, 0, 1};
  run.font_size = 12;
  run.font_weight = 2;
  run.underline = true;
  run.action_id = 77;
  run.suffix_asset = "chevron";
  run.suffix_label = "more";
  run.flag = true;
  ir::RenderMenuRow row;
  row.label = "Delete";
  row.icon_asset = "trash";
  row.system_icon = "trash.fill";
  row.checked = true;
  row.destructive = true;
  row.action_id = 78;
  ir::RenderFormat format;
  format.kind = 1;
  format.anchor = 1.7e9;
  format.prefix = "in ";
  format.suffix = "!";
  format.bare_seconds = true;
  format.style = 2;
  rw::QrSymbol qr;
  qr.size = 3;
  qr.modules = {0xAA, 0x80};
  qr.first_paint = {1, 2};
  qr.second_paint = {3, std::nullopt};
  qr.text = "tavrin";
  rw::Destinations destinations;
  destinations.entries = {{"home", leaf(40, "text")}, {"away", leaf(41, "text")}};
  destinations.step = std::pair<std::uint8_t, rw::StackPlay>{2, rw::StackPlay{play(3), play(std::nullopt)}};

  auto root = std::make_shared<rw::EmittedNode>();
  root->id = 1;
  root->atom = "stack";
  auto v = [](ir::RenderValue::Value value) { return rw::WireValue{ir::RenderValue{std::move(value)}}; };
  root->props = {
      {"bool", v(true)},
      {"number", v(-0.0)},
      {"numbers", v(std::vector<double>{1, 2.5})},
      {"text", v(std::string("héllo"))},
      {"color", v(compile::ColorValue{compile::AdaptiveColor{0.3}})},
      {"fill", v(ir::RenderFill{compile::ColorValue{compile::Rgba{9, 9, 9, 1}}})},
      {"gradient", v(ir::RenderFill{compile::Gradient{1, {{compile::Rgba{1, 1, 1, 1}, 0.25}}}})},
      {"offset", v(std::pair<double, double>{-1, 2})},
      {"json", v(JsonValue::from_object(object))},
      {"shadow", v(std::make_shared<const std::vector<compile::ShadowLayer>>(
                     std::vector<compile::ShadowLayer>{{compile::Rgba{0, 0, 0, 0.2}, 8, 0, 4, 1}}))},
      {"runs", v(std::vector<ir::RenderTextRun>{run})},
      {"segments", v(std::vector<ir::RenderSegment>{{"a", "A"}, {"b", "B"}})},
      {"menu", v(std::vector<ir::RenderMenuRow>{row})},
      {"format", v(format)},
      {"press", v(ir::RenderPress{"soft"})},
      {"curve", v(spring())},
      {"params", v(ir::RenderParams{{"id", JsonValue::from_number(3)}, {"at", JsonValue::from_str("x")}})},
      {"destinations", rw::WireValue{destinations}},
      {"display", rw::WireValue{rw::TextInputDisplay{"ab", {0, 2}}}},
      {"child", rw::WireValue{rw::TreeItem{leaf(42, "image")}}},
      {"image", rw::WireValue{rw::WireImage{2, 5}}},
      {"qr", rw::WireValue{qr}},
      {"visual", rw::WireValue{rw::PressVisual{press_atom(), std::nullopt, std::nullopt}}},
  };
  root->style = full_style();
  root->style_members = rw::style_members_of(root->style);
  root->names = {"list", "a"};
  rw::WireMotion node_motion;
  node_motion.atom = press_atom();
  node_motion.curve = spring();
  node_motion.duration = 0.3;
  node_motion.delay = 0.1;
  node_motion.animate_on = JsonValue::from_str("on");
  node_motion.transition = 5;
  node_motion.haptic = true;
  node_motion.play_level = 2;
  root->motion = node_motion;
  root->gesture = rw::GestureReorder{43, 12.5, 1.05};
  root->loading = {true, true, true};
  root->fixed_uses = every_fixed_use();
  root->entrance.play = play(0);
  root->entrance.more = {play(std::nullopt), play(2)};
  auto gated = leaf(44, "text");
  root->children = {leaf(2, "spacer"), rw::Gate{45, 1, gated}, rw::Gate{46, 0, nullptr}};
  root->first_flag = true;
  root->second_flag = true;
  root->element = rw::AccessibilityElement{1, 1, std::string("Root")};
  return root;
}

// The messages of two instances ("empty" and "full", named by the part
// before "/"), each instance's in the order they go out.
inline std::vector<std::pair<std::string, tavrin::render::wire::cbor::Output>> sample_messages() {
  namespace cbor = tavrin::render::wire::cbor;
  std::vector<std::pair<std::string, cbor::Output>> messages;
  auto add = [&](const char* name, cbor::Output bytes) { messages.emplace_back(name, std::move(bytes)); };
  add("empty/1", cbor::whole_tree_message(rw::WholeTree{}));
  add("empty/2", cbor::transaction_message(rw::Transaction{}));

  rw::WholeTree tree;
  tree.region_roots = {full_tree()};
  tree.overlay_roots = {leaf(90, "sheet")};
  tree.without_animation = true;
  tree.content_visibility = 1;
  tree.scroll = rw::ScrollToNode{2, 1, -4.5};
  add("full/1", cbor::whole_tree_message(tree));

  rw::NodeUpdate update;
  update.props = {{"text", rw::WireValue{ir::RenderValue{std::string("new")}}}, {"bool", std::nullopt}};
  update.style = full_style();
  update.motion = std::optional<rw::WireMotion>{};
  update.gesture = std::optional<rw::Gesture>{rw::GestureDragDismiss{0.5}};
  update.loading = rw::Loading{};
  update.fixed_uses = std::vector<rw::FixedUse>{rw::FixedSpinnerTurn{rw::Playback::Stopped}};
  update.element = std::optional<rw::AccessibilityElement>{rw::AccessibilityElement{0, 1, std::string("x")}};
  rw::Transaction transaction;
  transaction.changes = {
      rw::ChangeUpdate{1, update},
      rw::ChangeMove{2, rw::ParentNode{1}, 1},
      rw::ChangeRemove{90, play(1)},
      rw::ChangeInsert{rw::ParentNode{1}, 2, leaf(100, "text")},
      rw::ChangeInsert{rw::ParentRegion{}, 0, rw::Gate{101, 1, leaf(102, "x")}},
      rw::ChangeUpdate{102, rw::NodeUpdate{}},
      // Clearing a node's fixed looks writes an empty list.
      rw::ChangeUpdate{100, rw::NodeUpdate{{}, {}, {}, {}, {}, std::vector<rw::FixedUse>{}, {}}},
  };
  transaction.scroll = rw::ScrollToTop{100};
  transaction.scopes = {{1, spring()}};
  transaction.content_visibility = 0;
  add("full/2", cbor::transaction_message(transaction));
  rw::Transaction still;
  still.animated = false;
  still.changes = {rw::ChangeRemove{100, std::nullopt}};
  add("full/3", cbor::transaction_message(still));
  return messages;
}

}  // namespace tavrin::render_wire_fixtures
