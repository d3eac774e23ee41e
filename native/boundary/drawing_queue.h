#pragma once

// The drawing queue and the surfaces: how work of other threads reaches the
// UI thread. Jobs are pushed from any thread; the first push after a take
// posts one wake (the 8-byte value 1 written to the desktop's eventfd), and
// `tavrin_take` runs the drained jobs on the UI thread. The surfaces are the
// pending core-to-desktop messages that every batch empties.
//
// Owner: the session. Any thread: push(). The UI thread (the one that made
// the queue): drain(), checked.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/ui_thread_jobs.h"
#include "core/base/owner_thread.h"

namespace tavrin::boundary {

// Where the wake goes: the desktop's eventfd and the launch's wake message
// number (kept for the record; an eventfd carries no message number).
struct WakeRecord {
  int fd = -1;
  std::uint32_t message = 0;
  std::atomic<bool> posted{false};
};

// Posts the wake: writes the 8-byte value 1. Answers the OS error on failure.
[[nodiscard]] std::optional<int> post_wake(const WakeRecord& wake);

class Surfaces {
 public:
  void push(drawing_wire::ToDrawing message);
  // Moves every pending message out, in push order, beside the answer.
  [[nodiscard]] drawing_wire::Batch collect(std::optional<drawing_wire::ToCoreAnswer> answer);
  void drop_all();

 private:
  std::mutex mutex_;
  std::vector<drawing_wire::ToDrawing> pending_;
};

class DrawingQueue {
 public:
  // A callback may give one message, which is then pushed to the surfaces.
  using Callback = std::function<std::optional<drawing_wire::ToDrawing>()>;
  // A one-shot job runs once and is freed.
  using OneShot = std::function<void()>;
  // A shared job is a UI-thread job slot of the binding, run through the
  // slot (which gives its job up once).
  using Shared = std::shared_ptr<app_binding::UiThreadJobSlot>;
  struct Job {
    Callback callback;
    OneShot one_shot;
    Shared shared;
  };

  explicit DrawingQueue(int wake_fd, std::uint32_t wake_message) {
    wake_.fd = wake_fd;
    wake_.message = wake_message;
  }

  void push_callback(Callback callback) { push(Job{std::move(callback), {}, {}}); }
  void push_one_shot(OneShot job) { push(Job{{}, std::move(job), {}}); }
  void push_shared(Shared slot) { push(Job{{}, {}, std::move(slot)}); }

  // Clears the wake-posted flag first, then takes every queued job, so a job
  // pushed after the clear posts a new wake.
  [[nodiscard]] std::vector<Job> drain();

  // Runs drained jobs in order on the calling (UI) thread.
  static void run(std::vector<Job> jobs, Surfaces& surfaces);

 private:
  void push(Job job);

  WakeRecord wake_;
  base::OwnerThread ui_thread_{"DrawingQueue"};
  std::mutex mutex_;
  std::vector<Job> jobs_;
};

// The app core's drawing-thread port over a session's queue: each slot is
// queued as a shared job. Once the queue is gone a slot is released unrun.
class DrawingQueuePort final : public app_binding::DrawingThreadPort {
 public:
  explicit DrawingQueuePort(std::weak_ptr<DrawingQueue> queue) : queue_(std::move(queue)) {}
  void post(std::shared_ptr<app_binding::UiThreadJobSlot> slot) override {
    if (auto queue = queue_.lock()) queue->push_shared(std::move(slot));
  }

 private:
  std::weak_ptr<DrawingQueue> queue_;
};

}  // namespace tavrin::boundary
