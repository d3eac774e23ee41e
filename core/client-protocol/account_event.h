#pragma once

// Events pushed on the account's event stream, decoded from a kind name and a
// JSON body. Every body is a JSON object whose "v" is the number 1; anything
// else, an unknown kind or a missing required member gives no event.
// `AccountEvent::decode` is pure, keeps nothing and logs nothing.
//
// Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/account_records.h"

namespace tavrin::client_protocol::client_runtime {

struct EventResync {
  friend bool operator==(const EventResync&, const EventResync&) = default;
};

// "usage": the credits alone, or a plan with optional credits.
struct UsageCredits {
  CreditsRecord credits;
  friend bool operator==(const UsageCredits&, const UsageCredits&) = default;
};
struct UsagePlan {
  std::optional<CreditsRecord> credits;
  std::string plan;
  std::uint32_t plan_rank = 0;
  friend bool operator==(const UsagePlan&, const UsagePlan&) = default;
};
struct EventUsage {
  std::variant<UsageCredits, UsagePlan> usage;
  friend bool operator==(const EventUsage&, const EventUsage&) = default;
};

struct EventStatus {
  CharacterStatus status;
  friend bool operator==(const EventStatus&, const EventStatus&) = default;
};

enum class NotifyKind : std::uint8_t { created = 0, updated = 1, deleted = 2, meta = 3 };
struct EventNotify {
  std::string path;
  NotifyKind kind = NotifyKind::created;
  std::vector<std::string> screens;
  friend bool operator==(const EventNotify&, const EventNotify&) = default;
};

enum class Speaker : std::uint8_t { them = 0, me = 1 };
// The last piece of a transcript line.
struct TranscriptFinal {
  std::optional<std::string> keys;
  std::uint64_t seq = 0;
  friend bool operator==(const TranscriptFinal&, const TranscriptFinal&) = default;
};
struct EventPhoneTranscript {
  std::string call_id;
  std::string text;
  std::optional<TranscriptFinal> final_part;
  Speaker speaker = Speaker::them;
  friend bool operator==(const EventPhoneTranscript&, const EventPhoneTranscript&) = default;
};

struct WidgetState {
  std::uint32_t revision = 0;
  std::optional<json::JsonValue> data;  // an object when present
  friend bool operator==(const WidgetState& a, const WidgetState& b) {
    if (a.revision != b.revision || a.data.has_value() != b.data.has_value()) return false;
    return !a.data || json::JsonValue::eq(*a.data, *b.data);
  }
};
struct WidgetSaved {
  std::uint32_t revision = 0;
  friend bool operator==(const WidgetSaved&, const WidgetSaved&) = default;
};
struct WidgetCommand {
  std::string command_id;
  std::string command;
  friend bool operator==(const WidgetCommand&, const WidgetCommand&) = default;
};
struct WidgetError {
  std::string code;
  friend bool operator==(const WidgetError&, const WidgetError&) = default;
};
struct EventWidget {
  std::string widget_id;
  std::variant<WidgetState, WidgetSaved, WidgetCommand, WidgetError> change;
  friend bool operator==(const EventWidget&, const EventWidget&) = default;
};

struct ViewPresent {
  std::string overlay;
  json::JsonValue params;  // an object, empty when absent
  friend bool operator==(const ViewPresent& a, const ViewPresent& b) {
    return a.overlay == b.overlay && json::JsonValue::eq(a.params, b.params);
  }
};
struct ViewOpen {
  std::string path;
  friend bool operator==(const ViewOpen&, const ViewOpen&) = default;
};
struct EventView {
  std::variant<ViewPresent, ViewOpen> view;
  friend bool operator==(const EventView&, const EventView&) = default;
};

struct CallAttached {
  friend bool operator==(const CallAttached&, const CallAttached&) = default;
};
struct CallAnswered {
  std::string call_id;
  friend bool operator==(const CallAnswered&, const CallAnswered&) = default;
};
struct CallEnded {
  std::string call_id;
  std::string reason;
  friend bool operator==(const CallEnded&, const CallEnded&) = default;
};
struct EventCall {
  std::variant<CallAttached, CallAnswered, CallEnded> call;
  friend bool operator==(const EventCall&, const EventCall&) = default;
};

struct EventSocial {
  std::vector<std::string> screens;
  std::optional<std::vector<std::string>> scopes;
  friend bool operator==(const EventSocial&, const EventSocial&) = default;
};

struct EventSync {
  std::uint64_t rev = 0;
  friend bool operator==(const EventSync&, const EventSync&) = default;
};

struct AccountEvent {
  std::variant<EventResync, EventUsage, EventStatus, EventNotify, EventPhoneTranscript, EventWidget, EventView,
               EventCall, EventSocial, EventSync>
      value;

  // The event of a pushed item: the kind name selects the case by its exact
  // text; an unknown kind or an unusable body gives nothing.
  [[nodiscard]] static std::optional<AccountEvent> decode(std::string_view kind, std::string_view body);

  // The screens a "notify" or "social" event names (empty for the others).
  [[nodiscard]] const std::vector<std::string>* screens() const;
  // The call id of a "notify" event whose path is "phone-calls/" followed by
  // at least one character.
  [[nodiscard]] std::optional<std::string> phone_call_id() const;

  friend bool operator==(const AccountEvent&, const AccountEvent&) = default;
};

// The change kinds of the session values that the pushed events make.
inline constexpr std::uint8_t kSessionValuesUsage = 1;
inline constexpr std::uint8_t kSessionValuesStatus = 2;
// The session values change of an event: usage is kind 1, status kind 2; the
// other events change nothing.
[[nodiscard]] std::optional<std::uint8_t> session_values_kind(const AccountEvent& event);

// The call session's inputs that account events make: 16 attached (also on a
// resync), 14 answered with the call id, 15 ended with the call id and the
// reason.
struct CallSessionEventInput {
  std::uint8_t input = 0;
  std::string call_id;
  std::string reason;
  friend bool operator==(const CallSessionEventInput&, const CallSessionEventInput&) = default;
};
[[nodiscard]] std::optional<CallSessionEventInput> call_session_input(const AccountEvent& event);

}  // namespace tavrin::client_protocol::client_runtime
