#pragma once

// The binding's view of the interpreter kernel, and the kernel link through
// which UI-thread jobs reach it: a weak reference to the kernel and its closed
// mark. A job that finds the kernel gone or closed does nothing.
//
// Owner: the UI thread (the kernel's thread) for every kernel operation. Any
// thread may copy the link or close it.
//
// TODO: the interpreter kernel implements this port (screen-data answers as
// its input 0, picture changes as its input 19) once it is built.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app-binding/picture_reference.h"
#include "core/app-binding/screen_data_answer.h"

namespace tavrin::app_binding {

class KernelPort {
 public:
  virtual ~KernelPort() = default;
  // True when no program runs in the kernel.
  [[nodiscard]] virtual bool is_closed() const = 0;
  // Passes the answer of one load to the running program.
  virtual void screen_data_answer(std::uint64_t key, std::unique_ptr<ScreenDataAnswer> answer) = 0;
  // Passes the changed picture references (ordered) to the running program.
  virtual void pictures_changed(std::vector<PictureReference> changes) = 0;
  // Tells the running program that screen data of these kinds changed;
  // whether it took the change.
  virtual bool screen_sources_changed(std::vector<std::string> kinds) = 0;
  // Tells the running program that all its screen data may have changed;
  // whether it took the refresh.
  virtual bool refresh_screen_data() = 0;
};

class KernelLink {
 public:
  explicit KernelLink(std::weak_ptr<KernelPort> kernel) : kernel_(std::move(kernel)) {}

  // The kernel when it still exists, the link is open and a program runs;
  // null otherwise. The UI thread only.
  [[nodiscard]] std::shared_ptr<KernelPort> open_kernel() const {
    if (closed_.load(std::memory_order_acquire)) return nullptr;
    auto kernel = kernel_.lock();
    if (!kernel || kernel->is_closed()) return nullptr;
    return kernel;
  }
  void close() { closed_.store(true, std::memory_order_release); }
  [[nodiscard]] bool is_closed() const { return closed_.load(std::memory_order_acquire); }

 private:
  std::weak_ptr<KernelPort> kernel_;
  std::atomic<bool> closed_{false};
};

}  // namespace tavrin::app_binding
