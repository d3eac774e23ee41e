#pragma once

// The client runtime's screen-data target: the runtime knows nothing of the
// interpreter, yet it must tell the running program that screen data changed
// and, for changes made here, wait until the program has taken them. Each
// request travels to the UI thread as a posted job; there the kernel link
// gives the running program, if any.
//
// Log line of a change made here: "screen_data change kinds={kinds joined
// by ','} end={committed|not_taken|limit_passed}"; the wait lasts at most
// 5 s of the core's clock from its first run.
//
// Any thread: every operation (the waits run on the core's runtime).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/kernel_port.h"
#include "core/app-binding/screen_data_fetch.h"
#include "core/app-binding/ui_thread_jobs.h"
#include "core/client-protocol/account_distribution.h"

namespace tavrin::runtime {
class Clock;
}  // namespace tavrin::runtime

namespace tavrin::app_core {

inline constexpr std::chrono::seconds kScreenDataChangeLimit{5};

class ScreenDataBridge final : public client_protocol::client_runtime::ScreenDataTarget {
 public:
  ScreenDataBridge(std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread,
                   std::shared_ptr<app_binding::KernelLink> link,
                   std::shared_ptr<app_binding::ScreenDataWaits<bool>> changes, std::shared_ptr<runtime::Clock> clock,
                   std::shared_ptr<CoreLogPort> log);

  // Waits until the running program took the change of `keys` (or did not,
  // or the limit passed); never fails.
  [[nodiscard]] runtime::Async<void> keys_changed_here(std::vector<std::string> keys) override;
  // Hands the change to the running program without waiting.
  void keys_changed_by_push(std::vector<std::string> keys, client_protocol::client_runtime::StreamTicket ticket) override;
  // Asks the running program to refresh all its screen data.
  void all_changed() override;

 private:
  std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread_;
  std::shared_ptr<app_binding::KernelLink> link_;
  std::shared_ptr<app_binding::ScreenDataWaits<bool>> changes_;
  std::shared_ptr<runtime::Clock> clock_;
  std::shared_ptr<CoreLogPort> log_;
};

}  // namespace tavrin::app_core
