#pragma once

// The screen instance reports (kinds 16, 17, 18, 19, 28, 118, 128, 174, 175
// and 197): what happens on a mirrored screen instance or on a protected
// screen's surface. Every kind begins with the `ReportTarget` it is about.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/shared_records.h"
#include "core/base/cbor_reader.h"
#include "core/base/json_value.h"
#include "core/native-strings/clock_text.h"

namespace tavrin::drawing_wire {

using json::JsonValue;

struct RenderEvent {
  std::uint64_t node = 0;
  std::string name;
  std::optional<JsonValue> payload;
  std::optional<std::uint64_t> number;
  friend bool operator==(const RenderEvent& a, const RenderEvent& b);
};

struct GestureRow {
  std::uint64_t node = 0;
  double top = 0;
  double height = 0;
  friend bool operator==(const GestureRow&, const GestureRow&) = default;
};

struct GestureSample {
  std::uint8_t phase = 0;  // 0 to 3
  double start_x = 0;
  double start_y = 0;
  double translation_x = 0;
  double translation_y = 0;
  double velocity_x = 0;
  double velocity_y = 0;
  double pressed_seconds = 0;
  double extent_width = 0;
  double extent_height = 0;
  std::vector<GestureRow> rows;
  friend bool operator==(const GestureSample&, const GestureSample&) = default;
};

struct VisibleNode {
  std::uint64_t node = 0;
  double ratio = 0;  // the share of the node in view
  friend bool operator==(const VisibleNode&, const VisibleNode&) = default;
};

enum class StepDirection : std::uint8_t { up = 0, down = 1 };

struct Dispatch {  // 16
  RenderEvent event;
  friend bool operator==(const Dispatch&, const Dispatch&) = default;
};
struct WriteLocal {  // 17
  std::uint64_t node = 0;
  std::string prop;
  JsonValue value;
  friend bool operator==(const WriteLocal& a, const WriteLocal& b);
};
struct TextEdited {  // 18, asked: the caret to set
  std::uint64_t node = 0;
  std::string text;
  std::uint32_t caret = 0;  // UTF-16 code units
  friend bool operator==(const TextEdited&, const TextEdited&) = default;
};
struct SetRegion {  // 19, asked: the region report
  double width = 0;
  double height = 0;
  friend bool operator==(const SetRegion&, const SetRegion&) = default;
};
struct OpenLink {  // 28, asked: a flag
  std::uint64_t node = 0;
  std::string first;
  std::string second;
  friend bool operator==(const OpenLink&, const OpenLink&) = default;
};
struct ClockTextAsked {  // 118, asked: the clock's text
  clock_text::ClockFormat clock;
  friend bool operator==(const ClockTextAsked&, const ClockTextAsked&) = default;
};
struct NodesVisible {  // 128
  std::vector<VisibleNode> nodes;
  friend bool operator==(const NodesVisible&, const NodesVisible&) = default;
};
struct ReportGesture {  // 174, asked: the gesture's outcome
  std::uint64_t node = 0;
  GestureSample sample;
  friend bool operator==(const ReportGesture&, const ReportGesture&) = default;
};
struct ReportStep {  // 175
  std::uint64_t node = 0;
  StepDirection direction = StepDirection::up;
  friend bool operator==(const ReportStep&, const ReportStep&) = default;
};
struct ScrollMeasured {  // 197
  std::uint64_t node = 0;
  double distance_to_end = 0;  // NaN kept
  double viewport_length = 0;
  bool at_rest = false;
  friend bool operator==(const ScrollMeasured&, const ScrollMeasured&) = default;
};

// One instance report: its target and its case.
struct InstanceReport {
  ReportTarget target;
  std::variant<Dispatch, WriteLocal, TextEdited, SetRegion, OpenLink, ClockTextAsked, NodesVisible, ReportGesture,
               ReportStep, ScrollMeasured>
      report;
  friend bool operator==(const InstanceReport&, const InstanceReport&) = default;
};

// True for the kinds this reader takes.
[[nodiscard]] bool is_instance_report_kind(std::uint64_t kind);

// Reads the places of an instance report of `kind` after the kind.
[[nodiscard]] Result<InstanceReport> read_instance_report(std::uint64_t kind, cbor::Reader& reader,
                                                          cbor::Places& places);

// The records, each at the reader's position.
[[nodiscard]] Result<JsonValue> read_wire_json(cbor::Reader& reader);
[[nodiscard]] Result<RenderEvent> read_render_event(cbor::Reader& reader);
[[nodiscard]] Result<clock_text::ClockFormat> read_clock_format(cbor::Reader& reader);
[[nodiscard]] Result<GestureSample> read_gesture_sample(cbor::Reader& reader);

}  // namespace tavrin::drawing_wire
