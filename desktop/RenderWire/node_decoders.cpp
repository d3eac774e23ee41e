// Render values, nodes, transactions, whole trees and the envelope.

#include "desktop/RenderWire/render_decoders.h"
#include "desktop/RenderWire/window_change.h"

namespace tavrin::desktop::render_wire {

RenderNodeId id_of(const RenderChild& child) {
  if (const auto* node = std::get_if<std::shared_ptr<const RenderNode>>(&child)) return (*node)->id;
  return std::get<RenderGate>(child).id;
}

std::string to_string(const RenderParent& parent) {
  if (std::holds_alternative<ParentRegion>(parent)) return "Region { }";
  if (std::holds_alternative<ParentOverlay>(parent)) return "Overlay { }";
  return "Node { Id = " + std::get<ParentNode>(parent).id.to_string() + " }";
}

namespace decode {
namespace {

using read::positions;

RenderTextRun text_run(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<std::string> text;
  RenderTextRun run;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: text = reader.read_text(); break;
      case 1: run.colour = color(reader); break;
      case 2: run.font_size = reader.read_float(); break;
      case 3: run.font_weight = read::case_of(reader, schema::font_weights, "a font weight"); break;
      case 4: if (reader.read_bool()) run.decorations |= 1; break;
      case 5: if (reader.read_bool()) run.decorations |= 2; break;
      case 7: run.action = RenderActionId{reader.read_unsigned()}; break;
      case 8: run.key8_text = reader.read_text(); break;
      case 9: run.key9_text = reader.read_text(); break;
      case 10: run.tappable = reader.read_bool(); break;
      case 11: run.face = read::case_of(reader, schema::text_run_faces, "a text run's face"); break;
      default: reader.skip();
    }
  }
  run.text = read::required(std::move(text), record.start(), "a text run with its text");
  return run;
}

RenderMenuRow menu_row(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<std::string> label;
  RenderMenuRow row;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: label = reader.read_text(); break;
      case 1: row.key1_text = reader.read_text(); break;
      case 2: row.key2_text = reader.read_text(); break;
      case 3: row.check = reader.read_bool() ? RenderMenuRowCheck::Checked : RenderMenuRowCheck::Unchecked; break;
      case 4: row.key4_flag = reader.read_bool(); break;
      case 5: row.key5_number = reader.read_unsigned(); break;
      default: reader.skip();
    }
  }
  row.label = read::required(std::move(label), record.start(), "a menu row with its label");
  return row;
}

RenderFormat format(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<TextFormatKind> kind;
  RenderFormat f;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: kind = read::case_of(reader, schema::text_format_kinds, "a format kind"); break;
      case 1: f.key1_number = reader.read_float(); break;
      case 2: f.key2_text = reader.read_text(); break;
      case 3: f.key3_text = reader.read_text(); break;
      case 4: f.key4_flag = reader.read_bool(); break;
      case 5: f.style = read::case_of(reader, schema::text_format_styles, "a format style"); break;
      default: reader.skip();
    }
  }
  f.kind = read::required(kind, record.start(), "a format with its kind");
  return f;
}

RenderDestinationStep destination_step(R& reader) {
  if (reader.try_read_null()) return StepNone{};
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderDestinationStep {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which != 1 && which != 2) throw R::malformed(p.start(), "a destination step");
    p.next(r);
    RenderStackPlay play = stack_play(r);
    if (which == 1) return StepPush{std::move(play)};
    return StepPop{std::move(play)};
  });
}

RenderPress press(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderPress {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 1) throw R::malformed(p.start(), "a press value");
    p.next(r);
    if (which == 0) return PressButtonStyle{r.read_text()};
    return press_visual(r);
  });
}

RenderImage image(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderImage {
    p.next(r);
    switch (r.read_unsigned()) {
      case 0: return ImageAbsent{};
      case 1: return ImagePending{};
      case 2: p.next(r); return ImageArrived{RenderPictureId{r.read_unsigned()}};
      case 3: return ImageFailed{};
      default: throw R::malformed(p.start(), "an image");
    }
  });
}

RenderValue value_without_nodes(std::uint64_t kind, RenderWirePositions& p, R& r) {
  switch (kind) {
    case 0: return value::Bool{r.read_bool()};
    case 1: return value::Number{r.read_float()};
    case 2: return value::NumberArray{read::array<double>(r, [](R& rr) { return rr.read_float(); })};
    case 3: return value::String{r.read_text()};
    case 4: return value::Color{color(r)};
    case 5: return value::Fill{fill(r)};
    case 6: return value::Offset{offset(r)};
    case 8: return value::Json{json(r)};
    case 9: return value::Shadow{shadow_layers(r)};
    case 10: return value::Runs{read::array<RenderTextRun>(r, text_run)};
    case 11:
      return value::Segments{read::array<RenderSegment>(r, [](R& rr) {
        return positions(rr, [](RenderWirePositions& q, R& rrr) {
          RenderSegment s;
          q.next(rrr);
          s.first = rrr.read_text();
          q.next(rrr);
          s.second = rrr.read_text();
          return s;
        });
      })};
    case 12: return value::MenuRows{read::array<RenderMenuRow>(r, menu_row)};
    case 15: return value::Format{format(r)};
    case 16: return value::Press{press(r)};
    case 17: return value::MotionRef{curve(r)};
    case 18: return value::ParamsMap{read::name_entries<JsonValue>(r, json)};
    case 19: {
      RenderTextInputDisplay display;
      display.text = r.read_text();
      p.next(r);
      display.indexes = read::array<std::uint32_t>(r, read::index);
      return value::TextInputDisplay{std::move(display)};
    }
    case 21: return value::Image{image(r)};
    case 22: return value::QrSymbol{qr_symbol(r)};
    default: throw R::malformed(p.start(), "a prop value");
  }
}

RenderAccessibilityElement element(R& reader) {
  auto record = RenderWireRecord::read(reader);
  std::optional<RenderElementForm> form;
  std::optional<RenderElementSeat> seat;
  RenderAccessibilityElement e;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: form = read::case_of(reader, schema::element_forms, "an element's form"); break;
      case 1: seat = read::case_of(reader, schema::element_seats, "an element's seat"); break;
      case 2: {
        const std::int32_t at = reader.position();
        e.name = reader.read_text();
        if (e.name->empty()) throw R::malformed(at, "an element's name that is not empty");
        break;
      }
      default: reader.skip();
    }
  }
  const char* sentence = "an element with form and seat";
  e.form = read::required(form, record.start(), sentence);
  e.seat = read::required(seat, record.start(), sentence);
  return e;
}

RenderLoading loading(R& reader) {
  auto record = RenderWireRecord::read(reader);
  bool boned = false, inert = false, boundary = false;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: boned = reader.read_bool(); break;
      case 1: inert = reader.read_bool(); break;
      case 2: boundary = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  if (!inert) {
    if (boned || boundary) {
      throw R::malformed(record.start(), "a loading mark whose boned and boundary flags come with inert");
    }
    return LoadingUnmarked{};
  }
  if (boned) return LoadingBoned{boundary};
  return LoadingInert{boundary};
}

RenderGesture gesture(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderGesture {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 4) throw R::malformed(p.start(), "a gesture");
    p.next(r);
    switch (which) {
      case 0: return GestureSlider{r.read_float()};
      case 1: {
        GestureReorderStack g;
        g.lifted = RenderNodeId{r.read_unsigned()};
        p.next(r);
        g.offset = r.read_float();
        p.next(r);
        g.lift_scale = r.read_float();
        return g;
      }
      case 2: return GestureCarousel{read::index(r)};
      case 3: return GestureSwipeActions{r.read_float()};
      default: return GestureDragDismiss{r.read_float()};
    }
  });
}

RenderEntrance entrance(R& reader) {
  auto record = RenderWireRecord::read(reader);
  RenderEntrance e;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: e.play = transition_play(reader); break;
      case 2: e.mount_plays = read::array<RenderTransitionPlay>(reader, transition_play); break;
      default: reader.skip();
    }
  }
  return e;
}

RenderAnimationScope animation_scope(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) {
    RenderAnimationScope scope;
    p.next(r);
    scope.node = RenderNodeId{r.read_unsigned()};
    p.next(r);
    if (!r.try_read_null()) scope.curve = curve(r);
    return scope;
  });
}

RenderTransactionAnimation transaction_animation(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderTransactionAnimation {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 1) throw R::malformed(p.start(), "a transaction animation");
    if (which == 1) return AnimationDisabled{};
    p.next(r);
    return AnimationScoped{read::array<RenderAnimationScope>(r, animation_scope)};
  });
}

template <class T, class Item>
Changed<T> changed_to(R& reader, Item&& item) {
  if (reader.try_read_null()) return Changed<T>{};
  return Changed<T>{item(reader)};
}

ChangeUpdate update(R& reader, RenderNodeId id) {
  auto record = RenderWireRecord::read(reader);
  ChangeUpdate u;
  u.node = id;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0:
        u.props = read::name_entries<Changed<RenderValue>>(reader, [](R& r) { return changed_to<RenderValue>(r, value); });
        break;
      case 1: u.style = std::make_shared<const RenderStyle>(style(reader)); break;
      case 2: u.motion = changed_to<RenderMotion>(reader, motion); break;
      case 3: u.gesture = changed_to<RenderGesture>(reader, gesture); break;
      case 4: u.loading = loading(reader); break;
      case 5: u.fixed_uses = read::array<RenderFixedUse>(reader, fixed_use); break;
      case 7: u.element = changed_to<RenderAccessibilityElement>(reader, element); break;
      default: reader.skip();
    }
  }
  return u;
}

std::optional<ContentVisibility> visibility(R& reader) {
  return read::case_of(reader, schema::content_visibilities, "a content visibility");
}

}  // namespace

RenderValue value(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderValue {
    p.next(r);
    const std::uint64_t kind = r.read_unsigned();
    p.next(r);
    if (kind == 13) {
      RenderDestinations d;
      d.entries = read::array<RenderDestinationEntry>(r, [](R& rr) {
        return positions(rr, [](RenderWirePositions& q, R& rrr) {
          RenderDestinationEntry entry;
          q.next(rrr);
          entry.name = rrr.read_text();
          q.next(rrr);
          entry.node = node(rrr);
          return entry;
        });
      });
      p.next(r);
      d.step = destination_step(r);
      return value::Destinations{std::move(d)};
    }
    if (kind == 20) return value::Node{child(r)};
    return value_without_nodes(kind, p, r);
  });
}

RenderStyleMemberSet style_members(R& reader) {
  const std::uint64_t count = reader.read_head_of(RenderWireForm::Array, "an array");
  RenderStyleMemberSet set = 0;
  std::optional<std::uint64_t> last;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::int32_t at = reader.position();
    const std::uint64_t n = reader.read_unsigned();
    if (last && n <= *last) throw R::malformed(at, "style members in ascending order");
    const auto member = schema::style_members(n);
    if (!member) throw R::malformed(at, "a style member");
    last = n;
    set |= only(*member);
  }
  return set;
}

std::shared_ptr<const RenderNode> node(R& reader) {
  reader.enter_node();
  const std::int32_t at = reader.position();
  auto record = RenderWireRecord::read(reader);
  auto n = std::make_shared<RenderNode>();
  std::optional<std::uint64_t> id;
  std::optional<std::string> atom;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: id = reader.read_unsigned(); break;
      case 1: atom = reader.read_text(); break;
      case 2: n->props = read::name_entries<RenderValue>(reader, value); break;
      case 3: n->style = std::make_shared<const RenderStyle>(style(reader)); break;
      case 5: n->names = read::names(reader); break;
      case 6: n->motion = motion(reader); break;
      case 7: n->gesture = gesture(reader); break;
      case 8: n->loading = loading(reader); break;
      case 9: n->fixed_uses = read::array<RenderFixedUse>(reader, fixed_use); break;
      case 11: n->entrance = entrance(reader); break;
      case 12: n->children = read::array<RenderChild>(reader, child); break;
      case 13: n->style_members = style_members(reader); break;
      case 14: n->opens_scopes = reader.read_bool(); break;
      case 16: n->node_mark = reader.read_bool(); break;
      case 17: n->element = element(reader); break;
      default: reader.skip();
    }
  }
  reader.leave_node();
  if (!n->style) n->style = empty_style();
  if ((n->style->carried() & ~n->style_members) != 0) {
    throw R::malformed(at, "a style whose members are inside the declared set");
  }
  n->id = RenderNodeId{read::required(id, at, "a node with id and atom")};
  n->atom = read::required(std::move(atom), at, "a node with id and atom");
  return n;
}

RenderChild child(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderChild {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 1) throw R::malformed(p.start(), "a child");
    p.next(r);
    if (which == 0) return node(r);
    RenderGate gate;
    gate.id = RenderNodeId{r.read_unsigned()};
    p.next(r);
    gate.layout = read::case_of(r, schema::gate_layouts, "a gate layout");
    p.next(r);
    if (!r.try_read_null()) gate.node = node(r);
    return gate;
  });
}

RenderScroll scroll(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderScroll {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which > 1) throw R::malformed(p.start(), "a scroll request");
    p.next(r);
    const RenderNodeId id{r.read_unsigned()};
    if (which == 1) return ScrollToTop{id};
    ScrollToNode to{id, {}, 0};
    p.next(r);
    to.align = read::case_of(r, schema::scroll_aligns, "a scroll alignment");
    p.next(r);
    to.margin = r.read_float();
    return to;
  });
}

RenderParent parent(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderParent {
    p.next(r);
    switch (r.read_unsigned()) {
      case 0: return ParentRegion{};
      case 1: return ParentOverlay{};
      case 2: p.next(r); return ParentNode{RenderNodeId{r.read_unsigned()}};
      default: throw R::malformed(p.start(), "a render parent");
    }
  });
}

RenderChange change(R& reader) {
  return positions(reader, [](RenderWirePositions& p, R& r) -> RenderChange {
    p.next(r);
    const std::uint64_t which = r.read_unsigned();
    if (which < 3 || which == 4 || which > 7) throw R::malformed(p.start(), "a render change");
    p.next(r);
    switch (which) {
      case 3: {
        const RenderNodeId id{r.read_unsigned()};
        p.next(r);
        return update(r, id);
      }
      case 5: {
        ChangeMove move;
        move.node = RenderNodeId{r.read_unsigned()};
        p.next(r);
        move.parent = parent(r);
        p.next(r);
        move.index = read::index(r);
        return move;
      }
      case 6: {
        ChangeRemove remove;
        remove.node = RenderNodeId{r.read_unsigned()};
        p.next(r);
        if (!r.try_read_null()) remove.exit = transition_play(r);
        return remove;
      }
      default: {
        ChangeInsert insert;
        insert.parent = parent(r);
        p.next(r);
        insert.index = read::index(r);
        p.next(r);
        insert.child = child(r);
        return insert;
      }
    }
  });
}

RenderTransaction transaction(R& reader) {
  auto record = RenderWireRecord::read(reader);
  RenderTransaction t;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: t.changes = read::array<RenderChange>(reader, change); break;
      case 3: t.scroll = scroll(reader); break;
      case 4: t.animation = transaction_animation(reader); break;
      case 5: t.content_visibility = visibility(reader); break;
      default: reader.skip();
    }
  }
  return t;
}

RenderWholeTree whole_tree(R& reader) {
  auto record = RenderWireRecord::read(reader);
  RenderWholeTree t;
  std::optional<ContentVisibility> v;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: t.region_roots = read::array<RenderChild>(reader, child); break;
      case 1: t.overlay_roots = read::array<RenderChild>(reader, child); break;
      case 2: t.animation = read::case_of(reader, schema::whole_tree_animations, "a whole tree animation"); break;
      case 3: v = visibility(reader); break;
      case 4: t.scroll = scroll(reader); break;
      default: reader.skip();
    }
  }
  t.content_visibility = read::required(v, record.start(), "a whole tree with its content visibility");
  return t;
}

}  // namespace decode

tl::expected<RenderWireMessage, RenderWireFault> RenderWireDecoder::decode(std::span<const std::uint8_t> bytes) {
  try {
    RenderWireReader reader(bytes);
    const std::uint64_t count = reader.read_head_of(RenderWireForm::Array, "an array");
    if (count == 0) throw RenderWireReader::malformed(0, "an envelope that starts with the format version");
    const std::uint64_t version = reader.read_unsigned();
    if (version != 28) throw RenderWireException(UnsupportedVersion{version});
    if (count != 3) throw RenderWireReader::malformed(0, "an envelope of version, kind and body");
    const std::uint64_t kind = reader.read_unsigned();
    RenderWireMessage message;
    switch (kind) {
      case 0: message = message::Transaction{decode::transaction(reader)}; break;
      case 2:
        message = message::WindowChange{std::make_shared<const WindowChange>(decode::window_change(reader))};
        break;
      case 3: message = message::WholeTree{decode::whole_tree(reader)}; break;
      default: throw RenderWireException(UnknownKind{kind});
    }
    reader.finish();
    return message;
  } catch (const RenderWireException& e) {
    return tl::unexpected(e.fault());
  }
}

}  // namespace tavrin::desktop::render_wire
