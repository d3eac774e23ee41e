#include "core/interpreter/src/runtime/confirmation.h"

#include <algorithm>
#include <limits>

#include "core/base/panic.h"

namespace tavrin::interpreter::runtime {

namespace {

// t is not earlier than start and lies at least one whole second after it.
bool a_second_after(const Instant& start, const Instant& t) {
  if (t < start) return false;
  std::uint64_t seconds = t.seconds - start.seconds;
  if (t.nanoseconds < start.nanoseconds) {
    if (seconds == 0) return false;
    --seconds;
  }
  return seconds >= 1;
}

}  // namespace

std::optional<std::uint64_t> ConfirmationState::observe(const ElementEvent& event) {
  const Instant t = event.at;
  switch (event.type) {
    case 1:
      return std::nullopt;
    case 0:
    case 3:
    case 5: {
      if (!armed_at || suppressed) {
        level = 0;
      } else {
        const Instant start = latest ? std::max(*armed_at, *latest) : *armed_at;
        level = a_second_after(start, t) ? (event.type == 5 ? 2 : 1) : 0;
      }
      last = t;
      break;
    }
    case 2:
    case 4:
      if (level != 0) level = 2;
      break;
    case 6:
      level = 0;
      break;
    default:
      break;
  }
  latest = latest ? std::max(*latest, t) : t;
  suppressed = false;
  if (!armed_at) return std::nullopt;
  changed = false;
  if (generation == std::numeric_limits<std::uint64_t>::max()) base::panic("a confirmation ran out of generations");
  return ++generation;
}

}  // namespace tavrin::interpreter::runtime
