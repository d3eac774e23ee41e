#pragma once

// The render wire's writer: whole trees, transactions, nodes, node updates,
// prop values, paints, curves, motions and styles of a screen instance, in
// the canonical CBOR of `core/base/cbor_writer.h`, format version 28.
//
// Messages are independent: nothing is kept between them. The writers have
// no failure results; a record key out of order is our own fault and ends
// the process. Node nesting deeper than the format's 128 levels is a fault
// of the definition compiler's cap and ends the process too; JSON values
// (which may come from outside data) are cut at the format's depth, the
// deeper values written as null, so the desktop never refuses a message
// for them.

#include <cstdint>

#include "core/base/cbor_writer.h"
#include "core/interpreter/src/render/wire/wire_records.h"

namespace tavrin::render::wire::cbor {

namespace rw = interpreter::render::wire;

inline constexpr std::uint64_t kFormatVersion = 28;
inline constexpr std::uint8_t kTransactionKind = 0;
inline constexpr std::uint8_t kWindowChangeKind = 2;
inline constexpr std::uint8_t kWholeTreeKind = 3;
// Open nodes, and separately open JSON arrays and maps, the format allows.
inline constexpr int kDepthLimit = 128;

// The envelope head [28, kind, then the body]: 83 18 1C kind.
void write_envelope_head(Output& out, std::uint8_t kind);

// Whole messages: the envelope and the body.
[[nodiscard]] Output whole_tree_message(const rw::WholeTree& tree);
[[nodiscard]] Output transaction_message(const rw::Transaction& transaction);

// Bodies and records.
void write_whole_tree(Output& out, const rw::WholeTree& tree);
void write_transaction(Output& out, const rw::Transaction& transaction);
void write_change(Output& out, const rw::Change& change);
void write_tree_item(Output& out, const rw::TreeItem& item);
void write_scroll_request(Output& out, const rw::Scroll& scroll);
void write_parent(Output& out, const rw::Parent& parent);
void write_node(Output& out, const rw::EmittedNode& node);
void write_node_update(Output& out, const rw::NodeUpdate& update);
void write_prop_value(Output& out, const rw::WireValue& value);
void write_render_value(Output& out, const interpreter::render::RenderValue& value);
void write_json(Output& out, const json::JsonValue& value);
void write_params_map(Output& out, const interpreter::render::RenderParams& params);
void write_names(Output& out, std::vector<std::string> names);
void write_gesture(Output& out, const rw::Gesture& gesture);
void write_loading(Output& out, const rw::Loading& loading);
void write_element(Output& out, const rw::AccessibilityElement& element);
void write_text_run(Output& out, const interpreter::render::RenderTextRun& run);
void write_menu_row(Output& out, const interpreter::render::RenderMenuRow& row);
void write_format(Output& out, const interpreter::render::RenderFormat& format);
void write_image(Output& out, const rw::WireImage& image);
void write_qr_symbol(Output& out, const rw::QrSymbol& symbol);
void write_qr_paint(Output& out, const rw::QrPaint& paint);

// Paints, curves and motion.
void write_rgba(Output& out, const interpreter::compile::Rgba& rgba);
void write_color(Output& out, const rw::ColorValue& color);
void write_fill(Output& out, const interpreter::render::RenderFill& fill);
void write_offset(Output& out, double x, double y);
void write_gradient(Output& out, const rw::WireGradient& gradient);
void write_shadow_layers(Output& out, const std::vector<rw::ShadowLayer>& layers);
void write_curve(Output& out, const rw::MotionCurve& curve);
void write_transition_play(Output& out, const rw::TransitionPlay& play);
void write_stack_play(Output& out, const rw::StackPlay& play);
void write_motion_atom(Output& out, const rw::MotionAtomRecord& atom);
void write_motion(Output& out, const rw::WireMotion& motion);
void write_press_visual(Output& out, const rw::PressVisual& visual);
void write_press_motion(Output& out, const rw::PressMotion& press);
// The style's fields into a record the caller has begun.
void write_style(RenderRecordWriter& record, const rw::WireStyle& style);
void write_glass(Output& out, const interpreter::compile::GlassVariant& glass);

// Fixed looks: a node's list of fixed uses (each case once), one use, and
// the records inside them.
void write_fixed_uses(Output& out, const std::vector<rw::FixedUse>& uses);
void write_fixed_use(Output& out, const rw::FixedUse& use);
void write_cycle(Output& out, const rw::Cycle& cycle);
void write_skeleton(Output& out, const rw::Skeleton& skeleton);
void write_bubbles_calendar(Output& out, const rw::BubblesCalendar& calendar);
void write_chat_room_style(Output& out, const rw::ChatRoomStyle& style);
void write_typing_bounce(Output& out, const rw::TypingBounce& bounce);
void write_host_control_press(Output& out, const rw::HostControlPress& press);
void write_file_mark(Output& out, const rw::FileMark& mark);
void write_file_mark_fills(Output& out, const std::array<rw::ColorValue, 10>& fills);
void write_dictation_wave(Output& out, const rw::DictationWave& wave);
void write_dictation_morph(Output& out, const rw::DictationMorph& morph);
void write_dictation_arc(Output& out, const rw::DictationArc& arc);
void write_photo_qr_chip(Output& out, const rw::PhotoQrChip& chip);

}  // namespace tavrin::render::wire::cbor
