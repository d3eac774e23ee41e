#pragma once

// Follower tasks of the client runtime: each waits on one channel or watch
// for the runtime's whole life and turns what arrives into an input of
// another part.
//
// - The session signal follower: each signal of the session host gives the
//   call session input 16.
// - The session phase follower: every change of the session status gives
//   the call session input 21, sub-kind 4, with whether the phase is
//   awaiting the agent or established.
// - The call entry sound follower keeps the short sound the call session
//   plays when a call is entered: each applied session answer names it (or
//   not); a new digest is fetched from "/api/call-entry-sounds/<name>/<sha256>"
//   and kept only when the body's SHA-256 matches the digest exactly.
//
// Each runs as one task on the core's runtime; the sound's lock is held only
// to read or change its state, never across the fetch.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/call_session_handle.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/session_answer.h"
#include "core/client-protocol/session_driver.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::client_runtime {

inline constexpr std::uint8_t kControlSessionLive = 4;
inline constexpr double kEntrySoundTimeout = 20;
inline constexpr std::uint64_t kEntrySoundBound = 4'194'304;

class CallEntrySoundCell {
 public:
  struct None {};
  struct Loading {
    std::string sha256;
  };
  struct Ready {
    std::string sha256;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  };
  using State = std::variant<None, Loading, Ready>;

  CallEntrySoundCell(std::shared_ptr<HttpTransport> http, std::shared_ptr<ActiveEnvironment> environment)
      : http_(std::move(http)), environment_(std::move(environment)) {}

  [[nodiscard]] State state() const;
  // The sound's bytes when one is ready.
  [[nodiscard]] std::shared_ptr<const std::vector<std::uint8_t>> ready_sound() const;

  // One applied session answer's offer (none: no sound).
  [[nodiscard]] runtime::Async<void> take_offer(std::optional<CallEntrySound> offer);

 private:
  std::shared_ptr<HttpTransport> http_;
  std::shared_ptr<ActiveEnvironment> environment_;
  mutable std::mutex mutex_;
  State state_;  // guarded by mutex_
};

[[nodiscard]] runtime::Async<void> follow_session_signals(std::shared_ptr<call_session::CallSessionHandle> call,
                                                          runtime::UnboundedReceiver<std::monostate> signals);
[[nodiscard]] runtime::Async<void> follow_session_phase(std::shared_ptr<call_session::CallSessionHandle> call,
                                                        runtime::WatchReceiver<session::SessionStatus> status);
[[nodiscard]] runtime::Async<void> follow_call_entry_sound(
    std::shared_ptr<CallEntrySoundCell> cell,
    runtime::UnboundedReceiver<std::shared_ptr<const SessionAnswer>> snapshots);

}  // namespace tavrin::client_protocol::client_runtime
