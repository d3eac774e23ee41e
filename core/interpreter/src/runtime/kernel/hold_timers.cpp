// Window hold timers: a window showing the call card holds some of its
// phases for a while before the shell moves on. At most one hold timer
// (timer case 5) per window; its length comes from the loaded definition's
// "call-card-fold" motion, or is the fixed 32 ms of the short hold.

#include <cmath>
#include <limits>

#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {

namespace {

constexpr HoldDelay kShortHold{0, 32'000'000};

}  // namespace

HoldDelay hold_delay_of(double seconds) {
  if (!(seconds >= std::ldexp(1.0, -31))) return {};  // NaN, negative, tiny
  if (seconds >= std::ldexp(1.0, 64)) return {};
  const double whole = std::floor(seconds);
  auto full = static_cast<std::uint64_t>(whole);
  // The fraction is exact in binary: m · 2^-k with m < 2^53. Its exact
  // nanoseconds are m · 10^9 / 2^k, rounded half to even.
  const double fraction = seconds - whole;
  std::uint64_t nanos = 0;
  if (fraction > 0) {
    int exponent = 0;
    const double mantissa = std::frexp(fraction, &exponent);
    const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int k = 53 - exponent;
    // m · 10^9 < 2^83: a shift of 85 or more leaves less than a quarter.
    if (k < 85) {
      using Wide = unsigned __int128;
      const Wide product = static_cast<Wide>(m) * 1'000'000'000u;
      const Wide quotient = product >> k;
      const Wide remainder = product - (quotient << k);
      const Wide half = static_cast<Wide>(1) << (k - 1);
      nanos = static_cast<std::uint64_t>(quotient);
      if (remainder > half || (remainder == half && (nanos & 1) != 0)) ++nanos;
    }
  }
  if (nanos == 1'000'000'000) {
    if (full == std::numeric_limits<std::uint64_t>::max()) return {};
    ++full;
    nanos = 0;
  }
  return HoldDelay{full, static_cast<std::uint32_t>(nanos)};
}

std::optional<std::uint8_t> hold_index_of(std::uint8_t phase) {
  switch (phase) {
    case 2:
      return 0;
    case 3:
      return 1;
    case 5:
      return 2;
    default:
      return std::nullopt;
  }
}

HoldDelay Running::call_card_fold_duration(std::string_view parameter) const {
  if (!definition || !definition->compiled || !definition->compiled->design.motion) return {};
  const auto& table = *definition->compiled->design.motion;
  const auto motion = table.find("call-card-fold");
  if (motion == table.end()) return {};
  const auto value = motion->second.scalars.find(std::string(parameter));
  if (value == motion->second.scalars.end()) return {};
  return hold_delay_of(value->second);
}

void Running::arm_hold_timer(std::uint64_t window, const InputContext& context, InputEffects& effects,
                             PassBudget& budget) {
  if (!definition) return;
  const auto found = windows.find(window);
  const std::optional<std::uint8_t> wanted =
      found == windows.end() ? std::nullopt : hold_index_of(found->second.call_phase);
  std::optional<std::uint64_t> stale;
  for (const auto& [id, entry] : timers) {
    const auto* hold = std::get_if<timer::WindowHold>(&entry.value);
    if (!hold || hold->window != window) continue;
    if (!wanted) {
      timers.erase(id);
      return;
    }
    if (hold->phase == *wanted) return;
    stale = id;
    break;
  }
  if (!wanted) return;
  // TODO: a program set up with its fixed settings record holds for zero.
  const HoldDelay delay = *wanted == 1 ? kShortHold
                                       : call_card_fold_duration(*wanted == 0 ? "mount_hold" : "expand_hold");
  if (stale) timers.erase(*stale);
  if (delay != HoldDelay{}) {
    next_sequence(delay.seconds, delay.nanoseconds, TimerEntry{timer::WindowHold{window, *wanted}}, effects);
    return;
  }
  // A zero hold: the window is told at once; its step arms the next hold.
  if (budget.fault) return;
  ShellEvent event{41};
  event.flag = *wanted;
  auto step = plan_shell_step(window, event);
  if (!step) return;
  if (!budget.spend(effects)) return;
  apply_shell_step(window, std::move(*step), context, effects, budget);
}

}  // namespace tavrin::interpreter::kernel
