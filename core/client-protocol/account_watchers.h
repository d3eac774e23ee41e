#pragma once

// What the account scope's published state tells the account's other parts:
// the character room goes to the chat mirror session, and the legal
// documents' reconsent marks go to the session values. Each is told only
// when it changed since it was last told.
//
// The follower runs as one task of the account on the core's runtime; the
// readers are pure.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/client-protocol/account_scope_state.h"
#include "core/client-protocol/account_session_values.h"
#include "core/client-protocol/mirror_session.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::client_runtime {

// The state's character room: none for the empty text.
[[nodiscard]] std::optional<std::string> character_room_of(const AccountScopeState& state);

// What the session values follow of the scope: the document's revision,
// lineage and reconsent kinds.
struct ScopeValuesView {
  std::optional<std::uint64_t> revision;
  std::optional<std::uint64_t> lineage;
  std::vector<std::string> reconsent_kinds;
  friend bool operator==(const ScopeValuesView&, const ScopeValuesView&) = default;
};
[[nodiscard]] ScopeValuesView values_view_of(const AccountScopeState& state);

// Follows the scope's state until its watch closes: a changed character room
// is sent to the mirror session (plain); a changed values view applies the
// reconsent kinds to the session values while they exist. The first state
// always applies them.
[[nodiscard]] runtime::Async<void> follow_scope_for_account(
    runtime::WatchReceiver<AccountScopeState> state,
    runtime::UnboundedSender<MirrorSessionInput> mirror_session, std::weak_ptr<AccountValuesHolder> values);

}  // namespace tavrin::client_protocol::client_runtime
