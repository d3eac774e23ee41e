#pragma once

// The alerts service: confirmations the core asks the person for on one of
// the desktop's windows. `show` pushes a confirmation (kind 15) carrying a
// fresh request number; the desktop's answer (kind 78) comes back through
// `answered`, which calls the asker once with whether the person confirmed.
// A window that closes, or the service's end, answers its waiting alerts
// with false; an alert for a window that is not open is answered false at
// once ("window_alerts confirm no_window").
//
// Any thread; one mutex, never held while an asker's callback runs.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/app-binding/drawing_wire/app_messages.h"
#include "core/app-binding/drawing_wire/batch.h"
#include "native/host/open_windows.h"

namespace tavrin::native_host {

class Alerts {
 public:
  // Hands one core-to-desktop message to the drawing thread's surfaces.
  using Push = std::function<void(drawing_wire::ToDrawing)>;
  using Answered = std::function<void(bool confirmed)>;

  Alerts(std::shared_ptr<const OpenWindows> windows, Push push);

  // Answers the request number pushed, or none when the alert was answered
  // false at once.
  std::optional<std::uint64_t> show(std::uint64_t window, drawing_wire::ConfirmationRecord confirmation,
                                    Answered answered);
  // The desktop's answer. A request that is not waiting (answered already,
  // forgotten, or never raised) is logged and dropped.
  void answered(std::uint64_t request, bool confirmed);
  // The window closed: its waiting alerts are answered false.
  void forget_window(std::uint64_t window);
  // The stop: every waiting alert is answered false, and later ones at once.
  void end();
  [[nodiscard]] std::size_t waiting() const;

 private:
  struct Waiting {
    std::uint64_t window = 0;
    Answered answered;
  };
  std::shared_ptr<const OpenWindows> windows_;
  Push push_;
  mutable std::mutex mutex_;
  std::uint64_t next_request_ = 1;           // guarded by mutex_
  std::map<std::uint64_t, Waiting> waiting_;  // guarded by mutex_
  bool ended_ = false;                        // guarded by mutex_
};

}  // namespace tavrin::native_host
