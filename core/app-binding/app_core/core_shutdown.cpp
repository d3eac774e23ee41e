#include "core/app-binding/app_core/core_shutdown.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "core/app-binding/app_core/internal/core_stop.h"
#include "core/app-binding/binding_shutdown.h"
#include "core/runtime/channel.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;
constexpr std::chrono::nanoseconds kBudget = 5s;
// How long the live tasks may take at most once everything else stopped.
constexpr std::chrono::nanoseconds kLiveTaskWait = 250ms;

std::chrono::milliseconds left_until(const runtime::Clock& clock, SteadyTime deadline) {
  const auto now = clock.now();
  if (deadline <= now) return 0ms;
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
}

StageOutcome outcome_of(std::uint8_t state) {
  switch (state) {
    case 1:
      return StageOutcome::left;
    case 2:
      return StageOutcome::ended;
    default:
      return StageOutcome::unasked;
  }
}

std::string_view stage_name(StageOutcome outcome) {
  switch (outcome) {
    case StageOutcome::unasked:
      return "unasked";
    case StageOutcome::left:
      return "left";
    case StageOutcome::ended:
      return "ended";
  }
  return "unasked";
}

std::string_view secure_name(SecureWriteOutcome outcome) {
  switch (outcome) {
    case SecureWriteOutcome::ended:
      return "ended";
    case SecureWriteOutcome::left:
      return "left";
    case SecureWriteOutcome::unanswered:
      return "unanswered";
  }
  return "ended";
}

runtime::Async<std::uint64_t> nothing_unsettled() { co_return 0; }

// Drops the joint's last reference on a blocking thread, since dropping it
// may wait for the secure program runner.
runtime::Async<void> drop_on_blocking_thread(std::shared_ptr<void> joint) {
  (void)co_await runtime::run_blocking([joint = std::move(joint)]() mutable { joint.reset(); });
}

SecureWriteOutcome wait_for_secure_write(const ShutdownClock& clock, ShutdownParts& parts) {
  // TODO: the secure program runner's pending write joins here once the
  // runner is built; without one no write is pending.
  if (!parts.secure_write) return SecureWriteOutcome::ended;
  auto write = parts.secure_write();
  if (!write) return SecureWriteOutcome::unanswered;
  runtime::Runtime& rt = *parts.runtime;
  const auto task = rt.handle().spawn(std::move(*write));
  return join_until(task, *rt.handle().clock(), clock.secure_write_deadline()) ? SecureWriteOutcome::ended
                                                                               : SecureWriteOutcome::left;
}

}  // namespace

ShutdownClock ShutdownClock::at(SteadyTime start, std::chrono::nanoseconds kept) {
  const auto window = kept >= kBudget ? std::chrono::nanoseconds(0) : kBudget - std::max(kept, 0ns);
  return ShutdownClock{start, start + window, start + kBudget};
}

SteadyTime ShutdownClock::before_core_deadline(std::chrono::nanoseconds offset) const {
  const auto window = core_deadline - start;
  if (window <= offset) return start;
  return start + (window - offset);
}

SteadyTime ShutdownClock::protocol_deadline() const { return before_core_deadline(1500ms); }
SteadyTime ShutdownClock::room_deadline() const { return before_core_deadline(1000ms); }
SteadyTime ShutdownClock::tasks_deadline() const { return before_core_deadline(750ms); }
SteadyTime ShutdownClock::secure_write_deadline() const { return before_core_deadline(500ms); }
SteadyTime ShutdownClock::joint_deadline() const { return before_core_deadline(250ms); }

std::uint64_t ShutdownClock::ms_since_start(SteadyTime at) const {
  if (at <= start) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
}

bool join_until(const runtime::TaskHandle& task, const runtime::Clock& clock, SteadyTime deadline) {
  for (;;) {
    if (const auto end = task.end()) return *end == runtime::TaskEnd::completed;
    const auto now = clock.now();
    if (now >= deadline) return false;
    const auto slice = std::min<std::chrono::nanoseconds>(deadline - now, 10ms);
    (void)task.join_blocking(std::chrono::ceil<std::chrono::milliseconds>(slice));
  }
}

CoreShutdownReport run_core_shutdown(const ShutdownClock& clock, StageJobs jobs, ShutdownParts parts) {
  CoreShutdownReport report;
  runtime::Runtime& rt = *parts.runtime;
  const auto time = rt.handle().clock();
  app_binding::Tasks tasks = parts.tasks ? *parts.tasks : app_binding::Tasks(rt.handle());

  // The staged stop task, waited for until the tasks deadline.
  auto [sender, receiver] = runtime::unbounded_channel<app_binding::StopProgress>();
  {
    app_binding::StopStages stages{std::move(sender),
                                   clock.protocol_deadline(),
                                   clock.room_deadline(),
                                   clock.tasks_deadline(),
                                   jobs.protocol ? jobs.protocol() : nothing_unsettled(),
                                   std::move(jobs.room),
                                   tasks};
    const auto stage = rt.handle().spawn(app_binding::run_stages(std::move(stages)));
    (void)join_until(stage, *time, clock.tasks_deadline());
  }
  report.ended_ms = clock.ms_since_start(time->now());
  // The marks that arrived; a later mark of the same stage wins.
  const auto states = app_binding::fold_stop_progress(receiver);
  report.protocol = outcome_of(states.protocol);
  report.unsettled = states.protocol_word.value_or(0);
  report.room = outcome_of(states.call);
  report.tasks = outcome_of(states.tasks);

  report.secure_write = wait_for_secure_write(clock, parts);

  // The rest of the running core, then the joint on a blocking thread.
  {
    auto guard = rt.enter();
    if (parts.drop_rest) parts.drop_rest();
  }
  const auto joint = rt.handle().spawn(drop_on_blocking_thread(std::move(parts.joint)));
  report.joint_left = !join_until(joint, *time, clock.joint_deadline());
  report.secure_ms = clock.ms_since_start(time->now());

  // Live tasks, for at most 250 ms and never past the core deadline.
  const auto limit = std::min(clock.core_deadline, time->now() + kLiveTaskWait);
  while (tasks.live() > 0 && time->now() < limit) std::this_thread::sleep_for(1ms);
  report.tasks_left = tasks.live();

  // The runtime, with the time left until the core deadline.
  const auto left = rt.shutdown_background(left_until(*time, clock.core_deadline));
  report.runtime_threads_left = left.threads_left;
  report.runtime_tasks_left = left.tasks_left;
  report.stopped_ms = clock.ms_since_start(time->now());
  return report;
}

void log_shutdown_report(CoreLogPort& log, const CoreShutdownReport& report) {
  log.write_line("core ends protocol=" + std::string(stage_name(report.protocol)) +
                 " room=" + std::string(stage_name(report.room)) + " tasks=" + std::string(stage_name(report.tasks)) +
                 " elapsed_ms=" + std::to_string(report.ended_ms));
  log.write_line("secure write=" + std::string(secure_name(report.secure_write)) +
                 " joint=" + (report.joint_left ? "left" : "dropped") + " elapsed_ms=" + std::to_string(report.secure_ms));
  log.write_line("core stopped tasks_left=" + std::to_string(report.tasks_left) +
                 " elapsed_ms=" + std::to_string(report.stopped_ms));
  if (report.runtime_threads_left != 0 || report.runtime_tasks_left != 0) {
    log.write_line("core runtime left threads=" + std::to_string(report.runtime_threads_left) +
                   " tasks=" + std::to_string(report.runtime_tasks_left));
  }
  if (report.protocol == StageOutcome::ended) {
    if (report.unsettled != 0) log.write_line("chat withdrawal unsettled count=" + std::to_string(report.unsettled));
  } else {
    log.write_line("chat withdrawal unanswered");
  }
}

void log_thread_endings(CoreLogPort& log, const ShutdownClock& shutdown_clock, const runtime::Clock& clock,
                        const std::vector<std::shared_ptr<ThreadEnding>>& endings) {
  std::size_t left = 0;
  for (const auto& ending : endings) {
    if (!ending) continue;
    if (auto name = ending->wait_until(clock, shutdown_clock.core_deadline)) {
      ++left;
      log.write_line("core thread left name=" + *name +
                     " elapsed_ms=" + std::to_string(shutdown_clock.ms_since_start(clock.now())));
    }
  }
  log.write_line("kernel stopped threads_left=" + std::to_string(left) +
                 " elapsed_ms=" + std::to_string(shutdown_clock.ms_since_start(clock.now())));
}

}  // namespace tavrin::app_core
