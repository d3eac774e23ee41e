#pragma once

// A cell written at most once for its whole life and read without a lock once
// written. A second write drops the value it was given and ends the process
// with the cell's sentence.
//
// Any thread may write; concurrent writes are safe (exactly one wins).

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/base/panic.h"

namespace tavrin::interpreter::runtime {

template <class T>
class WriteOnce {
 public:
  explicit WriteOnce(std::string_view second_write_text) : text_(second_write_text) {}
  WriteOnce(const WriteOnce&) = delete;
  WriteOnce& operator=(const WriteOnce&) = delete;

  void write(std::shared_ptr<T> value) {
    bool written = false;
    std::call_once(once_, [&] {
      value_ = std::move(value);
      ready_.store(true, std::memory_order_release);
      written = true;
    });
    if (!written) {
      value.reset();
      base::panic(text_);
    }
  }

  // The value once written, else null.
  [[nodiscard]] T* get() const { return ready_.load(std::memory_order_acquire) ? value_.get() : nullptr; }

 private:
  std::string_view text_;
  std::once_flag once_;
  std::atomic<bool> ready_{false};
  std::shared_ptr<T> value_;
};

}  // namespace tavrin::interpreter::runtime
