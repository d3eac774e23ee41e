#include "core/app-binding/drawing_wire/instance_reports.h"

#include <array>
#include <utility>

#include "core/base/panic.h"

namespace tavrin::drawing_wire {
namespace {

using json::JsonObject;
using cbor::KeyRead;
using cbor::Places;
using cbor::Reader;

// Builds `JsonValue`s for the CBOR reader's JSON form.
struct WireJson {
  using Value = JsonValue;
  static Value null() { return JsonValue::null(); }
  static Value boolean(bool value) { return JsonValue::from_bool(value); }
  static Value number(double value) { return JsonValue::from_number(value); }
  static Value string(std::string_view text) { return JsonValue::from_str(text); }
  static Value array(std::vector<Value> items) { return JsonValue::from_vec(std::move(items)); }
  static Value object(std::vector<std::pair<std::string, Value>> members) {
    JsonObject object;
    for (auto& [key, value] : members) object.insert(std::move(key), std::move(value));
    return JsonValue::from_object(std::move(object));
  }
};


bool same_json(const std::optional<JsonValue>& a, const std::optional<JsonValue>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || JsonValue::eq(*a, *b);
}

// An array [node, a, b ...] of an unsigned node and floats; later places are
// skipped.
template <std::size_t N>
Result<std::pair<std::uint64_t, std::array<double, N>>> read_node_and_floats(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  std::pair<std::uint64_t, std::array<double, N>> out;
  TAVRIN_TRY_ASSIGN(out.first, places.read(reader, &Reader::read_unsigned));
  for (double& value : out.second) {
    TAVRIN_TRY_ASSIGN(value, places.read(reader, &Reader::read_f64));
  }
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return out;
}

Result<VisibleNode> read_visible_node(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const auto item, read_node_and_floats<1>(reader));
  return VisibleNode{item.first, item.second[0]};
}

Result<GestureRow> read_gesture_row(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const auto item, read_node_and_floats<2>(reader));
  return GestureRow{item.first, item.second[0], item.second[1]};
}

}  // namespace

Result<JsonValue> read_wire_json(Reader& reader) { return cbor::read_json_value<WireJson>(reader); }

bool operator==(const RenderEvent& a, const RenderEvent& b) {
  return a.node == b.node && a.name == b.name && same_json(a.payload, b.payload) && a.number == b.number;
}
bool operator==(const WriteLocal& a, const WriteLocal& b) {
  return a.node == b.node && a.prop == b.prop && JsonValue::eq(a.value, b.value);
}

Result<RenderEvent> read_render_event(Reader& reader) {
  RenderEvent event;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(event.node, reader.read_unsigned());
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(const std::string_view name, reader.read_text());
        event.name = std::string(name);
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(event.payload, read_wire_json(reader));
        return KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(event.number, reader.read_unsigned());
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "a render event with a node"));
  TAVRIN_TRY(keys.require(1, "a render event with an event name"));
  return event;
}

Result<clock_text::ClockFormat> read_clock_format(Reader& reader) {
  clock_text::ClockFormat clock;
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    switch (key) {
      case 0: {
        TAVRIN_TRY_ASSIGN(clock.kind, cbor::read_enum(reader, "a case of a clock's kind",
                                                      cbor::cases_below<std::uint8_t>(3)));
        return KeyRead::read;
      }
      case 1: {
        TAVRIN_TRY_ASSIGN(clock.style, cbor::read_enum(reader, "a case of a clock's style",
                                                       cbor::cases_below<std::uint8_t>(4)));
        return KeyRead::read;
      }
      case 2: {
        TAVRIN_TRY_ASSIGN(clock.bare_seconds, reader.read_bool());
        return KeyRead::read;
      }
      case 3: {
        TAVRIN_TRY_ASSIGN(clock.anchor, reader.read_f64());
        return KeyRead::read;
      }
      case 4:
      case 5: {
        TAVRIN_TRY_ASSIGN(const std::string_view text, reader.read_text());
        (key == 4 ? clock.prefix : clock.suffix) = std::string(text);
        return KeyRead::read;
      }
      default:
        return KeyRead::unknown;
    }
  }));
  TAVRIN_TRY(keys.require(0, "the key KIND of `clock_format`"));
  return clock;
}

Result<GestureSample> read_gesture_sample(Reader& reader) {
  GestureSample sample;
  double* floats[] = {&sample.start_x,     &sample.start_y,    &sample.translation_x, &sample.translation_y,
                      &sample.velocity_x,  &sample.velocity_y, &sample.pressed_seconds, &sample.extent_width,
                      &sample.extent_height};
  TAVRIN_TRY_ASSIGN(const cbor::RecordKeys keys, cbor::read_record(reader, [&](std::uint64_t key) -> Result<KeyRead> {
    if (key == 0) {
      TAVRIN_TRY_ASSIGN(sample.phase, cbor::read_enum(reader, "a phase of a gesture", cbor::cases_below<std::uint8_t>(4)));
      return KeyRead::read;
    }
    if (key >= 1 && key <= 9) {
      TAVRIN_TRY_ASSIGN(*floats[key - 1], reader.read_f64());
      return KeyRead::read;
    }
    if (key == 10) {
      TAVRIN_TRY_ASSIGN(sample.rows, cbor::read_list(reader, read_gesture_row));
      return KeyRead::read;
    }
    return KeyRead::unknown;
  }));
  static constexpr const char* kNames[] = {
      "the key PHASE of `gesture_sample`",          "the key START_X of `gesture_sample`",
      "the key START_Y of `gesture_sample`",        "the key TRANSLATION_X of `gesture_sample`",
      "the key TRANSLATION_Y of `gesture_sample`",  "the key VELOCITY_X of `gesture_sample`",
      "the key VELOCITY_Y of `gesture_sample`",     "the key PRESSED_SECONDS of `gesture_sample`",
      "the key EXTENT_WIDTH of `gesture_sample`",   "the key EXTENT_HEIGHT of `gesture_sample`",
  };
  for (std::uint64_t key = 0; key <= 9; ++key) TAVRIN_TRY(keys.require(key, kNames[key]));
  return sample;
}

bool is_instance_report_kind(std::uint64_t kind) {
  switch (kind) {
    case 16: case 17: case 18: case 19: case 28: case 118: case 128: case 174: case 175: case 197:
      return true;
    default:
      return false;
  }
}

Result<InstanceReport> read_instance_report(std::uint64_t kind, Reader& reader, Places& places) {
  InstanceReport out;
  TAVRIN_TRY_ASSIGN(out.target, read_report_target(reader, places));
  switch (kind) {
    case 16: {
      TAVRIN_TRY_ASSIGN(RenderEvent event, places.read(reader, read_render_event));
      out.report = Dispatch{std::move(event)};
      break;
    }
    case 17: {
      WriteLocal write;
      TAVRIN_TRY_ASSIGN(write.node, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(const std::string_view prop, places.read(reader, &Reader::read_text));
      write.prop = std::string(prop);
      TAVRIN_TRY_ASSIGN(write.value, places.read(reader, read_wire_json));
      out.report = std::move(write);
      break;
    }
    case 18: {
      TextEdited edit;
      TAVRIN_TRY_ASSIGN(edit.node, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(const std::string_view text, places.read(reader, &Reader::read_text));
      edit.text = std::string(text);
      TAVRIN_TRY_ASSIGN(edit.caret, places.read(reader, &Reader::read_u32));
      out.report = std::move(edit);
      break;
    }
    case 19: {
      SetRegion region;
      TAVRIN_TRY_ASSIGN(region.width, places.read(reader, &Reader::read_f64));
      TAVRIN_TRY_ASSIGN(region.height, places.read(reader, &Reader::read_f64));
      out.report = region;
      break;
    }
    case 28: {
      OpenLink link;
      TAVRIN_TRY_ASSIGN(link.node, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(const std::string_view first, places.read(reader, &Reader::read_text));
      link.first = std::string(first);
      TAVRIN_TRY_ASSIGN(const std::string_view second, places.read(reader, &Reader::read_text));
      link.second = std::string(second);
      out.report = std::move(link);
      break;
    }
    case 118: {
      TAVRIN_TRY_ASSIGN(clock_text::ClockFormat clock, places.read(reader, read_clock_format));
      out.report = ClockTextAsked{std::move(clock)};
      break;
    }
    case 128: {
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(std::vector<VisibleNode> nodes, cbor::read_list(reader, read_visible_node));
      out.report = NodesVisible{std::move(nodes)};
      break;
    }
    case 174: {
      ReportGesture gesture;
      TAVRIN_TRY_ASSIGN(gesture.node, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(gesture.sample, places.read(reader, read_gesture_sample));
      out.report = std::move(gesture);
      break;
    }
    case 175: {
      ReportStep step;
      TAVRIN_TRY_ASSIGN(step.node, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(step.direction, cbor::read_enum(reader, "a direction of a step",
                                                        cbor::cases_below<StepDirection>(2)));
      out.report = step;
      break;
    }
    case 197: {
      ScrollMeasured scroll;
      TAVRIN_TRY_ASSIGN(scroll.node, places.read(reader, &Reader::read_unsigned));
      TAVRIN_TRY_ASSIGN(scroll.distance_to_end, places.read(reader, &Reader::read_f64));
      TAVRIN_TRY_ASSIGN(scroll.viewport_length, places.read(reader, &Reader::read_f64));
      TAVRIN_TRY_ASSIGN(scroll.at_rest, places.read(reader, &Reader::read_bool));
      out.report = scroll;
      break;
    }
    default:
      TAVRIN_CHECK(false && "not an instance report kind");
  }
  return out;
}

}  // namespace tavrin::drawing_wire
