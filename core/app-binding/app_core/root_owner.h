#pragma once

// The root owner: the one shared object that owns the root flow (who is
// signed in, how far a sign-in has come, where a new account stands in
// onboarding) and the root screen last shown on the windows. Every change of
// the flow goes through `update_flow`: the facts are read afresh, the change
// is applied under the root lock, the step is re-derived, one "flow" line is
// logged and the result is published to every window.
//
// Threads: `update_flow`, `read_flow`, `rederive`, `publish`, `publish_root`
// and the root-scope steps run on the core's thread (they call the kernel).
// The queries may run on any thread. The root lock is held only to copy,
// reconcile, apply or decide, never across a call into the kernel, the client
// runtime's watches, a listener or the log port.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/app_core/kernel.h"
#include "core/app-binding/app_core/root_state.h"
#include "core/app-binding/client_runtime_fwd.h"

namespace tavrin::app_core {

using app_binding::AccountRuntime;
using app_binding::ClientRuntime;
using app_binding::LoginState;

// The root scope machine's record: the launch kind (0 no account, 1 an
// account), its admission (0 known, 1 unknown) and the launch account.
// TODO: the root scope machine of the binding kernel (its step rule and
// admission) steps this record; until it is built no step is ever due.
struct RootScopeRecord {
  std::uint8_t kind = 0;
  std::uint8_t admission = 0;
  std::shared_ptr<AccountRuntime> account;
};

// The answer of a root-scope drive: a merged mode, nothing, or the record
// handed back because the slot was occupied.
struct DriveAnswer {
  enum class Kind : std::uint8_t { mode, nothing, handed_back };
  Kind kind = Kind::nothing;
  std::uint8_t mode = 0;
};

class ShellListener {
 public:
  virtual ~ShellListener() = default;
  virtual void shell_started(Kernel& kernel, std::uint64_t window, std::shared_ptr<AccountRuntime> account) = 0;
};

// First-reply status: 0 not_awaited, 1 awaited, 2 turn_failed.
struct FirstReply {
  std::uint8_t status = 0;
  std::uint64_t key = 0;
};

class RootOwner {
 public:
  using Change = std::function<FlowState(FlowState, const std::vector<OnboardingStep>&)>;

  RootOwner(std::shared_ptr<CoreLogPort> log, std::weak_ptr<ClientRuntime> runtime,
            std::optional<std::string> device_region, std::uint8_t launch_mark);

  // Applies one flow change and publishes the result.
  void update_flow(Kernel& kernel, std::string_view event, bool fresh, const Change& change);
  // Brings the flow up to date, then reads one value from a copy of it and
  // the market's step list. No log line.
  template <class F>
  auto read_flow(Kernel& kernel, F&& reader) {
    rederive(kernel);
    auto [state, steps] = flow_copy(kernel);
    return reader(state, steps);
  }
  void rederive(Kernel& kernel);
  void publish(Kernel& kernel, bool fresh);
  void publish_root(Kernel& kernel, std::uint8_t mode);
  void present_root(Kernel& kernel, std::uint64_t window, const RootScreen& screen, bool fresh);

  // The root-scope slot.
  [[nodiscard]] std::optional<RootScopeRecord> take_root_scope_step(Kernel& kernel, std::uint8_t mode);
  // Stored (the pending byte that stood there), or the record handed back.
  [[nodiscard]] std::variant<std::uint8_t, RootScopeRecord> put_root_scope(RootScopeRecord record);
  // The root-scope drive with one publication per pass.
  void drive_and_publish(Kernel& kernel, std::uint8_t mode);
  [[nodiscard]] DriveAnswer drive_root_scope(Kernel& kernel, std::uint8_t mode);
  // Marks the slot released (the shutdown's step); logs "root scope released"
  // when it held a record.
  void release_root_scope();

  // The window model's two steps of a new window: whether this was the first
  // window, and whether the root may be placed now (the root scope runs).
  [[nodiscard]] bool note_window_opened();
  [[nodiscard]] bool root_scope_running(std::uint64_t window);
  void forget_held_shell(std::uint64_t window);
  void hold_shell(std::uint64_t window, std::vector<std::uint8_t> shell);
  [[nodiscard]] bool window_waits_for_root() const;

  // Queries.
  [[nodiscard]] RootScreen snapshot() const;
  [[nodiscard]] RootScreen current_root_screen() const;
  [[nodiscard]] FlowState flow_state() const;
  [[nodiscard]] UpdateRequirement update_requirement() const;
  [[nodiscard]] std::shared_ptr<AccountRuntime> account_scope() const;
  [[nodiscard]] std::shared_ptr<AccountRuntime> current_account() const;
  [[nodiscard]] FirstReply first_reply() const;
  void add_shell_listener(std::shared_ptr<ShellListener> listener);
  void set_chosen_region(std::optional<std::string> region);

  // The definitions observer (any thread). `republish` is handed the job
  // that publishes again on the core's thread.
  void initial_load_failed(std::string_view error);
  void cold_start_check_finished();
  void screen_launch_marked();
  void account_tier_failed(bool failed);
  void set_republish(std::function<void()> republish);

 private:
  enum class SlotState : std::uint8_t { empty, holding, released };

  FlowFacts gather_facts() const;
  [[nodiscard]] std::string default_market_locked() const;
  std::vector<OnboardingStep> steps_of(Kernel& kernel, const std::string& market) const;
  std::pair<FlowState, std::vector<OnboardingStep>> flow_copy(Kernel& kernel) const;
  void schedule_republish();

  std::shared_ptr<CoreLogPort> log_;
  std::weak_ptr<ClientRuntime> runtime_;
  std::optional<std::string> device_region_;

  mutable std::mutex mutex_;  // the root lock
  FlowState state_ = UndecidedState{};
  RootScreen screen_;
  bool screen_signed_in_ = false;
  SlotState slot_state_ = SlotState::empty;
  std::optional<RootScopeRecord> slot_record_;
  std::uint8_t pending_ = 255;
  std::map<std::uint64_t, std::vector<std::uint8_t>> held_shells_;
  std::set<std::uint64_t> stood_windows_;
  bool cold_start_finished_ = false;
  std::uint8_t launch_mark_ = 0;
  bool account_tier_failed_ = false;
  bool first_window_opened_ = false;
  bool window_waits_ = false;
  std::optional<std::string> chosen_region_;
  FirstReply first_reply_;
  std::function<void()> republish_;

  mutable std::mutex listeners_mutex_;
  std::vector<std::shared_ptr<ShellListener>> listeners_;
};

// The merge of a publication mode with a drive's answer.
[[nodiscard]] std::uint8_t merge_mode(std::uint8_t mode, const DriveAnswer& answer);

}  // namespace tavrin::app_core
