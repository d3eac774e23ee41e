#include "native/host/host_reports.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/os-services/os_services.h"

namespace tavrin::native_host {
namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

std::string decimal(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

std::string host_report_text(const HostReport& report) {
  using R = HostReport;
  return std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, R::ReducedMotion>) {
          return "reduced_motion=" + flag(r.on);
        } else if constexpr (std::is_same_v<T, R::TextScale>) {
          return "os_text_scale=" + decimal(r.scale);
        } else if constexpr (std::is_same_v<T, R::DisplaysAsleep>) {
          return "displays_asleep=" + flag(r.asleep);
        } else if constexpr (std::is_same_v<T, R::SessionLocked>) {
          return "session_locked=" + flag(r.locked);
        } else if constexpr (std::is_same_v<T, R::WillSleep>) {
          return "will_sleep";
        } else if constexpr (std::is_same_v<T, R::DidWake>) {
          return "did_wake";
        } else if constexpr (std::is_same_v<T, R::NetworkPath>) {
          return "network_path satisfied=" + flag(r.satisfied);
        } else if constexpr (std::is_same_v<T, R::CalendarChanged>) {
          return "calendar_changed";
        } else if constexpr (std::is_same_v<T, R::MemoryPressure>) {
          return std::string("memory_pressure level=") + (r.critical ? "Critical" : "Warning");
        } else if constexpr (std::is_same_v<T, R::LocationLevel>) {
          static constexpr std::string_view kLevels[] = {"always", "when_in_use", "denied", "undetermined"};
          return "location_level=" + std::string(kLevels[std::min<std::uint8_t>(r.level, 3)]);
        } else if constexpr (std::is_same_v<T, R::HangOver>) {
          char seconds[64];
          std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
          std::string stack = "stack not taken";
          if (r.stack) {
            stack.clear();
            for (std::size_t i = 0; i < r.stack->size(); ++i) stack += (i == 0 ? "" : " < ") + (*r.stack)[i];
          }
          return std::string("hang_over seconds=") + seconds + " stack=" + stack;
        } else {
          return std::string("window_brightness=") + (r.dark ? "Dark" : "Light");
        }
      },
      report.report);
}

std::vector<std::uint64_t> ShownByTheOs::shown_windows() const {
  std::vector<std::uint64_t> order = platform::x_viewable_stacking_order();
  std::reverse(order.begin(), order.end());
  return order;
}

HeldCaptureExclusion HeldCaptureExclusion::from_affinity(std::uint32_t affinity) {
  if (affinity == 0) return {};
  if (affinity == 0x11) return {Case::exclusion, false, 0};
  if (affinity == 1) return {Case::exclusion, true, 0};
  return {Case::another, false, affinity};
}

std::string printed(const HeldCaptureExclusion& held) {
  switch (held.kind) {
    case HeldCaptureExclusion::Case::nothing:
      return "Nothing";
    case HeldCaptureExclusion::Case::exclusion:
      return held.protected_window ? "Exclusion(OfAProtectedWindow)" : "Exclusion(OfAnOrdinaryWindow)";
    case HeldCaptureExclusion::Case::another:
      break;
  }
  return "Another(" + std::to_string(held.value) + ")";
}

}  // namespace tavrin::native_host
