#pragma once

// The account's session values: what the session and the pushed events tell
// of the account beyond its scope (the credits and plan of the latest usage,
// the character's status, the legal documents and whether each needs the
// user's consent again), with the rule that builds new values from one
// change. `AccountValuesHolder` is the account's single writer of them.
//
// Pure values; the holder is safe on any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/account_event.h"
#include "core/client-protocol/account_records.h"
#include "core/client-protocol/event_stream_client.h"
#include "core/client-protocol/session_values_holder.h"

namespace tavrin::client_protocol::client_runtime {

struct AccountSessionValues {
  // The credits of the latest usage (none until one is known).
  std::optional<CreditsRecord> credits;
  // The plan and its rank from the latest plan usage.
  std::optional<std::string> plan;
  std::uint32_t plan_rank = 0;
  std::optional<CharacterStatus> character_status;
  // The legal documents, a JSON array, when the session named them.
  std::optional<json::JsonValue> legal_documents;

  friend bool operator==(const AccountSessionValues& a, const AccountSessionValues& b) {
    if (a.credits != b.credits || a.plan != b.plan || a.plan_rank != b.plan_rank ||
        a.character_status != b.character_status ||
        a.legal_documents.has_value() != b.legal_documents.has_value()) {
      return false;
    }
    return !a.legal_documents || json::JsonValue::eq(*a.legal_documents, *b.legal_documents);
  }
};

// The change kinds this holder takes.
inline constexpr std::uint8_t kValuesUsage = 1;
inline constexpr std::uint8_t kValuesStatus = 2;
inline constexpr std::uint8_t kValuesLegalDocuments = 11;
inline constexpr std::uint8_t kValuesReconsent = 12;

// One change: a usage event (kind 1), a status event (kind 2), the legal
// documents the session named (kind 11: a JSON array) or the kinds of legal
// documents that need consent again (kind 12).
struct SessionValuesChange {
  std::uint8_t kind = 0;
  std::variant<std::monostate, EventUsage, EventStatus, json::JsonValue, std::vector<std::string>> value;
};

// The new values after one change. Kind 1 replaces the credits (a plan
// usage also the plan and its rank; a plan without credits keeps the
// credits known); kind 2 replaces the character status; kind 11 replaces the
// legal documents when given an array; kind 12 sets "reconsent_required" of
// every legal document that is an object with a text "kind" to whether that
// kind is listed. A change of another kind, or a value of the wrong form,
// changes nothing.
[[nodiscard]] AccountSessionValues apply_values_change(const AccountSessionValues& values,
                                                       const SessionValuesChange& change);

// The change an account event makes: usage kind 1, status kind 2; none for
// the other events.
[[nodiscard]] std::optional<SessionValuesChange> values_change_of(const AccountEvent& event);

// Watchers are told the stream budget of a change that came from a pushed
// item.
using AccountValuesHolder = SessionValuesHolder<AccountSessionValues, SessionValuesChange, std::shared_ptr<StreamBudget>>;

[[nodiscard]] std::shared_ptr<AccountValuesHolder> make_account_values_holder();

}  // namespace tavrin::client_protocol::client_runtime
