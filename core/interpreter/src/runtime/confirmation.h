#pragma once

// The confirmation state of one named element of a screen instance: whether
// the user's activity over time confirmed the element's presence. Armed at an
// instant, it follows the instants of the element's events and reaches the
// confirmed level once at least one whole second passed between the later of
// its arming and its latest event and the current event. Each event observed
// while armed answers a new generation number.
//
// Owner: the kernel's thread.

#include <compare>
#include <cstdint>
#include <optional>

namespace tavrin::interpreter::runtime {

struct Instant {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend auto operator<=>(const Instant&, const Instant&) = default;
};

struct ElementEvent {
  Instant at;
  // 0 to 6: 0, 3 and 5 are timed events (5 confirms and holds), 2 and 4
  // hold a confirmed level, 6 resets it, 1 is ignored.
  std::uint8_t type = 0;
};

struct ConfirmationState {
  // 0 not confirmed, 1 confirmed, 2 confirmed and held.
  std::uint64_t level = 0;
  Instant last;
  std::optional<Instant> armed_at;
  std::optional<Instant> latest;
  std::uint64_t generation = 0;
  // The next timed event resets the level.
  bool suppressed = false;
  bool changed = false;

  // Updates the state by the event; the new generation while armed.
  std::optional<std::uint64_t> observe(const ElementEvent& event);
};

}  // namespace tavrin::interpreter::runtime
