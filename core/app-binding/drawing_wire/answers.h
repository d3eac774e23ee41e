#pragma once

// The answers to asked desktop-to-core kinds. Each answer knows the kind it
// answers and writes exactly one CBOR value; the batch writes the answer place
// as [kind, value]. Encoding never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/app_answers.h"
#include "core/app-binding/drawing_wire/feature_answers.h"
#include "core/base/cbor_writer.h"
#include "core/interpreter/src/readers/placement.h"

namespace tavrin::drawing_wire {

// Why a start was refused; the numbers are the wire's reason cases.
enum class StartRefusalReason : std::uint8_t {
  core = 0,
  vesk_resources = 1,
  capture_registry = 2,
  capture = 3,
  native = 4,
};

// A refused start: its reason and detail. The `native` detail is one sentence
// (`texts[0]`); the other details are unions [case, texts ...].
struct StartRefusal {
  StartRefusalReason reason = StartRefusalReason::native;
  std::uint8_t detail_case = 0;
  std::vector<std::string> texts;

  [[nodiscard]] static StartRefusal native(std::string sentence);
  [[nodiscard]] static StartRefusal capture_registry_not_read();

  // The text logged after "start refused ": the reason's prefix and the
  // detail's texts.
  [[nodiscard]] std::string printed() const;

  friend bool operator==(const StartRefusal&, const StartRefusal&) = default;
};

struct WindowContentSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const WindowContentSize&, const WindowContentSize&) = default;
};

// The answer of kind 1.
struct StartOutcome {
  struct Launched {
    std::uint64_t handle = 1;
    std::optional<WindowContentSize> content_size;
    std::uint64_t duration_ms = 0;
    friend bool operator==(const Launched&, const Launched&) = default;
  };
  std::variant<Launched, StartRefusal> outcome;
  friend bool operator==(const StartOutcome&, const StartOutcome&) = default;
};

// An answer that is text or null (kinds 12, 104, 204).
struct OptionalTextAnswer {
  std::optional<std::string> text;
  friend bool operator==(const OptionalTextAnswer&, const OptionalTextAnswer&) = default;
};
// An array of texts (kinds 110, 187, 203).
struct TextListAnswer {
  std::vector<std::string> texts;
  friend bool operator==(const TextListAnswer&, const TextListAnswer&) = default;
};
// An unsigned 32-bit number or null (kind 112), or always present (113).
struct OptionalU32Answer {
  std::optional<std::uint32_t> value;
  friend bool operator==(const OptionalU32Answer&, const OptionalU32Answer&) = default;
};
struct U32Answer {
  std::uint32_t value = 0;
  friend bool operator==(const U32Answer&, const U32Answer&) = default;
};
// A flag (kinds 9, 10, 28, 29 and the other asked flags).
struct FlagAnswer {
  bool flag = false;
  friend bool operator==(const FlagAnswer&, const FlagAnswer&) = default;
};
// The window report of kinds 2 and 3: [0] taken; [1, [1]] not taken;
// [1, [0, measure, text]] a value that is no length, the measure 0 width,
// 1 height, 2 third length, 3 buttons centre line, 4 buttons trailing edge.
struct WindowReportAnswer {
  enum class Kind : std::uint8_t { taken, not_taken, fault };
  Kind kind = Kind::taken;
  std::uint8_t measure = 0;
  std::string text;
  friend bool operator==(const WindowReportAnswer&, const WindowReportAnswer&) = default;
};
// The default action of kind 11: [instance, node], or null.
struct DefaultActionAnswer {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> action;
  friend bool operator==(const DefaultActionAnswer&, const DefaultActionAnswer&) = default;
};
// An `UpdateInstallStart` case, 0 to 3 (kind 189).
struct UpdateInstallStart {
  std::uint8_t start = 1;
  friend bool operator==(const UpdateInstallStart&, const UpdateInstallStart&) = default;
};

// The placement answers: `ModalPlaces` (kind 23), `ColumnPlaces` (194) and
// the fitting height, a 64-bit float (195).
struct ModalPlacesAnswer {
  interpreter::placement::ModalPlaces places;
  friend bool operator==(const ModalPlacesAnswer&, const ModalPlacesAnswer&) = default;
};
struct ColumnPlacesAnswer {
  interpreter::placement::ColumnPlaces places;
  friend bool operator==(const ColumnPlacesAnswer&, const ColumnPlacesAnswer&) = default;
};
struct F64Answer {
  double value = 0;
  friend bool operator==(const F64Answer&, const F64Answer&) = default;
};

class ToCoreAnswer {
 public:
  using Value = std::variant<StartOutcome, OptionalTextAnswer, TextListAnswer, OptionalU32Answer,
                             U32Answer, FlagAnswer, UpdateInstallStart, WindowReportAnswer,
                             DefaultActionAnswer, ModalPlacesAnswer, ColumnPlacesAnswer, F64Answer,
                             LinkOutcomeAnswer, WindowPlaceAnswer, FeatureAnswer>;

  ToCoreAnswer(std::uint64_t kind, Value value) : kind_(kind), value_(std::move(value)) {}

  // The asked kind this answers.
  [[nodiscard]] std::uint64_t kind() const { return kind_; }
  [[nodiscard]] const Value& value() const { return value_; }

  // Writes the answer's one value.
  void encode_fields(render::wire::cbor::Output& out) const;

  friend bool operator==(const ToCoreAnswer&, const ToCoreAnswer&) = default;

 private:
  std::uint64_t kind_;
  Value value_;
};

// The fixed answers of the pure questions that need no computation.
inline constexpr std::string_view kRunningVersion = "1.1.2";
inline constexpr std::uint32_t kPictureSideBound = 4096;
[[nodiscard]] const std::vector<std::string>& chat_reaction_palette();

}  // namespace tavrin::drawing_wire
