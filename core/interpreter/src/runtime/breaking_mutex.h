#pragma once

// A mutual-exclusion lock that breaks when its holder fails: a guard that is
// released while its thread unwinds marks the lock broken, and every later
// attempt to take a broken lock ends the process. The kernel's state lock,
// its output queue's lock and the timer service's lock are of this kind, so a
// program left half-changed by a failure is never used again.
//
// Any thread.

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>

#include "core/base/panic.h"

namespace tavrin::interpreter::runtime {

class BreakingMutex {
 public:
  class Guard {
   public:
    explicit Guard(BreakingMutex& mutex) : mutex_(&mutex), lock_(mutex.mutex_), unwinding_(std::uncaught_exceptions()) {
      if (mutex_->broken_.load(std::memory_order_acquire)) base::panic(mutex_->broken_text_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > unwinding_) {
        mutex_->broken_.store(true, std::memory_order_release);
      }
    }
    // Releases early; the guard then does nothing more.
    void unlock() { lock_.unlock(); }
    void lock() {
      lock_.lock();
      if (mutex_->broken_.load(std::memory_order_acquire)) base::panic(mutex_->broken_text_);
    }
    [[nodiscard]] std::unique_lock<std::mutex>& native() { return lock_; }

   private:
    BreakingMutex* mutex_;
    std::unique_lock<std::mutex> lock_;
    int unwinding_;
  };

  // `broken_text` is the fatal sentence of a later attempt; a static text.
  explicit BreakingMutex(std::string_view broken_text = "a lock was taken after its holder failed")
      : broken_text_(broken_text) {}

  [[nodiscard]] bool broken() const { return broken_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  std::string_view broken_text_;
};

}  // namespace tavrin::interpreter::runtime
