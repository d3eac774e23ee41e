#pragma once

// The host's sleep preparation: when the device is about to sleep, a running
// call is hung up, pending telemetry is pushed out, the client runtime is
// told the device sleeps, and the call and the telemetry are given a little
// time to settle: never more than 1.5 s in all, one deadline for both waits.
//
// Runs as a task on the core's runtime (the app core blocks on it); nothing
// is locked across a wait.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/telemetry_pending.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"

namespace tavrin::client_protocol::client_runtime {

inline constexpr double kSleepPreparationLimit = 1.5;

// What the preparation reaches beside the runtime.
struct SleepPorts {
  // Hangs up a running call.
  std::function<void()> hang_up;
  // Ends once the call session has settled; none: there is nothing to wait
  // for.
  std::function<runtime::Async<void>()> call_settled;
  // The telemetry uploader's commands; none: nothing to flush.
  std::optional<runtime::UnboundedSender<telemetry_uploader::UploaderCommand>> uploader;
};

struct SleepOutcome {
  // Whether the call settled before the deadline.
  bool call_settled = false;
  // The flush's acknowledgement byte; none when the deadline came first (or
  // there is no uploader).
  std::optional<std::uint8_t> flushed;
};

[[nodiscard]] runtime::Async<SleepOutcome> prepare_for_sleep(std::shared_ptr<RuntimeShared> shared,
                                                             SleepPorts ports);

}  // namespace tavrin::client_protocol::client_runtime
