#include "native/boundary/drawing_queue.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/base/diagnostic_log.h"

namespace tavrin::boundary {

std::optional<int> post_wake(const WakeRecord& wake) {
  const std::uint64_t one = 1;
  while (true) {
    const ssize_t written = ::write(wake.fd, &one, sizeof one);
    if (written == static_cast<ssize_t>(sizeof one)) return std::nullopt;
    if (written < 0 && errno == EINTR) continue;
    return written < 0 ? errno : EIO;
  }
}

void Surfaces::push(drawing_wire::ToDrawing message) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(message));
}

drawing_wire::Batch Surfaces::collect(std::optional<drawing_wire::ToCoreAnswer> answer) {
  drawing_wire::Batch batch;
  batch.answer = std::move(answer);
  std::lock_guard lock(mutex_);
  batch.messages.swap(pending_);
  return batch;
}

void Surfaces::drop_all() {
  std::vector<drawing_wire::ToDrawing> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(pending_);
}

void DrawingQueue::push(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  if (wake_.posted.exchange(true)) return;  // a wake is already on its way
  if (const auto error = post_wake(wake_)) {
    wake_.posted.store(false);
    diagnostic_log::log("native", "wake post_failed code=" + std::to_string(*error));
  }
}

std::vector<DrawingQueue::Job> DrawingQueue::drain() {
  ui_thread_.check("DrawingQueue::drain");
  wake_.posted.store(false);
  std::vector<Job> jobs;
  std::lock_guard lock(mutex_);
  jobs.swap(jobs_);
  return jobs;
}

void DrawingQueue::run(std::vector<Job> jobs, Surfaces& surfaces) {
  for (Job& job : jobs) {
    if (job.callback) {
      if (auto message = job.callback()) surfaces.push(*std::move(message));
    } else if (job.one_shot) {
      auto one_shot = std::move(job.one_shot);
      one_shot();
    } else if (job.shared) {
      job.shared->run();
    }
  }
}

}  // namespace tavrin::boundary
