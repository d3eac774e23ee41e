#include "core/interpreter/src/render/wire/render_wire.h"

#include <algorithm>
#include <cmath>


namespace tavrin::interpreter::render::wire {

WireGradient gradient_of(const compile::Gradient& gradient) {
  WireGradient wire;
  switch (gradient.axis) {
    case 1:
      wire.start = {0, 0.5};
      wire.end = {1, 0.5};
      break;
    case 2:
      wire.start = {0, 0};
      wire.end = {1, 1};
      break;
    default:
      wire.start = {0.5, 0};
      wire.end = {0.5, 1};
      break;
  }
  wire.stops = gradient.stops;
  return wire;
}

std::optional<MotionAtomRecord> motion_atom_record(const motion::MotionAtom& atom, std::optional<std::string> name) {
  if (!atom.kind) return std::nullopt;
  MotionAtomRecord record;
  record.kind = static_cast<std::uint8_t>(*atom.kind);
  record.curves.assign(atom.curves.begin(), atom.curves.end());
  record.scalars.assign(atom.scalars.begin(), atom.scalars.end());
  record.name = std::move(name);
  if (atom.reduce_motion <= 1) record.reduce_motion = atom.reduce_motion;
  if (atom.phases) {
    for (const auto& step : *atom.phases) {
      record.phases.push_back(MotionPhase{step.hold, step.seconds, step.hold ? std::nullopt : step.curve});
    }
  }
  return record;
}

std::uint64_t style_members_of(const WireStyle& style) {
  std::uint64_t members = 0;
  auto set = [&](bool present, unsigned member) {
    if (present) members |= std::uint64_t{1} << member;
  };
  set(style.padding_top.has_value(), 0);
  set(style.padding_bottom.has_value(), 1);
  set(style.padding_leading.has_value(), 2);
  set(style.padding_trailing.has_value(), 3);
  set(style.width.index() != 0, 4);
  set(style.min_width.has_value(), 5);
  set(style.height.has_value(), 6);
  set(style.max_width.index() != 0, 7);
  set(style.max_height.index() != 0, 8);
  set(style.frame_alignment.has_value(), 9);
  set(style.fixed_size.has_value(), 10);
  set(style.aspect_ratio.has_value(), 11);
  set(style.background.has_value(), 12);
  set(style.background_gradient.has_value(), 13);
  set(style.material_tint.has_value(), 14);
  set(style.material.has_value(), 15);
  set(style.backdrop_blur.has_value(), 16);
  set(style.glass.has_value(), 17);
  set(style.corner_radius.has_value(), 18);
  set(style.corner_radii.has_value(), 19);
  set(style.shape.has_value(), 20);
  set(style.stroke_color.has_value(), 21);
  set(style.stroke_width.has_value(), 22);
  set(style.stroke_align.has_value(), 23);
  set(style.shadow && !style.shadow->empty(), 24);
  set(style.inner_shadow && !style.inner_shadow->empty(), 25);
  set(style.hit_shape.has_value(), 26);
  set(style.hit_inset.has_value(), 27);
  set(style.press_motion.has_value(), 28);
  set(style.press_tint.has_value(), 29);
  set(style.opacity.has_value(), 30);
  set(style.scale.has_value(), 31);
  set(style.rotation.has_value(), 32);
  set(style.blur.has_value(), 33);
  set(style.translate_x.has_value(), 34);
  set(style.translate_y.has_value(), 35);
  set(style.edges && !style.edges->empty(), 36);
  set(style.text_color.has_value(), 37);
  set(style.font_size.has_value(), 38);
  set(style.variable_weight.has_value(), 39);
  set(style.tracking.has_value(), 40);
  set(style.line_height.has_value(), 41);
  set(style.text_alignment.has_value(), 42);
  set(style.frame_anchor.has_value(), 43);
  set(style.text_scale.has_value(), 44);
  set(style.hit_disabled, 45);
  return members;
}

}  // namespace tavrin::interpreter::render::wire

namespace tavrin::render::wire::cbor {

namespace {

using interpreter::render::RenderValue;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Counts open nodes on this thread's current encoding; the definition
// compiler caps nesting, so passing the format's limit is our own fault.
thread_local int open_nodes = 0;

struct NodeDepth {
  NodeDepth() {
    ++open_nodes;
    TAVRIN_CHECK(open_nodes <= kDepthLimit);
  }
  ~NodeDepth() { --open_nodes; }
  NodeDepth(const NodeDepth&) = delete;
  NodeDepth& operator=(const NodeDepth&) = delete;
};

void write_json_at(Output& out, const json::JsonValue& value, int depth) {
  switch (value.kind()) {
    case json::JsonValue::Kind::Null: write_null(out); return;
    case json::JsonValue::Kind::Bool: write_bool(out, *value.as_bool()); return;
    case json::JsonValue::Kind::Number: write_f64(out, *value.as_number()); return;
    case json::JsonValue::Kind::String: write_text(out, *value.as_str()); return;
    case json::JsonValue::Kind::Array: {
      if (depth >= kDepthLimit) {
        write_null(out);
        return;
      }
      const auto& items = *value.as_array();
      write_array_head(out, items.size());
      for (const auto& item : items) write_json_at(out, item, depth + 1);
      return;
    }
    case json::JsonValue::Kind::Object: {
      if (depth >= kDepthLimit) {
        write_null(out);
        return;
      }
      const auto& object = *value.as_object();
      std::vector<const json::JsonMember*> members;
      members.reserve(object.size());
      for (const auto& member : object) members.push_back(&member);
      std::sort(members.begin(), members.end(),
                [](const auto* a, const auto* b) { return canonical_key_less(a->key, b->key); });
      write_map_head(out, members.size());
      for (const auto* member : members) {
        write_text(out, member->key);
        write_json_at(out, member->value, depth + 1);
      }
      return;
    }
  }
}

template <class T, class Write>
void write_sorted_map(Output& out, const std::vector<std::pair<std::string, T>>& entries, Write&& write) {
  std::vector<const std::pair<std::string, T>*> sorted;
  sorted.reserve(entries.size());
  for (const auto& entry : entries) sorted.push_back(&entry);
  // Equal names keep their order (the entries' addresses ascend with it).
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    if (canonical_key_less(a->first, b->first)) return true;
    return a->first == b->first && a < b;
  });
  // Keys are unique on the wire; a later entry of the same name wins.
  auto last = std::unique(sorted.rbegin(), sorted.rend(), [](const auto* a, const auto* b) {
    return a->first == b->first;
  });
  sorted.erase(sorted.begin(), last.base());
  write_map_head(out, sorted.size());
  for (const auto* entry : sorted) {
    write_text(out, entry->first);
    write(out, entry->second);
  }
}

void write_edges(Output& out, std::vector<std::uint8_t> edges) {
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  write_array_head(out, edges.size());
  for (auto edge : edges) {
    TAVRIN_CHECK(edge <= 3);
    write_uint(out, edge);
  }
}

}  // namespace

// ------------------------------------------------------------ messages

void write_envelope_head(Output& out, std::uint8_t kind) {
  write_array_head(out, 3);
  write_uint(out, kFormatVersion);
  write_uint(out, kind);
}

Output whole_tree_message(const rw::WholeTree& tree) {
  Output out;
  write_envelope_head(out, kWholeTreeKind);
  write_whole_tree(out, tree);
  return out;
}

Output transaction_message(const rw::Transaction& transaction) {
  Output out;
  write_envelope_head(out, kTransactionKind);
  write_transaction(out, transaction);
  return out;
}

namespace {
void write_items(Output& out, const std::vector<rw::TreeItem>& items) {
  write_array_head(out, items.size());
  for (const auto& item : items) write_tree_item(out, item);
}
}  // namespace

void write_whole_tree(Output& out, const rw::WholeTree& tree) {
  auto record = RenderRecordWriter::begin(out);
  if (!tree.region_roots.empty()) write_items(record.key(0), tree.region_roots);
  if (!tree.overlay_roots.empty()) write_items(record.key(1), tree.overlay_roots);
  if (tree.without_animation) write_uint(record.key(2), 1);
  TAVRIN_CHECK(tree.content_visibility <= 1);
  write_uint(record.key(3), tree.content_visibility);
  if (tree.scroll) write_scroll_request(record.key(4), *tree.scroll);
  record.finish();
}

void write_transaction(Output& out, const rw::Transaction& transaction) {
  auto record = RenderRecordWriter::begin(out);
  if (!transaction.changes.empty()) {
    auto& o = record.key(0);
    write_array_head(o, transaction.changes.size());
    for (const auto& change : transaction.changes) write_change(o, change);
  }
  if (transaction.scroll) write_scroll_request(record.key(3), *transaction.scroll);
  if (!transaction.animated) {
    auto& o = record.key(4);
    write_array_head(o, 1);
    write_uint(o, 1);
  } else if (!transaction.scopes.empty()) {
    auto& o = record.key(4);
    write_array_head(o, 2);
    write_uint(o, 0);
    write_array_head(o, transaction.scopes.size());
    for (const auto& scope : transaction.scopes) {
      write_array_head(o, 2);
      write_uint(o, scope.node);
      if (scope.curve) {
        write_curve(o, *scope.curve);
      } else {
        write_null(o);
      }
    }
  }
  if (transaction.content_visibility) {
    TAVRIN_CHECK(*transaction.content_visibility <= 1);
    write_uint(record.key(5), *transaction.content_visibility);
  }
  record.finish();
}

void write_parent(Output& out, const rw::Parent& parent) {
  std::visit(Overloaded{
                 [&](const rw::ParentRegion&) {
                   write_array_head(out, 1);
                   write_uint(out, 0);
                 },
                 [&](const rw::ParentOverlay&) {
                   write_array_head(out, 1);
                   write_uint(out, 1);
                 },
                 [&](const rw::ParentNode& node) {
                   write_array_head(out, 2);
                   write_uint(out, 2);
                   write_uint(out, node.id);
                 },
             },
             parent);
}

void write_change(Output& out, const rw::Change& change) {
  std::visit(Overloaded{
                 [&](const rw::ChangeUpdate& update) {
                   write_array_head(out, 3);
                   write_uint(out, 3);
                   write_uint(out, update.node);
                   write_node_update(out, update.update);
                 },
                 [&](const rw::ChangeMove& move) {
                   write_array_head(out, 4);
                   write_uint(out, 5);
                   write_uint(out, move.node);
                   write_parent(out, move.parent);
                   write_uint(out, move.index);
                 },
                 [&](const rw::ChangeRemove& remove) {
                   write_array_head(out, 3);
                   write_uint(out, 6);
                   write_uint(out, remove.node);
                   if (remove.exit) {
                     write_transition_play(out, *remove.exit);
                   } else {
                     write_null(out);
                   }
                 },
                 [&](const rw::ChangeInsert& insert) {
                   write_array_head(out, 4);
                   write_uint(out, 7);
                   write_parent(out, insert.parent);
                   write_uint(out, insert.index);
                   write_tree_item(out, insert.item);
                 },
             },
             change);
}

void write_tree_item(Output& out, const rw::TreeItem& item) {
  std::visit(Overloaded{
                 [&](const rw::NodeRef& node) {
                   TAVRIN_CHECK(node != nullptr);
                   write_array_head(out, 2);
                   write_uint(out, 0);
                   write_node(out, *node);
                 },
                 [&](const rw::Gate& gate) {
                   TAVRIN_CHECK(gate.layout <= 1);
                   write_array_head(out, 4);
                   write_uint(out, 1);
                   write_uint(out, gate.id);
                   write_uint(out, gate.layout);
                   if (gate.node) {
                     write_node(out, *gate.node);
                   } else {
                     write_null(out);
                   }
                 },
             },
             item);
}

void write_scroll_request(Output& out, const rw::Scroll& scroll) {
  std::visit(Overloaded{
                 [&](const rw::ScrollToNode& to) {
                   TAVRIN_CHECK(to.align <= 1);
                   write_array_head(out, 4);
                   write_uint(out, 0);
                   write_uint(out, to.node);
                   write_uint(out, to.align);
                   write_f64(out, to.offset);
                 },
                 [&](const rw::ScrollToTop& top) {
                   write_array_head(out, 2);
                   write_uint(out, 1);
                   write_uint(out, top.node);
                 },
             },
             scroll);
}

// --------------------------------------------------------------- nodes

void write_names(Output& out, std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), canonical_key_less);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  write_array_head(out, names.size());
  for (const auto& name : names) write_text(out, name);
}

void write_node(Output& out, const rw::EmittedNode& node) {
  NodeDepth depth;
  auto record = RenderRecordWriter::begin(out);
  write_uint(record.key(0), node.id);
  write_text(record.key(1), node.atom);
  if (!node.props.empty()) write_sorted_map(record.key(2), node.props, write_prop_value);
  record.optional_record(3, [&](RenderRecordWriter& style) { write_style(style, node.style); });
  if (!node.names.empty()) write_names(record.key(5), node.names);
  if (node.motion) write_motion(record.key(6), *node.motion);
  if (node.gesture) write_gesture(record.key(7), *node.gesture);
  if (node.loading.any()) write_loading(record.key(8), node.loading);
  if (!node.fixed_uses.empty()) write_fixed_uses(record.key(9), node.fixed_uses);
  record.optional_record(11, [&](RenderRecordWriter& entrance) {
    if (node.entrance.play) write_transition_play(entrance.key(0), *node.entrance.play);
    if (!node.entrance.more.empty()) {
      auto& o = entrance.key(2);
      write_array_head(o, node.entrance.more.size());
      for (const auto& play : node.entrance.more) write_transition_play(o, play);
    }
  });
  if (!node.children.empty()) write_items(record.key(12), node.children);
  if (node.style_members != 0) {
    std::vector<std::uint8_t> keys;
    for (unsigned member = 0; member < rw::kStyleMemberKeys.size(); ++member) {
      if (node.style_members & (std::uint64_t{1} << member)) keys.push_back(rw::kStyleMemberKeys[member]);
    }
    std::sort(keys.begin(), keys.end());
    auto& o = record.key(13);
    write_array_head(o, keys.size());
    for (auto key : keys) write_uint(o, key);
  }
  if (node.first_flag) write_bool(record.key(14), true);
  if (node.second_flag) write_bool(record.key(16), true);
  if (node.element) write_element(record.key(17), *node.element);
  record.finish();
}

void write_node_update(Output& out, const rw::NodeUpdate& update) {
  auto record = RenderRecordWriter::begin(out);
  if (!update.props.empty()) {
    write_sorted_map(record.key(0), update.props, [](Output& o, const std::optional<rw::WireValue>& value) {
      if (value) {
        write_prop_value(o, *value);
      } else {
        write_null(o);
      }
    });
  }
  if (update.style) {
    auto& o = record.key(1);
    auto style = RenderRecordWriter::begin(o);
    write_style(style, *update.style);
    style.finish();
  }
  if (update.motion) {
    if (*update.motion) {
      write_motion(record.key(2), **update.motion);
    } else {
      write_null(record.key(2));
    }
  }
  if (update.gesture) {
    if (*update.gesture) {
      write_gesture(record.key(3), **update.gesture);
    } else {
      write_null(record.key(3));
    }
  }
  if (update.loading) write_loading(record.key(4), *update.loading);
  if (update.fixed_uses) write_fixed_uses(record.key(5), *update.fixed_uses);
  if (update.element) {
    if (*update.element) {
      write_element(record.key(7), **update.element);
    } else {
      write_null(record.key(7));
    }
  }
  record.finish();
}

void write_gesture(Output& out, const rw::Gesture& gesture) {
  std::visit(Overloaded{
                 [&](const rw::GestureSlider& slider) {
                   write_array_head(out, 2);
                   write_uint(out, 0);
                   write_f64(out, slider.value);
                 },
                 [&](const rw::GestureReorder& reorder) {
                   write_array_head(out, 4);
                   write_uint(out, 1);
                   write_uint(out, reorder.lifted);
                   write_f64(out, reorder.offset);
                   write_f64(out, reorder.lift_scale);
                 },
                 [&](const rw::GestureCarousel& carousel) {
                   write_array_head(out, 2);
                   write_uint(out, 2);
                   write_uint(out, carousel.index);
                 },
                 [&](const rw::GestureSwipe& swipe) {
                   write_array_head(out, 2);
                   write_uint(out, 3);
                   write_f64(out, swipe.value);
                 },
                 [&](const rw::GestureDragDismiss& drag) {
                   write_array_head(out, 2);
                   write_uint(out, 4);
                   write_f64(out, drag.value);
                 },
             },
             gesture);
}

void write_loading(Output& out, const rw::Loading& loading) {
  auto record = RenderRecordWriter::begin(out);
  if (loading.bones) write_bool(record.key(0), true);
  if (loading.any()) {
    write_bool(record.key(1), true);
    if (loading.flat) write_bool(record.key(2), true);
  }
  record.finish();
}

void write_element(Output& out, const rw::AccessibilityElement& element) {
  TAVRIN_CHECK(element.form <= 1 && element.seat <= 1);
  auto record = RenderRecordWriter::begin(out);
  write_uint(record.key(0), element.form);
  write_uint(record.key(1), element.seat);
  // The desktop refuses an empty label: an empty one is no label.
  if (element.label && !element.label->empty()) write_text(record.key(2), *element.label);
  record.finish();
}

// -------------------------------------------------------------- values

void write_json(Output& out, const json::JsonValue& value) { write_json_at(out, value, 0); }

void write_params_map(Output& out, const interpreter::render::RenderParams& params) {
  write_sorted_map(out, params, write_json);
}

void write_text_run(Output& out, const interpreter::render::RenderTextRun& run) {
  auto record = RenderRecordWriter::begin(out);
  write_text(record.key(0), run.text);
  if (run.color) write_color(record.key(1), *run.color);
  record.optional_f64(2, run.font_size);
  if (run.font_weight) {
    TAVRIN_CHECK(*run.font_weight <= 3);
    write_uint(record.key(3), *run.font_weight);
  }
  if (run.underline) write_bool(record.key(4), true);
  if (run.strikethrough) write_bool(record.key(5), true);
  if (run.action_id) write_uint(record.key(7), *run.action_id);
  if (run.suffix_asset) write_text(record.key(8), *run.suffix_asset);
  if (run.suffix_label) write_text(record.key(9), *run.suffix_label);
  if (run.flag) write_bool(record.key(10), true);
  record.finish();
}

void write_menu_row(Output& out, const interpreter::render::RenderMenuRow& row) {
  auto record = RenderRecordWriter::begin(out);
  write_text(record.key(0), row.label);
  if (row.icon_asset) write_text(record.key(1), *row.icon_asset);
  if (row.system_icon) write_text(record.key(2), *row.system_icon);
  if (row.checked) write_bool(record.key(3), *row.checked);
  if (row.destructive) write_bool(record.key(4), true);
  if (row.action_id) write_uint(record.key(5), *row.action_id);
  record.finish();
}

void write_format(Output& out, const interpreter::render::RenderFormat& format) {
  TAVRIN_CHECK(format.kind <= 3);
  auto record = RenderRecordWriter::begin(out);
  write_uint(record.key(0), format.kind);
  record.optional_f64(1, format.anchor);
  if (format.prefix) write_text(record.key(2), *format.prefix);
  if (format.suffix) write_text(record.key(3), *format.suffix);
  if (format.bare_seconds.value_or(false)) write_bool(record.key(4), true);
  if (format.style) {
    TAVRIN_CHECK(*format.style <= 3);
    write_uint(record.key(5), *format.style);
  }
  record.finish();
}

void write_image(Output& out, const rw::WireImage& image) {
  TAVRIN_CHECK(image.state <= 3);
  if (image.state == 2) {
    write_array_head(out, 2);
    write_uint(out, 2);
    write_uint(out, image.picture);
    return;
  }
  write_array_head(out, 1);
  write_uint(out, image.state);
}

void write_qr_paint(Output& out, const rw::QrPaint& paint) {
  auto record = RenderRecordWriter::begin(out);
  write_uint(record.key(0), paint.first);
  if (paint.second) write_uint(record.key(1), *paint.second);
  record.finish();
}

void write_qr_symbol(Output& out, const rw::QrSymbol& symbol) {
  const std::size_t size = symbol.size;
  TAVRIN_CHECK(symbol.modules.size() == (size * size + 7) / 8);
  auto record = RenderRecordWriter::begin(out);
  write_uint(record.key(0), symbol.size);
  auto& modules = record.key(1);
  write_array_head(modules, symbol.modules.size());
  for (auto byte : symbol.modules) write_uint(modules, byte);
  write_qr_paint(record.key(2), symbol.first_paint);
  write_qr_paint(record.key(3), symbol.second_paint);
  write_text(record.key(4), symbol.text);
  record.finish();
}

void write_render_value(Output& out, const RenderValue& value) {
  write_array_head(out, 2);
  write_uint(out, value.wire_kind());
  std::visit(Overloaded{
                 [&](bool flag) { write_bool(out, flag); },
                 [&](double number) { write_f64(out, number); },
                 [&](const std::vector<double>& numbers) {
                   write_array_head(out, numbers.size());
                   for (double number : numbers) write_f64(out, number);
                 },
                 [&](const std::string& text) { write_text(out, text); },
                 [&](const rw::ColorValue& color) { write_color(out, color); },
                 [&](const interpreter::render::RenderFill& fill) { write_fill(out, fill); },
                 [&](const std::pair<double, double>& offset) { write_offset(out, offset.first, offset.second); },
                 [&](const json::JsonValue& json) { write_json(out, json); },
                 [&](const interpreter::compile::ShadowLayers& layers) {
                   if (layers) {
                     write_shadow_layers(out, *layers);
                   } else {
                     write_array_head(out, 0);
                   }
                 },
                 [&](const std::vector<interpreter::render::RenderTextRun>& runs) {
                   write_array_head(out, runs.size());
                   for (const auto& run : runs) write_text_run(out, run);
                 },
                 [&](const std::vector<interpreter::render::RenderSegment>& segments) {
                   write_array_head(out, segments.size());
                   for (const auto& segment : segments) {
                     write_array_head(out, 2);
                     write_text(out, segment.value);
                     write_text(out, segment.label);
                   }
                 },
                 [&](const std::vector<interpreter::render::RenderMenuRow>& rows) {
                   write_array_head(out, rows.size());
                   for (const auto& row : rows) write_menu_row(out, row);
                 },
                 [&](const interpreter::render::RenderFormat& format) { write_format(out, format); },
                 [&](const interpreter::render::RenderPress& press) {
                   write_array_head(out, 2);
                   write_uint(out, 0);
                   write_text(out, press.style);
                 },
                 [&](const rw::MotionCurve& curve) { write_curve(out, curve); },
                 [&](const interpreter::render::RenderParams& params) { write_params_map(out, params); },
             },
             value.value);
}

void write_prop_value(Output& out, const rw::WireValue& value) {
  std::visit(Overloaded{
                 [&](const RenderValue& resolved) { write_render_value(out, resolved); },
                 [&](const rw::Destinations& destinations) {
                   write_array_head(out, 3);
                   write_uint(out, 13);
                   write_array_head(out, destinations.entries.size());
                   for (const auto& [name, node] : destinations.entries) {
                     TAVRIN_CHECK(node != nullptr);
                     write_array_head(out, 2);
                     write_text(out, name);
                     write_node(out, *node);
                   }
                   if (destinations.step) {
                     TAVRIN_CHECK(destinations.step->first == 1 || destinations.step->first == 2);
                     write_array_head(out, 2);
                     write_uint(out, destinations.step->first);
                     write_stack_play(out, destinations.step->second);
                   } else {
                     write_null(out);
                   }
                 },
                 [&](const rw::TextInputDisplay& display) {
                   write_array_head(out, 3);
                   write_uint(out, 19);
                   write_text(out, display.text);
                   write_array_head(out, display.indices.size());
                   for (auto index : display.indices) write_uint(out, index);
                 },
                 [&](const rw::TreeItem& item) {
                   write_array_head(out, 2);
                   write_uint(out, 20);
                   write_tree_item(out, item);
                 },
                 [&](const rw::WireImage& image) {
                   write_array_head(out, 2);
                   write_uint(out, 21);
                   write_image(out, image);
                 },
                 [&](const rw::QrSymbol& symbol) {
                   write_array_head(out, 2);
                   write_uint(out, 22);
                   write_qr_symbol(out, symbol);
                 },
                 [&](const rw::PressVisual& visual) {
                   write_array_head(out, 2);
                   write_uint(out, 16);
                   write_array_head(out, 2);
                   write_uint(out, 1);
                   write_press_visual(out, visual);
                 },
             },
             value.value);
}

// ------------------------------------------------ paints, curves, motion

void write_rgba(Output& out, const interpreter::compile::Rgba& rgba) {
  write_array_head(out, 4);
  write_uint(out, rgba.red);
  write_uint(out, rgba.green);
  write_uint(out, rgba.blue);
  write_f64(out, rgba.alpha);
}

void write_color(Output& out, const rw::ColorValue& color) {
  std::visit(Overloaded{
                 [&](const interpreter::compile::Rgba& rgba) {
                   write_array_head(out, 2);
                   write_uint(out, 0);
                   write_rgba(out, rgba);
                 },
                 [&](const interpreter::compile::ColorPair& pair) {
                   write_array_head(out, 3);
                   write_uint(out, 1);
                   write_rgba(out, pair.light);
                   write_rgba(out, pair.dark);
                 },
                 [&](const interpreter::compile::AdaptiveColor& adaptive) {
                   write_array_head(out, 2);
                   write_uint(out, 2);
                   write_f64(out, adaptive.alpha);
                 },
             },
             color);
}

void write_fill(Output& out, const interpreter::render::RenderFill& fill) {
  write_array_head(out, 2);
  if (const auto* color = std::get_if<rw::ColorValue>(&fill)) {
    write_uint(out, 0);
    write_color(out, *color);
    return;
  }
  write_uint(out, 1);
  write_gradient(out, rw::gradient_of(std::get<interpreter::compile::Gradient>(fill)));
}

void write_offset(Output& out, double x, double y) {
  write_array_head(out, 2);
  write_f64(out, x);
  write_f64(out, y);
}

void write_gradient(Output& out, const rw::WireGradient& gradient) {
  auto record = RenderRecordWriter::begin(out);
  write_offset(record.key(0), gradient.start.x, gradient.start.y);
  write_offset(record.key(1), gradient.end.x, gradient.end.y);
  if (!gradient.stops.empty()) {
    auto& o = record.key(2);
    write_array_head(o, gradient.stops.size());
    for (const auto& stop : gradient.stops) {
      write_array_head(o, 2);
      write_color(o, stop.color);
      write_f64(o, stop.location);
    }
  }
  record.finish();
}

void write_shadow_layers(Output& out, const std::vector<rw::ShadowLayer>& layers) {
  write_array_head(out, layers.size());
  for (const auto& layer : layers) {
    write_array_head(out, 5);
    write_color(out, layer.color);
    write_f64(out, layer.radius);
    write_f64(out, layer.x);
    write_f64(out, layer.y);
    write_f64(out, layer.spread);
  }
}

void write_curve(Output& out, const rw::MotionCurve& curve) {
  auto record = RenderRecordWriter::begin(out);
  auto& kind = record.key(0);
  std::visit(Overloaded{
                 [&](const interpreter::motion::TimingCurve& timing) {
                   write_array_head(kind, 6);
                   write_uint(kind, 0);
                   for (double v : {timing.c1x, timing.c1y, timing.c2x, timing.c2y, timing.duration}) {
                     write_f64(kind, v);
                   }
                 },
                 [&](const interpreter::motion::Ease& ease) {
                   write_array_head(kind, 3);
                   write_uint(kind, 1);
                   write_uint(kind, static_cast<std::uint8_t>(ease.kind));
                   write_f64(kind, ease.duration);
                 },
                 [&](const interpreter::motion::Spring& spring) {
                   write_array_head(kind, 4);
                   write_uint(kind, 2);
                   for (double v : {spring.response, spring.damping, spring.blend_duration}) write_f64(kind, v);
                 },
                 [&](const interpreter::motion::InterpolatingSpring& spring) {
                   write_array_head(kind, 5);
                   write_uint(kind, 3);
                   for (double v : {spring.mass, spring.stiffness, spring.damping, spring.initial_velocity}) {
                     write_f64(kind, v);
                   }
                 },
             },
             curve.kind);
  record.optional_f64(1, curve.delay);
  if (curve.repeat != interpreter::motion::Repeat::None) {
    write_bool(record.key(2), true);
    if (curve.repeat == interpreter::motion::Repeat::Autoreverse) write_bool(record.key(3), true);
  }
  record.finish();
}

void write_transition_play(Output& out, const rw::TransitionPlay& play) {
  const auto& shape = play.shape;
  TAVRIN_CHECK(shape.anchor <= 8);
  auto record = RenderRecordWriter::begin(out);
  auto& o = record.key(0);
  auto shape_record = RenderRecordWriter::begin(o);
  write_f64(shape_record.key(0), shape.from_scale);
  write_uint(shape_record.key(1), shape.anchor);
  write_f64(shape_record.key(2), shape.blur);
  write_f64(shape_record.key(3), shape.lift);
  if (shape.edge) {
    TAVRIN_CHECK(*shape.edge <= 3);
    write_uint(shape_record.key(4), *shape.edge);
  }
  if (shape.fades) write_bool(shape_record.key(5), true);
  // A NaN distance is not 1.0 either.
  if (!(shape.distance == 1.0)) write_f64(shape_record.key(6), shape.distance);
  shape_record.finish();
  write_curve(record.key(1), play.curve);
  record.finish();
}

void write_stack_play(Output& out, const rw::StackPlay& play) {
  write_array_head(out, 2);
  write_transition_play(out, play[0]);
  write_transition_play(out, play[1]);
}

void write_motion_atom(Output& out, const rw::MotionAtomRecord& atom) {
  TAVRIN_CHECK(atom.kind <= 26);
  auto record = RenderRecordWriter::begin(out);
  write_uint(record.key(0), atom.kind);
  if (!atom.curves.empty()) write_sorted_map(record.key(1), atom.curves, write_curve);
  if (!atom.scalars.empty()) write_sorted_map(record.key(2), atom.scalars, write_f64);
  if (atom.name) write_text(record.key(3), *atom.name);
  if (atom.reduce_motion) {
    TAVRIN_CHECK(*atom.reduce_motion <= 1);
    write_uint(record.key(4), *atom.reduce_motion);
  }
  if (!atom.phases.empty()) {
    auto& o = record.key(5);
    write_array_head(o, atom.phases.size());
    for (const auto& phase : atom.phases) {
      if (phase.single) {
        write_array_head(o, 2);
        write_uint(o, 1);
        write_f64(o, phase.value);
        continue;
      }
      write_array_head(o, 3);
      write_uint(o, 0);
      write_f64(o, phase.value);
      if (phase.curve) {
        write_curve(o, *phase.curve);
      } else {
        write_null(o);
      }
    }
  }
  record.finish();
}

void write_motion(Output& out, const rw::WireMotion& motion) {
  auto record = RenderRecordWriter::begin(out);
  write_motion_atom(record.key(0), motion.atom);
  if (motion.curve) write_curve(record.key(1), *motion.curve);
  record.optional_f64(2, motion.duration);
  record.optional_f64(3, motion.delay);
  if (motion.animate_on) write_json(record.key(4), *motion.animate_on);
  if (motion.transition) {
    TAVRIN_CHECK(*motion.transition <= 5);
    write_uint(record.key(5), *motion.transition);
  }
  if (motion.haptic == true) write_bool(record.key(10), true);
  if (motion.haptic == false) write_bool(record.key(11), false);
  TAVRIN_CHECK(motion.play_level <= 2);
  if (motion.play_level >= 1) write_bool(record.key(12), true);
  if (motion.play_level == 2) write_bool(record.key(13), true);
  record.finish();
}

void write_press_visual(Output& out, const rw::PressVisual& visual) {
  auto record = RenderRecordWriter::begin(out);
  write_motion_atom(record.key(0), visual.atom);
  if (visual.color) write_color(record.key(1), *visual.color);
  record.optional_f64(2, visual.amount);
  record.finish();
}

void write_press_motion(Output& out, const rw::PressMotion& press) {
  auto record = RenderRecordWriter::begin(out);
  write_bool(record.key(1), press.active);
  write_press_visual(record.key(2), press.visual);
  record.finish();
}

void write_glass(Output& out, const interpreter::compile::GlassVariant& glass) {
  TAVRIN_CHECK(glass.material_kind <= 1);
  auto record = RenderRecordWriter::begin(out);
  if (glass.tint) write_color(record.key(0), *glass.tint);
  if (glass.border) {
    auto& o = record.key(1);
    write_array_head(o, 2);
    write_color(o, glass.border->color);
    write_f64(o, glass.border->width);
  }
  if (!glass.shadows.empty()) write_shadow_layers(record.key(2), glass.shadows);
  {
    auto& o = record.key(3);
    write_array_head(o, 2);
    write_uint(o, glass.material_kind);
    if (glass.material_opacity) {
      write_f64(o, *glass.material_opacity);
    } else {
      write_null(o);
    }
  }
  if (glass.native) {
    TAVRIN_CHECK(glass.native->style <= 1);
    auto native = RenderRecordWriter::begin(record.key(4));
    write_uint(native.key(0), glass.native->style);
    if (glass.native->interactive) write_bool(native.key(1), true);
    if (glass.native->material) write_bool(native.key(2), true);
    native.finish();
  }
  if (glass.drop_fill) {
    auto& o = record.key(5);
    write_array_head(o, 3);
    write_color(o, glass.drop_fill->color);
    write_f64(o, glass.drop_fill->blur);
    write_f64(o, glass.drop_fill->y);
  }
  record.finish();
}

void write_style(RenderRecordWriter& record, const rw::WireStyle& style) {
  auto color = [&](std::uint64_t key, const std::optional<rw::ColorValue>& value) {
    if (value) write_color(record.key(key), *value);
  };
  auto text = [&](std::uint64_t key, const std::optional<std::string>& value) {
    if (value) write_text(record.key(key), *value);
  };
  auto flag = [&](std::uint64_t key, bool value) {
    if (value) write_bool(record.key(key), true);
  };
  record.optional_f64(0, style.padding_top);
  record.optional_f64(1, style.padding_bottom);
  record.optional_f64(2, style.padding_leading);
  record.optional_f64(3, style.padding_trailing);
  if (const auto* points = std::get_if<rw::WidthPoints>(&style.width)) write_f64(record.key(4), points->points);
  record.optional_f64(5, style.height);
  if (const auto* points = std::get_if<double>(&style.max_width)) write_f64(record.key(6), *points);
  flag(7, std::holds_alternative<rw::MaxWidthFill>(style.max_width));
  if (const auto* points = std::get_if<double>(&style.max_height)) write_f64(record.key(8), *points);
  flag(9, std::holds_alternative<rw::MaxHeightFill>(style.max_height));
  if (style.frame_alignment) {
    TAVRIN_CHECK(*style.frame_alignment <= 8);
    write_uint(record.key(10), *style.frame_alignment);
  }
  text(11, style.fixed_size);
  color(12, style.background);
  record.optional_f64(13, style.corner_radius);
  text(14, style.shape);
  record.optional_f64(15, style.opacity);
  color(16, style.text_color);
  record.optional_f64(17, style.font_size);
  if (style.font_weight != 0) {
    TAVRIN_CHECK(style.font_weight <= 3);
    write_uint(record.key(18), style.font_weight);
  }
  record.optional_f64(19, style.tracking);
  record.optional_f64(20, style.line_height);
  text(21, style.text_alignment);
  flag(22, style.hit_disabled);
  flag(23, style.clip);
  if (const auto* fraction = std::get_if<rw::WidthFraction>(&style.width)) {
    write_f64(record.key(24), fraction->fraction);
    record.optional_f64(25, fraction->least);
  }
  record.optional_f64(26, style.min_width);
  if (const auto* fraction = std::get_if<rw::MaxWidthFraction>(&style.max_width)) {
    write_f64(record.key(27), fraction->fraction);
  }
  record.optional_f64(28, style.aspect_ratio);
  if (style.background_gradient) write_gradient(record.key(29), *style.background_gradient);
  color(30, style.material_tint);
  text(31, style.material);
  record.optional_f64(32, style.backdrop_blur);
  if (style.corner_radii) {
    auto& o = record.key(35);
    write_array_head(o, 4);
    for (double radius : *style.corner_radii) write_f64(o, radius);
  }
  color(36, style.stroke_color);
  record.optional_f64(37, style.stroke_width);
  if (style.stroke_align) {
    TAVRIN_CHECK(*style.stroke_align <= 1);
    write_uint(record.key(38), *style.stroke_align);
  }
  // An empty list of shadows or edges sets nothing: the desktop reads it as
  // no field, and the node must not declare a member it does not carry.
  if (style.shadow && !style.shadow->empty()) write_shadow_layers(record.key(39), *style.shadow);
  if (style.inner_shadow && !style.inner_shadow->empty()) {
    write_shadow_layers(record.key(40), *style.inner_shadow);
  }
  flag(41, style.shadow_composite);
  text(42, style.hit_shape);
  record.optional_f64(43, style.hit_inset);
  if (style.press_motion) write_press_motion(record.key(44), *style.press_motion);
  record.optional_f64(47, style.scale);
  record.optional_f64(48, style.rotation);
  record.optional_f64(49, style.blur);
  record.optional_f64(50, style.translate_x);
  record.optional_f64(51, style.translate_y);
  if (style.edges && !style.edges->empty()) write_edges(record.key(52), *style.edges);
  record.optional_f64(53, style.variable_weight);
  flag(54, style.monospaced_digits);
  text(55, style.frame_anchor);
  record.optional_f64(57, style.text_scale);
  if (style.glass) write_glass(record.key(58), *style.glass);
  color(59, style.press_tint);
}

}  // namespace tavrin::render::wire::cbor
