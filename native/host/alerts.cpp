#include "native/host/alerts.h"

#include <utility>
#include <vector>

#include "core/base/diagnostic_log.h"

namespace tavrin::native_host {

Alerts::Alerts(std::shared_ptr<const OpenWindows> windows, Push push)
    : windows_(std::move(windows)), push_(std::move(push)) {}

std::optional<std::uint64_t> Alerts::show(std::uint64_t window, drawing_wire::ConfirmationRecord confirmation,
                                          Answered answered) {
  std::uint64_t request = 0;
  {
    std::lock_guard lock(mutex_);
    if (!ended_ && windows_->is_open(window)) {
      request = next_request_++;
      waiting_.emplace(request, Waiting{window, std::move(answered)});
    }
  }
  if (request == 0) {
    diagnostic_log::log("native", "window_alerts confirm no_window");
    if (answered) answered(false);
    return std::nullopt;
  }
  push_(drawing_wire::ToDrawing(drawing_wire::Confirmation{request, window, std::move(confirmation)}));
  return request;
}

void Alerts::answered(std::uint64_t request, bool confirmed) {
  Answered taken;
  {
    std::lock_guard lock(mutex_);
    auto found = waiting_.find(request);
    if (found == waiting_.end()) {
      diagnostic_log::log("native", "window_alerts answer not_waiting request=" + std::to_string(request));
      return;
    }
    taken = std::move(found->second.answered);
    waiting_.erase(found);
  }
  diagnostic_log::log("native", "window_alerts answered request=" + std::to_string(request) +
                                    " confirmed=" + (confirmed ? "true" : "false"));
  if (taken) taken(confirmed);
}

void Alerts::forget_window(std::uint64_t window) {
  std::vector<Answered> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.window == window) {
        dropped.push_back(std::move(it->second.answered));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& answered : dropped) {
    if (answered) answered(false);
  }
}

void Alerts::end() {
  std::map<std::uint64_t, Waiting> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(waiting_);
  }
  for (auto& [request, waiting] : dropped) {
    if (waiting.answered) waiting.answered(false);
  }
}

std::size_t Alerts::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

}  // namespace tavrin::native_host
