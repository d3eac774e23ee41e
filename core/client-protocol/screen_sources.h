#pragma once

// Screen sources of server-defined screens: which account API request reads
// a named source's document, and the phone-call records served under
// "api/phone-calls" (the handoff list is made of them).
//
// Readers of outside bytes: they never fail other than by value. Plain values
// and pure functions; no thread affinity.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json_value.h"
#include "core/client-protocol/url_paths.h"

namespace tavrin::client_protocol {

// The GET request of one screen source: its path and its query (empty: no
// "?" part).
struct ScreenRequest {
  ApiPath path;
  QueryPairs query;

  // The request of a source with its parameters (iterated in key order) and
  // the user's region (read by "profile" only); none when a segment is "."
  // or "..".
  [[nodiscard]] static std::optional<ScreenRequest> for_source(std::string_view source,
                                                               const std::map<std::string, std::string>& parameters,
                                                               std::string_view region);
};

enum class PhoneCallState : std::uint8_t { planned, running, waiting, done, failed, interrupted, canceled };

struct PhoneCallRecord {
  std::string name;
  PhoneCallState state = PhoneCallState::planned;
  std::optional<std::string> title;
  std::optional<std::uint64_t> requested_at_ms;
  std::optional<std::uint64_t> finished_at_ms;
  std::optional<std::string> latest_log_text;
  // True when a latest log text came with a kind other than "report".
  bool latest_log_is_not_report = false;
  std::optional<std::string> phone_call_id;

  // None without a text "name" and a "state" naming one of the seven states
  // exactly; every other member that is missing or of another type is absent.
  [[nodiscard]] static std::optional<PhoneCallRecord> from_json(const json::JsonValue& object);

  friend bool operator==(const PhoneCallRecord&, const PhoneCallRecord&) = default;
};

}  // namespace tavrin::client_protocol
