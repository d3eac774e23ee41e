#pragma once

// The core's bounded, ordered shutdown. Every wait has its own deadline
// inside one 5 s budget; the caller keeps a share of it for its own work. A
// part that does not stop in time is left behind and reported, never waited
// for beyond its deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/app-binding/app_core/neighbours.h"
#include "core/runtime/async.h"

namespace tavrin::runtime {
class Runtime;
class TaskSet;
}  // namespace tavrin::runtime

namespace tavrin::app_core {

using SteadyTime = std::chrono::steady_clock::time_point;

struct ShutdownClock {
  SteadyTime start;
  SteadyTime core_deadline;
  SteadyTime end;

  [[nodiscard]] static ShutdownClock at(SteadyTime start, std::chrono::nanoseconds kept);
  // `start` + (window - offset), or `start` when the window is not longer.
  [[nodiscard]] SteadyTime before_core_deadline(std::chrono::nanoseconds offset) const;
  [[nodiscard]] SteadyTime protocol_deadline() const;
  [[nodiscard]] SteadyTime room_deadline() const;
  [[nodiscard]] SteadyTime tasks_deadline() const;
  [[nodiscard]] SteadyTime secure_write_deadline() const;
  [[nodiscard]] SteadyTime joint_deadline() const;
  // Whole milliseconds from `start` to `at`.
  [[nodiscard]] std::uint64_t ms_since_start(SteadyTime at) const;
};

// 0 unasked, 1 left, 2 ended.
enum class StageOutcome : std::uint8_t { unasked = 0, left = 1, ended = 2 };
// 0 ended, 1 left, 2 unanswered.
enum class SecureWriteOutcome : std::uint8_t { ended = 0, left = 1, unanswered = 2 };

struct CoreShutdownReport {
  StageOutcome protocol = StageOutcome::unasked;
  std::uint64_t unsettled = 0;
  std::uint64_t ended_ms = 0;
  std::uint64_t secure_ms = 0;
  std::uint64_t stopped_ms = 0;
  std::uint64_t tasks_left = 0;
  bool joint_left = false;
  StageOutcome room = StageOutcome::unasked;
  StageOutcome tasks = StageOutcome::unasked;
  SecureWriteOutcome secure_write = SecureWriteOutcome::ended;
};

// The three stage jobs: the client runtime's stop (answers the unsettled
// chat withdrawals), the call controller's run loop, the binding's task set.
struct StageJobs {
  std::function<runtime::Async<std::uint64_t>()> protocol;
  std::function<runtime::Async<void>()> room;
  std::function<runtime::Async<void>()> tasks;
};

// What the shutdown proper stops besides the stages.
struct ShutdownParts {
  runtime::Runtime* runtime = nullptr;
  std::function<std::uint64_t()> live_tasks;
  // Dropped inside the runtime's context before the joint step.
  std::function<void()> drop_rest;
};

// Steps 9 to 16 of the shutdown, on the core thread.
CoreShutdownReport run_core_shutdown(const ShutdownClock& clock, StageJobs jobs, ShutdownParts parts);

// The report's lines.
void log_shutdown_report(CoreLogPort& log, const CoreShutdownReport& report);

// Waits for the two thread endings until the core deadline and logs the
// threads left and "kernel stopped threads_left={} elapsed_ms={}".
void log_thread_endings(CoreLogPort& log, const ShutdownClock& clock,
                        const std::vector<std::shared_ptr<ThreadEnding>>& endings);

}  // namespace tavrin::app_core
