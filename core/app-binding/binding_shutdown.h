#pragma once

// The asynchronous half of the core's stop: one staged task on the binding
// runtime that stops three things one after another, each against an absolute
// deadline, and reports how far it came through a progress channel:
//   stage 1, the client runtime's protocol stop (yields one word);
//   stage 2, the voice-call controller's stop;
//   stage 3, every task of the binding's task set, aborted and awaited.
// A stage still running at its deadline is dropped and the next begins at
// once; a stage that completes on the same step its deadline passes counts as
// finished. A stage that ran out of time sends nothing, so the stopping thread
// tells "begun" from "ended" by the missing odd step; the task's end is told by
// the channel closing. Sends ignore a reader that went away. The core's stop
// (app_core's core_shutdown) spawns it, waits for it on its own clock and
// writes the report.

#include <cstdint>
#include <functional>
#include <optional>

#include "core/app-binding/tasks.h"
#include "core/runtime/channel.h"
#include "core/runtime/clock.h"

namespace tavrin::app_binding {

enum class StopStep : std::uint8_t {
  ProtocolBegun = 0,
  ProtocolEnded = 1,
  CallBegun = 2,
  CallEnded = 3,
  TasksBegun = 4,
  TasksEnded = 5,
};

struct StopProgress {
  StopStep step = StopStep::ProtocolBegun;
  std::uint64_t value = 0;  // only ProtocolEnded carries one
};

struct StopStages {
  runtime::UnboundedSender<StopProgress> progress;
  runtime::Clock::time_point deadline_protocol;
  runtime::Clock::time_point deadline_call;
  runtime::Clock::time_point deadline_tasks;
  // The client runtime's pending stop.
  Async<std::uint64_t> protocol_stop;
  // Gives the call controller's stop operation.
  // TODO: the voice-call controller's `CallController::run` stands here once
  // the call controller is built.
  std::function<Async<void>()> call_stop;
  Tasks tasks;
};

// The staged stop task; spawned once per stop on the binding runtime.
Async<void> run_stages(StopStages stages);

// Stage 3: takes the task set's table whole (later spawns are not part of
// this stop), aborts every taken task and awaits each; how a task ended is
// never passed on.
Async<void> task_stop_stage(Tasks tasks);

// What the stopping thread folds from the progress it read: per stage 0 (no
// message), 1 (begun) or 2 (ended), and the protocol stop's word.
struct StopStageStates {
  std::uint8_t protocol = 0;
  std::uint8_t call = 0;
  std::uint8_t tasks = 0;
  std::optional<std::uint64_t> protocol_word;
};

// Reads every message there is without waiting.
[[nodiscard]] StopStageStates fold_stop_progress(runtime::UnboundedReceiver<StopProgress>& progress);

}  // namespace tavrin::app_binding
