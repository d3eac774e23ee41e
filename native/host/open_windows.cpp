#include "native/host/open_windows.h"

namespace tavrin::native_host {

void OpenWindows::opened(std::uint64_t window, std::uint64_t os_window) {
  std::lock_guard lock(mutex_);
  windows_[window] = Entry{os_window, {}};
}

void OpenWindows::closed(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

void OpenWindows::set_blockers(std::uint64_t window, drawing_wire::WindowBlockerSet blockers) {
  std::lock_guard lock(mutex_);
  if (auto found = windows_.find(window); found != windows_.end()) found->second.blockers = blockers;
}

bool OpenWindows::is_open(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  return windows_.count(window) != 0;
}

std::vector<std::uint64_t> OpenWindows::windows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> open;
  for (const auto& [window, entry] : windows_) open.push_back(window);
  return open;
}

std::optional<drawing_wire::WindowBlockerSet> OpenWindows::blockers(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return std::nullopt;
  return found->second.blockers;
}

}  // namespace tavrin::native_host
