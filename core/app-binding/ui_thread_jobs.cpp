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

void ThreadEntryGuard::check(std::string_view entry) const {
  if (std::this_thread::get_id() == owner_) return;
  base::panic(std::string("the core takes ") + std::string(entry) + " on the thread that started it");
}

}  // namespace tavrin::app_binding
