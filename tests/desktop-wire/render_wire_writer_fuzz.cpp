// Random render trees and transactions built from the fuzzer's bytes are
// written by the core's render-wire writer. Every message must be read whole
// by the desktop's decoder, and libcbor must load it as one item with nothing
// left over and serialize it back to the same bytes.

#include <cbor.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "desktop/RenderWire/render_decoders.h"
#include "tests/desktop-wire/render_wire_fixtures.h"

namespace {

namespace cbor = tavrin::render::wire::cbor;
using namespace tavrin::render_wire_fixtures;

struct Builder {
  FuzzedDataProvider& in;
  std::uint64_t next_id = 1;

  double number() { return in.ConsumeFloatingPoint<double>(); }
  std::string text() { return in.ConsumeRandomLengthString(12); }
  // Texts enter the core as valid UTF-8; keep the fuzzer's bytes ASCII.
  std::string ascii() {
    std::string made = text();
    for (char& c : made) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
    return made;
  }

  compile::Rgba rgba() {
    return compile::Rgba{in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>(),
                         in.ConsumeIntegral<std::uint8_t>(), in.ConsumeProbability<double>()};
  }
  compile::ColorValue color() {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: return rgba();
      case 1: return compile::ColorPair{rgba(), rgba()};
      default: return compile::AdaptiveColor{in.ConsumeProbability<double>()};
    }
  }
  motion::MotionCurve curve() {
    motion::MotionCurve made;
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: made.kind = motion::TimingCurve{number(), number(), number(), number(), number()}; break;
      case 1: made.kind = motion::Ease{static_cast<motion::EaseKind>(in.ConsumeIntegralInRange(0, 3)), number()}; break;
      case 2: made.kind = motion::Spring{number(), number(), number()}; break;
      default: made.kind = motion::InterpolatingSpring{number(), number(), number(), number()}; break;
    }
    if (in.ConsumeBool()) made.delay = number();
    made.repeat = static_cast<motion::Repeat>(in.ConsumeIntegralInRange(0, 2));
    return made;
  }
  JsonValue json(int depth) {
    switch (in.ConsumeIntegralInRange(0, depth > 3 ? 3 : 5)) {
      case 0: return JsonValue::null();
      case 1: return JsonValue::from_bool(in.ConsumeBool());
      case 2: return JsonValue::from_number(number());
      case 3: return JsonValue::from_string(ascii());
      case 4: {
        tavrin::json::JsonArray items;
        for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) items.push_back(json(depth + 1));
        return JsonValue::from_vec(std::move(items));
      }
      default: {
        JsonObject object;
        for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) object.insert(ascii(), json(depth + 1));
        return JsonValue::from_object(std::move(object));
      }
    }
  }
  rw::TransitionPlay play() {
    rw::TransitionPlay made;
    made.shape.from_scale = number();
    made.shape.anchor = in.ConsumeIntegralInRange<std::uint8_t>(0, 8);
    made.shape.blur = number();
    made.shape.lift = number();
    if (in.ConsumeBool()) made.shape.edge = in.ConsumeIntegralInRange<std::uint8_t>(0, 3);
    made.shape.fades = in.ConsumeBool();
    made.shape.distance = in.ConsumeBool() ? 1.0 : number();
    made.curve = curve();
    return made;
  }
  rw::MotionAtomRecord atom() {
    rw::MotionAtomRecord made;
    made.kind = in.ConsumeIntegralInRange<std::uint8_t>(0, 26);
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) made.curves.emplace_back(ascii(), curve());
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) made.scalars.emplace_back(ascii(), number());
    if (in.ConsumeBool()) made.name = ascii();
    if (in.ConsumeBool()) made.reduce_motion = in.ConsumeIntegralInRange<std::uint8_t>(0, 1);
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) {
      const bool single = in.ConsumeBool();
      made.phases.push_back(rw::MotionPhase{single, number(), !single && in.ConsumeBool() ? std::optional(curve())
                                                                                          : std::nullopt});
    }
    return made;
  }
  rw::Cycle cycle() { return rw::Cycle{number(), static_cast<rw::Playback>(in.ConsumeIntegralInRange(0, 2))}; }
  rw::PressVisual press_visual() {
    return rw::PressVisual{atom(), in.ConsumeBool() ? std::optional(color()) : std::nullopt,
                           in.ConsumeBool() ? std::optional(number()) : std::nullopt};
  }
  rw::ChatRoomStyle chat_room_style() {
    rw::ChatRoomStyle made;
    for (auto& c : made.colors) c = color();
    made.carried = number();
    if (in.ConsumeBool()) made.press_text = color();
    if (in.ConsumeBool()) made.bubble_in = rw::CurveAndNumber{curve(), number()};
    if (in.ConsumeBool()) made.send_rise = number();
    if (in.ConsumeBool()) made.label_fade = rw::LabelFade{curve(), curve(), number(), number()};
    if (in.ConsumeBool()) made.typing = rw::TypingBounce{cycle(), number(), number()};
    if (in.ConsumeBool()) made.action_press = rw::HostControlPress{press_visual(), std::nullopt};
    made.motion_mode = static_cast<rw::Playback>(in.ConsumeIntegralInRange(0, 2));
    if (in.ConsumeBool()) made.menu_shadow = {compile::ShadowLayer{color(), number(), number(), number(), number()}};
    if (in.ConsumeBool()) made.file_mark = rw::standard_file_mark();
    if (in.ConsumeBool()) made.dictation_arc = rw::DictationArc{number(), number(), number(), cycle(),
                                                                in.ConsumeIntegralInRange<std::uint8_t>(0, 1), number()};
    if (in.ConsumeBool()) made.photo_qr_chip = rw::PhotoQrChip{number(), number(), number(), number(),
                                                               number(), number(), number(), number()};
    if (in.ConsumeBool()) made.card_answer = curve();
    return made;
  }
  rw::BubblesCalendar calendar() {
    rw::BubblesCalendar made;
    for (int i = in.ConsumeIntegralInRange(1, 3); i > 0; --i) {
      rw::CalendarMonth month{ascii(), ascii(), {}};
      for (int w = in.ConsumeIntegralInRange(0, 2); w > 0; --w) {
        rw::CalendarWeek week;
        for (auto& day : week) {
          if (in.ConsumeBool()) day = rw::CalendarDay{ascii(), in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint64_t>()};
        }
        month.weeks.push_back(week);
      }
      made.months.push_back(std::move(month));
    }
    for (auto& name : made.weekdays) name = ascii();
    made.shown_month = in.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(made.months.size() - 1));
    if (in.ConsumeBool()) made.selected_key = ascii();
    for (auto& c : made.colors) c = color();
    if (in.ConsumeBool()) made.press = press_visual();
    return made;
  }
  // Each case at most once, in a random order.
  std::vector<rw::FixedUse> fixed_uses() {
    std::vector<rw::FixedUse> made;
    const unsigned cases = in.ConsumeIntegral<std::uint8_t>() & 0x7F;
    for (unsigned c = 0; c < 7; ++c) {
      if (((cases >> c) & 1U) == 0) continue;
      switch (c) {
        case 0: made.push_back(rw::FixedShapeSweep{cycle()}); break;
        case 1: made.push_back(rw::FixedNumericTransition{curve()}); break;
        case 2: made.push_back(rw::FixedFormatEllipsis{cycle()}); break;
        case 3: made.push_back(rw::FixedSkeleton{rw::Skeleton{color(), number(), rw::SkeletonBand{color(), number(), cycle()}}}); break;
        case 4: made.push_back(rw::FixedSpinnerTurn{cycle().playback}); break;
        case 5: made.push_back(rw::FixedChatRoomStyle{std::make_shared<const rw::ChatRoomStyle>(chat_room_style())}); break;
        default: made.push_back(rw::FixedBubblesCalendar{std::make_shared<const rw::BubblesCalendar>(calendar())}); break;
      }
    }
    if (made.size() > 1 && in.ConsumeBool()) std::swap(made.front(), made.back());
    return made;
  }
  rw::WireStyle style() {
    rw::WireStyle s;
    if (in.ConsumeBool()) s.padding_top = number();
    if (in.ConsumeBool()) s.width = rw::WidthPoints{number()};
    else if (in.ConsumeBool()) s.width = rw::WidthFraction{number(), in.ConsumeBool() ? std::optional(number()) : std::nullopt};
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 1: s.max_width = number(); break;
      case 2: s.max_width = rw::MaxWidthFill{}; break;
      case 3: s.max_width = rw::MaxWidthFraction{number()}; break;
      default: break;
    }
    if (in.ConsumeBool()) s.max_height = rw::MaxHeightFill{};
    if (in.ConsumeBool()) s.background = color();
    if (in.ConsumeBool()) s.font_weight = in.ConsumeIntegralInRange<std::uint8_t>(0, 3);
    s.hit_disabled = in.ConsumeBool();
    s.clip = in.ConsumeBool();
    if (in.ConsumeBool()) s.shadow = std::vector<compile::ShadowLayer>{{color(), number(), number(), number(), number()}};
    if (in.ConsumeBool()) s.press_motion = rw::PressMotion{in.ConsumeBool(), rw::PressVisual{atom(), color(), number()}};
    if (in.ConsumeBool()) {
      std::vector<std::uint8_t> edges;
      for (int i = in.ConsumeIntegralInRange(0, 5); i > 0; --i) edges.push_back(in.ConsumeIntegralInRange<std::uint8_t>(0, 3));
      s.edges = edges;
    }
    if (in.ConsumeBool()) s.text_alignment = ascii();
    if (in.ConsumeBool()) s.press_tint = color();
    return s;
  }
  rw::WireValue value(int depth) {
    auto v = [](ir::RenderValue::Value value) { return rw::WireValue{ir::RenderValue{std::move(value)}}; };
    switch (in.ConsumeIntegralInRange(0, depth > 2 ? 9 : 11)) {
      case 0: return v(in.ConsumeBool());
      case 1: return v(number());
      case 2: return v(std::vector<double>{number(), number()});
      case 3: return v(ascii());
      case 4: return v(color());
      case 5: return v(json(0));
      case 6: {
        ir::RenderTextRun run;
        run.text = ascii();
        run.underline = in.ConsumeBool();
        if (in.ConsumeBool()) run.action_id = in.ConsumeIntegral<std::uint64_t>();
        return v(std::vector<ir::RenderTextRun>{run});
      }
      case 7: return v(curve());
      case 8: {
        rw::QrSymbol qr;
        qr.size = in.ConsumeIntegralInRange<std::uint16_t>(0, 25);
        qr.modules.resize((std::size_t{qr.size} * qr.size + 7) / 8);
        for (auto& byte : qr.modules) byte = in.ConsumeIntegral<std::uint8_t>();
        qr.text = ascii();
        return rw::WireValue{qr};
      }
      case 9: return rw::WireValue{rw::WireImage{in.ConsumeIntegralInRange<std::uint8_t>(0, 3), in.ConsumeIntegral<std::uint64_t>()}};
      case 10: return rw::WireValue{item(depth + 1)};
      default: {
        rw::Destinations destinations;
        destinations.entries.emplace_back(ascii(), node(depth + 1));
        if (in.ConsumeBool()) destinations.step = std::pair<std::uint8_t, rw::StackPlay>{1, {play(), play()}};
        return rw::WireValue{destinations};
      }
    }
  }
  rw::NodeRef node(int depth) {
    auto made = std::make_shared<rw::EmittedNode>();
    made->id = next_id++;
    made->atom = ascii();
    for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) made->props.emplace_back(ascii(), value(depth));
    made->style = style();
    made->style_members = rw::style_members_of(made->style);
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) made->names.push_back(ascii());
    if (in.ConsumeBool()) made->motion = rw::WireMotion{atom(), std::nullopt, std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, std::nullopt,
                                                         in.ConsumeIntegralInRange<std::uint8_t>(0, 2)};
    if (in.ConsumeBool()) made->gesture = rw::GestureCarousel{in.ConsumeIntegral<std::uint32_t>()};
    made->loading = {in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool()};
    if (in.ConsumeBool()) made->fixed_uses = fixed_uses();
    if (in.ConsumeBool()) made->entrance.play = play();
    if (depth < 6) {
      for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) made->children.push_back(item(depth + 1));
    }
    made->first_flag = in.ConsumeBool();
    if (in.ConsumeBool()) made->element = rw::AccessibilityElement{in.ConsumeIntegralInRange<std::uint8_t>(0, 1),
                                                                   in.ConsumeIntegralInRange<std::uint8_t>(0, 1), ascii()};
    return made;
  }
  rw::TreeItem item(int depth) {
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
      return rw::Gate{next_id++, in.ConsumeIntegralInRange<std::uint8_t>(0, 1), in.ConsumeBool() ? node(depth) : nullptr};
    }
    return node(depth);
  }
  rw::Parent parent() {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: return rw::ParentRegion{};
      case 1: return rw::ParentOverlay{};
      default: return rw::ParentNode{in.ConsumeIntegral<std::uint64_t>()};
    }
  }
};

void check(const cbor::Output& bytes) {
  if (!tavrin::desktop::render_wire::RenderWireDecoder::decode(bytes)) std::abort();
  cbor_load_result result;
  cbor_item_t* item = cbor_load(bytes.data(), bytes.size(), &result);
  if (item == nullptr || result.error.code != CBOR_ERR_NONE || result.read != bytes.size()) std::abort();
  unsigned char* again = nullptr;
  std::size_t capacity = 0;
  const std::size_t length = cbor_serialize_alloc(item, &again, &capacity);
  if (length != bytes.size() || std::memcmp(again, bytes.data(), length) != 0) std::abort();
  std::free(again);
  cbor_decref(&item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Builder build{in};
  rw::WholeTree tree;
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) tree.region_roots.push_back(build.item(0));
  if (in.ConsumeBool()) tree.overlay_roots.push_back(build.item(0));
  tree.without_animation = in.ConsumeBool();
  tree.content_visibility = in.ConsumeIntegralInRange<std::uint8_t>(0, 1);
  if (in.ConsumeBool()) tree.scroll = rw::ScrollToNode{in.ConsumeIntegral<std::uint64_t>(), in.ConsumeIntegralInRange<std::uint8_t>(0, 1), build.number()};
  check(cbor::whole_tree_message(tree));

  rw::Transaction transaction;
  for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        rw::NodeUpdate update;
        update.props.emplace_back(build.ascii(), in.ConsumeBool() ? std::optional(build.value(0)) : std::nullopt);
        if (in.ConsumeBool()) update.style = build.style();
        if (in.ConsumeBool()) update.loading = rw::Loading{in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool()};
        if (in.ConsumeBool()) update.gesture = std::optional<rw::Gesture>{};
        if (in.ConsumeBool()) update.fixed_uses = build.fixed_uses();
        transaction.changes.push_back(rw::ChangeUpdate{in.ConsumeIntegral<std::uint64_t>(), update});
        break;
      }
      case 1: transaction.changes.push_back(rw::ChangeMove{in.ConsumeIntegral<std::uint64_t>(), build.parent(), in.ConsumeIntegral<std::uint32_t>()}); break;
      case 2: transaction.changes.push_back(rw::ChangeRemove{in.ConsumeIntegral<std::uint64_t>(), in.ConsumeBool() ? std::optional(build.play()) : std::nullopt}); break;
      default: transaction.changes.push_back(rw::ChangeInsert{build.parent(), in.ConsumeIntegral<std::uint32_t>(), build.item(0)}); break;
    }
  }
  transaction.animated = in.ConsumeBool();
  if (in.ConsumeBool()) transaction.scopes.push_back(rw::AnimationScope{in.ConsumeIntegral<std::uint64_t>(), std::nullopt});
  if (in.ConsumeBool()) transaction.content_visibility = in.ConsumeIntegralInRange<std::uint8_t>(0, 1);
  check(cbor::transaction_message(transaction));
  return 0;
}
