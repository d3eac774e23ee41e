#pragma once

// The registry of the desktop's open windows: which windows are open, the
// OS window each stands on, and the reasons the desktop reported as standing
// over its content. The boundary records a window when the app core took it
// and forgets it when it closes.
//
// Any thread; one mutex.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/app_kinds.h"

namespace tavrin::native_host {

class OpenWindows {
 public:
  void opened(std::uint64_t window, std::uint64_t os_window);
  // Why a reported OS window cannot be one of the app's: "the OS knows no
  // window by it" or "its window belongs to another process"; none when it
  // can (also when no display can be asked).
  [[nodiscard]] static std::optional<std::string> foreign_handle(std::uint64_t os_window);
  void closed(std::uint64_t window);
  // Records the blockers of an open window; a window that is not open is
  // ignored (its close may have crossed the report).
  void set_blockers(std::uint64_t window, drawing_wire::WindowBlockerSet blockers);

  [[nodiscard]] bool is_open(std::uint64_t window) const;
  // The OS window an open window stands on, or none.
  [[nodiscard]] std::optional<std::uint64_t> handle_of(std::uint64_t window) const;
  [[nodiscard]] std::vector<std::uint64_t> windows() const;
  // The app's frontmost open window: the first of the display's shown
  // windows (front to back, as `shown_windows` lists the OS windows) that is
  // one of ours; none when none is. `shown_windows` is asked outside the
  // registry's lock.
  [[nodiscard]] std::optional<std::uint64_t> frontmost(
      const std::function<std::vector<std::uint64_t>()>& shown_windows) const;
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
