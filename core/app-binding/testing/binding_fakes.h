#pragma once

// Test doubles of the binding's neighbours: a UI-thread queue that behaves as
// the drawing queue does (the first post after a take wakes; a take runs the
// jobs queued before it, in order; jobs posted meanwhile wait for the next
// take), a kernel that records what it was handed, and a recording log sink.
// Only tests include this.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/app-binding/kernel_port.h"
#include "core/app-binding/log_sink.h"
#include "core/app-binding/ui_thread_jobs.h"

namespace tavrin::app_binding::testing {

class FakeUiThread final : public DrawingThreadPort {
 public:
  void post(std::shared_ptr<UiThreadJobSlot> slot) override {
    std::lock_guard lock(mutex_);
    if (!woken_) {
      woken_ = true;
      ++wakes_;
    }
    queue_.push_back(std::move(slot));
  }

  // Runs the jobs queued so far on the calling thread; returns how many.
  std::size_t take() {
    std::vector<std::shared_ptr<UiThreadJobSlot>> taken;
    {
      std::lock_guard lock(mutex_);
      woken_ = false;
      taken.swap(queue_);
    }
    for (auto& slot : taken) {
      slot->run();
      slot.reset();
    }
    return taken.size();
  }

  // Drops every queued slot unrun, as a stopping core does.
  void drop_all() {
    std::vector<std::shared_ptr<UiThreadJobSlot>> taken;
    std::lock_guard lock(mutex_);
    taken.swap(queue_);
  }

  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  std::size_t wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<UiThreadJobSlot>> queue_;
  bool woken_ = false;
  std::size_t wakes_ = 0;
};

class FakeKernel final : public KernelPort {
 public:
  bool is_closed() const override { return closed; }
  void screen_data_answer(std::uint64_t key, std::unique_ptr<ScreenDataAnswer> answer) override {
    answers.emplace_back(key, std::move(*answer));
  }
  void pictures_changed(std::vector<PictureReference> changes) override {
    picture_inputs.push_back(std::move(changes));
  }
  bool screen_sources_changed(std::vector<std::string> kinds) override {
    changed_kinds.push_back(std::move(kinds));
    return takes_changes;
  }
  bool refresh_screen_data() override {
    ++refreshes;
    return true;
  }

  bool closed = false;
  std::vector<std::pair<std::uint64_t, ScreenDataAnswer>> answers;
  std::vector<std::vector<PictureReference>> picture_inputs;
  std::vector<std::vector<std::string>> changed_kinds;
  bool takes_changes = false;
  int refreshes = 0;
};

class RecordingLog final : public LogSink {
 public:
  void write_line(std::string line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tavrin::app_binding::testing
