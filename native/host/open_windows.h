#pragma once

// The registry of the desktop's open windows: which windows are open, the
// OS window each stands on, and the reasons the desktop reported as standing
// over its content. The boundary records a window when the app core took it
// and forgets it when it closes.
//
// Any thread; one mutex.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/app-binding/drawing_wire/app_kinds.h"

namespace tavrin::native_host {

class OpenWindows {
 public:
  void opened(std::uint64_t window, std::uint64_t os_window);
  void closed(std::uint64_t window);
  // Records the blockers of an open window; a window that is not open is
  // ignored (its close may have crossed the report).
  void set_blockers(std::uint64_t window, drawing_wire::WindowBlockerSet blockers);

  [[nodiscard]] bool is_open(std::uint64_t window) const;
  [[nodiscard]] std::vector<std::uint64_t> windows() const;
  [[nodiscard]] std::optional<drawing_wire::WindowBlockerSet> blockers(std::uint64_t window) const;

 private:
  struct Entry {
    std::uint64_t os_window = 0;
    drawing_wire::WindowBlockerSet blockers;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> windows_;  // guarded by mutex_
};

}  // namespace tavrin::native_host
