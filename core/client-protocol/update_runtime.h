#pragma once

// The updater: the update machine under its lock and three tasks on the
// updater's own runtime ("app-updater-runtime"): the runner, which fetches
// the signed feed, downloads the package into the staging folder and, when an
// install is asked for, checks the staged package once more and unpacks it
// beside the running build; the state forwarder, which hands every state
// change to the app core's callback; and the hourly check (the first check
// runs at once).
//
// An install ends with the new build unpacked in its own folder; the
// install's "current" link is switched to it by `switch_at_exit`, which the
// program calls as it exits (see update_install.h for the layout).
//
// `submit`, `request_install` and the handle's calls: any thread. The lock
// is never held across a wait.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/update_machine.h"
#include "core/client-protocol/update_stage.h"
#include "core/runtime/channel.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::update {

struct UpdateConfig {
  // The application's data folder; the updater's folder is its "update".
  std::filesystem::path data_folder;
  // The running program's folder ("<install root>/tavrin-<build>").
  std::filesystem::path program_folder;
  // The built-in trusted keys: {"public_keys": [...]}, exactly two.
  std::string trusted_keys_json;
  // Where the signed feed is fetched.
  std::string feed_url;
  UpdateClient client;
};

class UpdateRuntime : public std::enable_shared_from_this<UpdateRuntime> {
 public:
  // How long an unattended install may follow the feed check that produced
  // the staged offer.
  static constexpr std::uint64_t kUnattendedAgeMillis = 7'200'000;

  // Reads the trusted keys (refused unless exactly two different keys),
  // starts the three tasks on `runtime` and returns the updater; fails with
  // "invalid_argument" when the keys cannot be used. `on_state` gets every
  // state change in order.
  [[nodiscard]] static Expected<std::shared_ptr<UpdateRuntime>> open(
      UpdateConfig config, std::shared_ptr<HttpTransport> transport, std::shared_ptr<RandomSource> random,
      runtime::RuntimeHandle runtime, std::function<void(const UpdateState&)> on_state);

  // Feeds one input to the machine; a changed state and an effect are queued
  // under the lock, in the order of the states that caused them.
  void submit(UpdateInput input);
  // 0 taken, 1 not taken (nothing staged), 2 not taken (already installing),
  // 3 refused: unattended and the feed check lies more than two hours back.
  [[nodiscard]] std::uint8_t request_install(bool unattended);
  void check() { submit(input::Check{false}); }
  void open_required_update() { submit(input::Check{true}); }
  void later() { submit(input::Later{}); }

  [[nodiscard]] UpdateState state() const;
  // Points the install's "current" at the build an install unpacked; false
  // when there is none or the switch failed.
  bool switch_at_exit();
  // Ends the tasks (their channels close).
  void close();

  struct Private;
  UpdateRuntime(const Private&, UpdateConfig config, signed_document::TrustedKeys keys,
                std::shared_ptr<HttpTransport> transport, std::shared_ptr<RandomSource> random,
                runtime::RuntimeHandle runtime);

 private:
  static runtime::Async<void> run_effects(std::shared_ptr<UpdateRuntime> self,
                                          runtime::UnboundedReceiver<UpdateEffect> effects);
  static runtime::Async<void> forward_states(runtime::UnboundedReceiver<UpdateState> states,
                                             std::function<void(const UpdateState&)> on_state);
  static runtime::Async<void> hourly(std::weak_ptr<UpdateRuntime> self);

  runtime::Async<void> fetch_feed(bool required);
  runtime::Async<void> fetch_offer(UpdateOffer offer);
  runtime::Async<void> install(UpdateOffer offer);

  const UpdateConfig config_;
  const signed_document::TrustedKeys keys_;
  const std::shared_ptr<HttpTransport> transport_;
  const std::shared_ptr<RandomSource> random_;
  const runtime::RuntimeHandle runtime_;
  const UpdateStage stage_;

  mutable std::mutex mutex_;
  UpdateState state_ = state::NothingStaged{};
  std::optional<runtime::UnboundedSender<UpdateState>> states_;
  std::optional<runtime::UnboundedSender<UpdateEffect>> effects_;
  std::optional<runtime::AbortHandle> hourly_task_;
  std::optional<std::filesystem::path> installed_;
};

}  // namespace tavrin::client_protocol::update
