#pragma once

// One first-in-first-out queue of items that are carried out after the lock
// that produced them was released. Items pushed while a drain runs (a carried
// out item gave a new input, whose items join the queue) are reached by that
// same drain, after everything queued before them; a nested drain returns at
// once. The queue's lock is held only to append or to take one item, never
// while an item is carried out.
//
// Any thread may push; drains run on the owner's thread.

#include <deque>
#include <utility>
#include <vector>

#include "core/interpreter/src/runtime/breaking_mutex.h"

namespace tavrin::interpreter::runtime {

template <class Item>
class OutputQueue {
 public:
  OutputQueue() = default;
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  void push_all(std::vector<Item> items) {
    BreakingMutex::Guard guard(mutex_);
    for (auto& item : items) items_.push_back(std::move(item));
  }

  void push(Item item) {
    BreakingMutex::Guard guard(mutex_);
    items_.push_back(std::move(item));
  }

  // Carries every item out with `handler(Item&&)`, unless a drain already
  // runs further up the stack.
  template <class Handler>
  void drain(Handler&& handler) {
    BreakingMutex::Guard guard(mutex_);
    if (draining_) return;
    draining_ = true;
    while (!items_.empty()) {
      Item item = std::move(items_.front());
      items_.pop_front();
      guard.unlock();
      handler(std::move(item));
      guard.lock();
    }
    draining_ = false;
  }

  [[nodiscard]] std::size_t size() {
    BreakingMutex::Guard guard(mutex_);
    return items_.size();
  }

 private:
  BreakingMutex mutex_{"the output queue's lock was taken after its holder failed"};
  std::deque<Item> items_;
  bool draining_ = false;
};

}  // namespace tavrin::interpreter::runtime
