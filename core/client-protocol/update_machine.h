#pragma once

// The update machine: the updater's state and the rules by which inputs move
// it. It does no I/O: every input yields at most one new state and at most
// one effect, which the update runtime's runner carries out and answers with
// further inputs.
//
// Pure; the update runtime calls it under its lock.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/client-protocol/update_feed.h"

namespace tavrin::client_protocol::update {

// A failure's kind (0 feed ... 9 install) and the name the desktop and
// telemetry see.
struct UpdateFailure {
  enum Kind : std::uint8_t {
    feed = 0,
    minimum_os = 1,
    bundle_address = 2,
    bundle_size = 3,
    bundle_digest = 4,
    feed_unreachable = 5,
    bundle_unreachable = 6,
    storage = 7,
    step_lost = 8,
    install = 9,
  };
  Kind kind = feed;
  std::string name;

  [[nodiscard]] static UpdateFailure of_feed(FeedFailure failure) { return {feed, feed_failure_name(failure)}; }
  // The name of every kind but feed and install, which carry their own.
  [[nodiscard]] static UpdateFailure of(Kind kind);
  [[nodiscard]] static UpdateFailure of_install(std::string name) { return {install, std::move(name)}; }
  friend bool operator==(const UpdateFailure&, const UpdateFailure&) = default;
};

namespace state {
struct NothingStaged {
  friend bool operator==(const NothingStaged&, const NothingStaged&) = default;
};
struct Checking {
  bool required = false;
  friend bool operator==(const Checking&, const Checking&) = default;
};
struct UpToDate {
  friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Unconfirmed {
  UpdateOffer offer;
  friend bool operator==(const Unconfirmed&, const Unconfirmed&) = default;
};
struct Fetching {
  UpdateOffer offer;
  std::uint64_t received = 0;
  std::uint64_t expected = 0;
  friend bool operator==(const Fetching&, const Fetching&) = default;
};
// The check byte: 2 when no check runs, else the running check's "required"
// flag (0 or 1).
struct Staged {
  UpdateOffer offer;
  bool later = false;
  std::uint8_t check = 2;
  friend bool operator==(const Staged&, const Staged&) = default;
};
struct Installing {
  UpdateOffer offer;
  friend bool operator==(const Installing&, const Installing&) = default;
};
struct Failed {
  UpdateFailure failure;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace state

// The index is the state's number on the wire.
using UpdateState = std::variant<state::NothingStaged, state::Checking, state::UpToDate, state::Unconfirmed,
                                 state::Fetching, state::Staged, state::Installing, state::Failed>;

namespace input {
struct CheckFailed {  // -1
  UpdateFailure failure;
};
struct CheckOffer {  // 0, or 1 when held by the rollout
  UpdateOffer offer;
  bool held = false;
};
struct CheckUpToDate {};       // 2
struct CheckMinimumOs {};      // 3
struct CheckBundleAddress {};  // 4
struct Check {                 // 5
  bool required = false;
};
struct StartFetching {};  // 7
struct Progress {         // 8
  std::uint64_t received = 0;
};
struct DownloadFinished {  // 9: none is success (255)
  std::optional<UpdateFailure> failure;
};
struct Install {  // 10
  bool unattended = false;
};
struct Later {};          // 11
struct InstallFailed {    // 12
  UpdateFailure failure;
};
}  // namespace input

using UpdateInput = std::variant<input::CheckFailed, input::CheckOffer, input::CheckUpToDate, input::CheckMinimumOs,
                                 input::CheckBundleAddress, input::Check, input::StartFetching, input::Progress,
                                 input::DownloadFinished, input::Install, input::Later, input::InstallFailed>;

namespace effect {
struct FetchFeed {
  bool required = false;
};
struct FetchOffer {
  UpdateOffer offer;
};
struct Install {
  UpdateOffer offer;
  bool unattended = false;
};
struct Sweep {};
}  // namespace effect
using UpdateEffect = std::variant<effect::FetchFeed, effect::FetchOffer, effect::Install, effect::Sweep>;

struct UpdateStep {
  UpdateState state;
  std::optional<UpdateEffect> effect;
  bool changed = false;
};

// One input on the current state.
[[nodiscard]] UpdateStep step(const UpdateState& current, UpdateInput input);

}  // namespace tavrin::client_protocol::update
