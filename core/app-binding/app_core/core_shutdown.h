#pragma once

// The core's bounded, ordered stop. Every wait has its own deadline inside
// one 5 s budget, on the core's clock (the task runtime's, which tests set by
// hand); the caller keeps a share of the budget for its own work. A part that
// does not stop in time is left behind and reported, never waited for beyond
// its deadline. The report holds only what the stop measured.
//
// Owner: the core's thread, which blocks in the stop. The staged stop task
// (app_binding::run_stages) runs on the task runtime meanwhile.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/app_core/thread_ending.h"

namespace tavrin::runtime {
class Clock;
}  // namespace tavrin::runtime

namespace tavrin::app_core {

// An instant of the core's clock.
using SteadyTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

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
  // The binding's live tasks after the wait for them, just before the
  // runtime's shutdown.
  std::uint64_t tasks_left = 0;
  bool joint_left = false;
  StageOutcome room = StageOutcome::unasked;
  StageOutcome tasks = StageOutcome::unasked;
  SecureWriteOutcome secure_write = SecureWriteOutcome::ended;
  // What the runtime's own shutdown reported left behind: threads still
  // running when its budget ran out, tasks it could not end.
  std::uint64_t runtime_threads_left = 0;
  std::uint64_t runtime_tasks_left = 0;
};

// The report's lines: "core ends ...", "secure write=...", "core stopped
// tasks_left=...", "core runtime left threads=... tasks=..." only when the
// runtime left something, then the chat withdrawal line.
void log_shutdown_report(CoreLogPort& log, const CoreShutdownReport& report);

// Waits for each present thread ending until the core deadline of `clock`
// and logs every thread left, then "kernel stopped threads_left={}
// elapsed_ms={}" with the count of threads that had not ended.
void log_thread_endings(CoreLogPort& log, const ShutdownClock& shutdown_clock, const runtime::Clock& clock,
                        const std::vector<std::shared_ptr<ThreadEnding>>& endings);

}  // namespace tavrin::app_core
