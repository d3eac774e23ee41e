#include "core/app-binding/app_core/core_shutdown.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "core/runtime/race.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;
constexpr std::chrono::nanoseconds kBudget = 5s;

// The marks the stage task sends to the core thread.
struct StageMarks {
  std::mutex mutex;
  std::vector<std::pair<std::uint8_t, std::uint64_t>> marks;
  void send(std::uint8_t mark, std::uint64_t payload = 0) {
    std::lock_guard lock(mutex);
    marks.emplace_back(mark, payload);
  }
};

// A stop that holds once a steady-clock deadline has come.
class DeadlineStop final : public runtime::StopCondition {
 public:
  explicit DeadlineStop(SteadyTime deadline) : deadline_(deadline) {}
  bool is_stopped() override { return std::chrono::steady_clock::now() >= deadline_; }
  runtime::Async<void> wait_stopped() override {
    co_await runtime::system_clock()->sleep_until(
        std::chrono::time_point_cast<runtime::Clock::duration>(deadline_));
  }

 private:
  SteadyTime deadline_;
};

runtime::Async<void> stage_task(std::shared_ptr<StageMarks> marks, ShutdownClock clock, StageJobs jobs) {
  marks->send(0);
  auto unsettled = co_await runtime::race_stop(std::make_shared<DeadlineStop>(clock.protocol_deadline()),
                                               jobs.protocol());
  if (unsettled) marks->send(1, *unsettled);
  marks->send(2);
  if (co_await runtime::race_stop(std::make_shared<DeadlineStop>(clock.room_deadline()), jobs.room())) {
    marks->send(3);
  }
  marks->send(4);
  if (co_await runtime::race_stop(std::make_shared<DeadlineStop>(clock.tasks_deadline()), jobs.tasks())) {
    marks->send(5);
  }
}

std::chrono::milliseconds left_until(SteadyTime deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline <= now) return 0ms;
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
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

CoreShutdownReport run_core_shutdown(const ShutdownClock& clock, StageJobs jobs, ShutdownParts parts) {
  CoreShutdownReport report;
  auto marks = std::make_shared<StageMarks>();
  runtime::Runtime& rt = *parts.runtime;
  // 9-10. The stage task, waited for until the tasks deadline.
  auto stage = rt.handle().spawn(stage_task(marks, clock, std::move(jobs)));
  (void)stage.join_blocking(left_until(clock.tasks_deadline()));
  report.ended_ms = clock.ms_since_start(std::chrono::steady_clock::now());
  // 11. The marks that arrived; a later mark of the same stage wins.
  {
    std::lock_guard lock(marks->mutex);
    for (const auto& [mark, payload] : marks->marks) {
      switch (mark) {
        case 0:
          report.protocol = StageOutcome::left;
          break;
        case 1:
          report.protocol = StageOutcome::ended;
          report.unsettled = payload;
          break;
        case 2:
          report.room = StageOutcome::left;
          break;
        case 3:
          report.room = StageOutcome::ended;
          break;
        case 4:
          report.tasks = StageOutcome::left;
          break;
        case 5:
          report.tasks = StageOutcome::ended;
          break;
        default:
          break;
      }
    }
  }
  // 12. The secure program's pending store write.
  // TODO: the secure program runner's pending write, once the secure program
  // joint is built; no runner runs here, so no write is pending.
  report.secure_write = SecureWriteOutcome::ended;
  // 13. The rest of the running core, then the joint on a blocking thread.
  {
    auto guard = rt.enter();
    if (parts.drop_rest) parts.drop_rest();
  }
  // TODO: drop the secure program joint on a blocking thread until the joint
  // deadline; no joint exists here, so nothing is left.
  report.joint_left = false;
  report.secure_ms = clock.ms_since_start(std::chrono::steady_clock::now());
  // 14. Live tasks, for at most 250 ms and never past the core deadline.
  const auto limit = std::min(clock.core_deadline, std::chrono::steady_clock::now() + 250ms);
  auto live = [&] { return parts.live_tasks ? parts.live_tasks() : 0; };
  while (live() > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  report.tasks_left = live();
  // 15. The runtime, with the time left until the core deadline.
  (void)rt.shutdown_background(left_until(clock.core_deadline));
  report.stopped_ms = clock.ms_since_start(std::chrono::steady_clock::now());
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
  if (report.protocol == StageOutcome::ended) {
    if (report.unsettled != 0) log.write_line("chat withdrawal unsettled count=" + std::to_string(report.unsettled));
  } else {
    log.write_line("chat withdrawal unanswered");
  }
}

void log_thread_endings(CoreLogPort& log, const ShutdownClock& clock,
                        const std::vector<std::shared_ptr<ThreadEnding>>& endings) {
  std::size_t left = 0;
  for (const auto& ending : endings) {
    if (!ending) continue;
    if (auto name = ending->wait_timeout(clock.core_deadline)) {
      ++left;
      log.write_line("core thread left name=" + *name +
                     " elapsed_ms=" + std::to_string(clock.ms_since_start(std::chrono::steady_clock::now())));
    }
  }
  log.write_line("kernel stopped threads_left=" + std::to_string(left) +
                 " elapsed_ms=" + std::to_string(clock.ms_since_start(std::chrono::steady_clock::now())));
}

}  // namespace tavrin::app_core
