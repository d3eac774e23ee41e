#include "core/app-binding/ui_thread_jobs.h"

#include <string>

#include "core/base/panic.h"

namespace tavrin::app_binding {

std::shared_ptr<UiThreadJobSlot> UiThreadJobSlot::filled(UiThreadJob job) {
  return std::make_shared<UiThreadJobSlot>(std::move(job));
}

void UiThreadJobSlot::run() {
  UiThreadJob job;
  {
    std::lock_guard lock(mutex_);
    job = std::move(job_);
    job_ = UiThreadJob();
  }
  if (job) job();
}

bool UiThreadJobSlot::is_empty() const {
  std::lock_guard lock(mutex_);
  return !job_;
}

}  // namespace tavrin::app_binding
