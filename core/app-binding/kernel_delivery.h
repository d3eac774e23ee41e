#pragma once

// `KernelDelivery::post`: packs a result with a new reference to the kernel
// link into a job, wraps it in a filled `UiThreadJobSlot` and hands the slot
// to the drawing-thread port. On the UI thread the job does nothing when the
// kernel is gone or closed; otherwise it applies the result. Jobs run in
// posting order. A slot dropped unrun releases the link and the payload.
//
// `KernelUiThreadPoster` is the UI-thread poster of the picture store: its
// jobs return a list of picture changes, which a non-empty list hands to the
// kernel as one pictures-changed input.
//
// Any thread may post; nothing here takes a lock of its own.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/app-binding/kernel_port.h"
#include "core/app-binding/ui_thread_jobs.h"

namespace tavrin::app_binding {

class KernelDelivery {
 public:
  KernelDelivery(std::shared_ptr<KernelLink> link, std::shared_ptr<DrawingThreadPort> port)
      : link_(std::move(link)), port_(std::move(port)) {}

  // `apply(KernelPort&, Payload&&)` runs on the UI thread while the kernel is
  // open.
  template <class Payload, class Apply>
  void post(Payload payload, Apply apply) const {
    auto job = [link = link_, payload = std::move(payload), apply = std::move(apply)]() mutable {
      auto kernel = link->open_kernel();
      if (!kernel) return;
      apply(*kernel, std::move(payload));
    };
    port_->post(UiThreadJobSlot::filled(UiThreadJob(std::move(job))));
  }

  [[nodiscard]] const std::shared_ptr<KernelLink>& link() const { return link_; }

 private:
  std::shared_ptr<KernelLink> link_;
  std::shared_ptr<DrawingThreadPort> port_;
};

// A job of the picture store's poster: runs on the UI thread and returns the
// picture changes it collected.
using PictureJob = std::function<std::vector<PictureReference>()>;

class UiThreadPoster {
 public:
  virtual ~UiThreadPoster() = default;
  virtual void post(PictureJob job) = 0;
};

class KernelUiThreadPoster final : public UiThreadPoster {
 public:
  explicit KernelUiThreadPoster(KernelDelivery delivery) : delivery_(std::move(delivery)) {}
  void post(PictureJob job) override {
    delivery_.post(std::move(job), [](KernelPort& kernel, PictureJob run) {
      auto changes = run();
      if (!changes.empty()) kernel.pictures_changed(std::move(changes));
    });
  }

 private:
  KernelDelivery delivery_;
};

}  // namespace tavrin::app_binding
