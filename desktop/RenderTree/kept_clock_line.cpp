#include "desktop/RenderTree/kept_clock_line.h"

#include <algorithm>
#include <limits>

namespace tavrin::desktop::render_tree {

KeptClockLine& KeptClockLine::of(MirrorNode& node) {
  return node.drawing_states.get<KeptClockLine>([] { return std::make_shared<KeptClockLine>(); });
}

bool KeptClockLine::read_alike(const std::optional<ClockLine>& a, const std::optional<ClockLine>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool KeptClockLine::answered(std::int32_t version, const std::optional<ClockAnswer>& answer) {
  asked_ = true;
  asked_for_ = version;
  changes_at_ = answer ? answer->changes_at : std::nullopt;
  const std::optional<ClockLine> told = answer ? std::optional<ClockLine>(answer->line) : std::nullopt;
  if (read_alike(told, line_)) return false;
  line_ = told;
  if (version_ < std::numeric_limits<std::int32_t>::max()) ++version_;
  return true;
}

void KeptClockLine::forget() {
  if (line_) {
    line_.reset();
    if (version_ < std::numeric_limits<std::int32_t>::max()) ++version_;
  }
  changes_at_.reset();
  asked_ = false;
  asked_for_ = 0;
}

namespace clock_wake_instant {

std::optional<std::int64_t> of(const std::vector<std::int64_t>& moments) {
  if (moments.empty()) return std::nullopt;
  const std::int64_t first = *std::min_element(moments.begin(), moments.end());
  // Moments near the ends of the range cannot overflow the 16 ms window.
  const std::int64_t until =
      first > std::numeric_limits<std::int64_t>::max() - 16 ? std::numeric_limits<std::int64_t>::max() : first + 16;
  std::int64_t wake = first;
  for (std::int64_t m : moments) {
    if (m <= until && m > wake) wake = m;
  }
  return wake;
}

}  // namespace clock_wake_instant

}  // namespace tavrin::desktop::render_tree
