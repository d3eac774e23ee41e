#include "native/host/open_windows.h"

#include "platform/os-services/os_services.h"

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

std::optional<std::string> OpenWindows::foreign_handle(std::uint64_t os_window) {
  switch (platform::x_window_owner(os_window)) {
    case platform::WindowOwner::no_window:
      return "the OS knows no window by it";
    case platform::WindowOwner::another_process:
      return "its window belongs to another process";
    case platform::WindowOwner::this_process:
    case platform::WindowOwner::unknown:
      break;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> OpenWindows::handle_of(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(window);
  if (found == windows_.end()) return std::nullopt;
  return found->second.os_window;
}

std::optional<std::uint64_t> OpenWindows::frontmost(
    const std::function<std::vector<std::uint64_t>()>& shown_windows) const {
  const std::vector<std::uint64_t> shown = shown_windows();
  std::lock_guard lock(mutex_);
  for (const std::uint64_t os_window : shown) {
    for (const auto& [window, entry] : windows_) {
      if (entry.os_window == os_window) return window;
    }
  }
  return std::nullopt;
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
