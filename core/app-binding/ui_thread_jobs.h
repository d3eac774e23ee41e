#pragma once

// The road of finished work to the UI thread. A job is a boxed one-time
// operation; it travels in a `UiThreadJobSlot`, a shared slot that holds
// exactly one job and gives it up exactly once. Posters make the slot filled
// and hand it to the drawing-thread port, which queues it for the next take;
// the take worker runs the slot on the UI thread, in posting order. A slot
// dropped unrun (the core stopped first) releases its job's values without
// running it.
//
// Any thread: UiThreadJobSlot::filled, DrawingThreadPort::post. The UI thread:
// UiThreadJobSlot::run.

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace tavrin::app_binding {

// A move-only `void()` operation, run at most once.
class UiThreadJob {
 public:
  UiThreadJob() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UiThreadJob>>>
  UiThreadJob(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}  // NOLINT(runtime/explicit)

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->call(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    void call() override { fn(); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

class UiThreadJobSlot {
 public:
  // A slot already holding `job`.
  [[nodiscard]] static std::shared_ptr<UiThreadJobSlot> filled(UiThreadJob job);

  // Takes the job out under the lock, then runs it with the lock released (so
  // the job may post further jobs or drop its own slot) and frees it. A second
  // run does nothing.
  void run();

  [[nodiscard]] bool is_empty() const;

  explicit UiThreadJobSlot(UiThreadJob job) : job_(std::move(job)) {}

 private:
  mutable std::mutex mutex_;
  UiThreadJob job_;  // guarded by mutex_
};

// The first operation of the app core's drawing-thread port: queues the slot
// for the next take on the UI thread and wakes the desktop when needed.
// TODO: the native boundary's drawing queue implements this port (an entry of
// kind 0 holding the slot) once the app core wires its OS ports.
class DrawingThreadPort {
 public:
  virtual ~DrawingThreadPort() = default;
  virtual void post(std::shared_ptr<UiThreadJobSlot> slot) = 0;
};

}  // namespace tavrin::app_binding
