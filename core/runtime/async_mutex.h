#pragma once

// Asynchronous locks for steps that must stay serialized across waits (file
// work before the plain lock over in-memory values). All are first-in
// first-out: a waiter is never overtaken by a later locker. The guards release
// on destruction, also when an abort unwinds the task that held them. Shared
// by reference counting; any thread may release.
//
//   AsyncMutex    one holder at a time
//   AsyncRwLock   many readers or one writer
//   Semaphore     a count of permits

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/runtime/async.h"

namespace tavrin::runtime {

namespace detail {
struct LockState;
}  // namespace detail

// Releases what it holds when dropped.
class LockGuard {
 public:
  LockGuard(LockGuard&& other) noexcept
      : state_(std::move(other.state_)), kind_(other.kind_), count_(other.count_) {}
  LockGuard& operator=(LockGuard&& other) noexcept;
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard();

  // Releases now.
  void release();

  enum class Kind : std::uint8_t { exclusive, shared, permits };

 private:
  friend class AsyncMutex;
  friend class AsyncRwLock;
  friend class Semaphore;
  LockGuard(std::shared_ptr<detail::LockState> state, Kind kind, std::size_t count)
      : state_(std::move(state)), kind_(kind), count_(count) {}
  std::shared_ptr<detail::LockState> state_;
  Kind kind_;
  std::size_t count_;
};

class AsyncMutex {
 public:
  AsyncMutex();
  [[nodiscard]] Async<LockGuard> lock() const;
  [[nodiscard]] std::optional<LockGuard> try_lock() const;
  // Lockers queued now (diagnostics and tests).
  [[nodiscard]] std::size_t waiting() const;

 private:
  std::shared_ptr<detail::LockState> state_;
};

class AsyncRwLock {
 public:
  AsyncRwLock();
  [[nodiscard]] Async<LockGuard> read() const;
  [[nodiscard]] Async<LockGuard> write() const;
  [[nodiscard]] std::optional<LockGuard> try_read() const;
  [[nodiscard]] std::optional<LockGuard> try_write() const;
  [[nodiscard]] std::size_t waiting() const;

 private:
  std::shared_ptr<detail::LockState> state_;
};

class Semaphore {
 public:
  explicit Semaphore(std::size_t permits);
  // Waits until `count` permits can be taken (in order of arrival).
  [[nodiscard]] Async<LockGuard> acquire(std::size_t count = 1) const;
  [[nodiscard]] std::optional<LockGuard> try_acquire(std::size_t count = 1) const;
  void add_permits(std::size_t count) const;
  [[nodiscard]] std::size_t available_permits() const;
  [[nodiscard]] std::size_t waiting() const;

 private:
  std::shared_ptr<detail::LockState> state_;
};

}  // namespace tavrin::runtime
