#pragma once

// The middle of the core's stop, over the task runtime: the staged stop task,
// the secure program's pending write and joint, the wait for live tasks and
// the runtime's shutdown. Private to the app core (it pulls in the runtime
// kit); tests of the app core use it directly.

#include <functional>
#include <memory>
#include <optional>

#include "core/app-binding/app_core/core_shutdown.h"
#include "core/app-binding/tasks.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_core {

// The jobs of the first two stages: the client runtime's stop (answers the
// unsettled chat withdrawals) and the call controller's run loop. An empty
// job ends its stage at once. The third stage stops `ShutdownParts::tasks`.
struct StageJobs {
  std::function<runtime::Async<std::uint64_t>()> protocol;
  std::function<runtime::Async<void>()> room;
};

// What the stop takes apart besides the stages.
struct ShutdownParts {
  runtime::Runtime* runtime = nullptr;
  // The binding's task set: stopped by the third stage, and its live tasks
  // are what the stop waits for and reports.
  std::optional<app_binding::Tasks> tasks;
  // The secure program runner's pending store write: none when the runner is
  // busy (its locks are held elsewhere), else the write to wait for. Empty
  // when no runner exists: no write is pending.
  std::function<std::optional<runtime::Async<void>>()> secure_write;
  // The secure program joint, dropped on a blocking thread of the runtime.
  std::shared_ptr<void> joint;
  // Dropped inside the runtime's context before the joint.
  std::function<void()> drop_rest;
};

// Blocks the calling plain thread until `task` ended or `deadline` of
// `clock` came; true when the task ran to its end. Looks at the clock again
// at least every 10 ms of real time. Never cancels the task.
bool join_until(const runtime::TaskHandle& task, const runtime::Clock& clock, SteadyTime deadline);

// The stop proper, on the core's thread, on the clock of `parts.runtime`.
CoreShutdownReport run_core_shutdown(const ShutdownClock& clock, StageJobs jobs, ShutdownParts parts);

}  // namespace tavrin::app_core
