#pragma once

// The line a clock text shows until the core tells another, kept as drawing
// state of the text's node, and the folding of the moments at which clock
// texts change into one wake. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/RenderTree/render_mirror.h"

namespace tavrin::desktop::render_tree {

// A clock line: one flowing text, or a first text whose digits keep their
// width followed by a rest.
struct FlowingClockLine {
  std::string text;
  friend bool operator==(const FlowingClockLine&, const FlowingClockLine&) = default;
};
struct FixedWidthClockLine {
  std::string first, rest;
  friend bool operator==(const FixedWidthClockLine&, const FixedWidthClockLine&) = default;
};
using ClockLine = std::variant<FlowingClockLine, FixedWidthClockLine>;

// The core's answer for a clock text: its line and when it next changes.
struct ClockAnswer {
  ClockLine line;
  std::optional<std::int64_t> changes_at;  // Unix milliseconds
};

class KeptClockLine {
 public:
  static KeptClockLine& of(MirrorNode& node);

  // Takes the core's answer for props version `version`; whether the line
  // changed.
  bool answered(std::int32_t version, const std::optional<ClockAnswer>& answer);
  void forget();
  // Two absent lines read alike; otherwise the same case with equal texts.
  [[nodiscard]] static bool read_alike(const std::optional<ClockLine>& a, const std::optional<ClockLine>& b);

  [[nodiscard]] const std::optional<ClockLine>& line() const { return line_; }
  [[nodiscard]] std::int32_t version() const { return version_; }
  [[nodiscard]] std::optional<std::int64_t> changes_at() const { return changes_at_; }
  [[nodiscard]] bool asked() const { return asked_; }
  [[nodiscard]] std::int32_t asked_for() const { return asked_for_; }

 private:
  std::optional<ClockLine> line_;
  std::int32_t version_ = 0;
  std::optional<std::int64_t> changes_at_;
  bool asked_ = false;
  std::int32_t asked_for_ = 0;
};

namespace clock_wake_instant {
// The latest moment no more than 16 ms after the earliest: one wake serves
// every clock text that changes within 16 ms of the first. None for none.
[[nodiscard]] std::optional<std::int64_t> of(const std::vector<std::int64_t>& moments);
}  // namespace clock_wake_instant

}  // namespace tavrin::desktop::render_tree
