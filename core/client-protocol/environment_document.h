#pragma once

// A newer signed environment document carried inside an account answer under
// "environment_document": lifting its signed text out of the answer, opening
// it against the trusted keys as a backend-endpoints document that is not
// older than the one in force, and the rule that paces the fetches of a
// newer document by the "ttl_s" of the document in force.
//
// Pure: no state of its own, no logging; any thread. The caller keeps the
// endpoints in force on every refusal.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/endpoints_document.h"
#include "core/client-protocol/signed_document.h"

namespace tavrin::client_protocol {

// Why a carried document was not taken.
enum class EnvironmentRefusal : std::uint8_t {
  too_large = 0,  // the signed text exceeds 16,384 bytes
  malformed = 1,  // no signed-document object, or no backend-endpoints payload
  signature = 2,  // no signature verifies under a trusted key
  older = 3,      // its serial is lower than the serial in force
};

namespace environment_document {

// The compact signed text {"payload", "signatures"} of the answer's
// "environment_document" object (its other keys dropped), or none when the
// body is not an object holding one with a text payload and a list of texts.
[[nodiscard]] std::optional<std::string> from_answer(std::span<const std::uint8_t> body);

// Opens a signed text and reads its payload; with `refuse_older`, a serial
// lower than `serial_in_force` is refused (an equal one is taken).
[[nodiscard]] Expected<BackendEndpoints, EnvironmentRefusal> open_newer(std::string_view signed_text,
                                                                       const signed_document::TrustedKeys& keys,
                                                                       bool refuse_older,
                                                                       std::uint64_t serial_in_force);

}  // namespace environment_document

// When a newer environment document is fetched.
struct EnvironmentRefresh {
  enum class Phase : std::uint8_t { never, fetched, held };
  enum class HeldRequest : std::uint8_t { none, pending, pending_forced };
  enum class Effect : std::uint8_t { fetch, held_request };

  Phase phase = Phase::never;
  std::int64_t last_fetch_ms = 0;
  bool in_flight = false;
  HeldRequest held = HeldRequest::none;
  // "ttl_s" of the document in force.
  std::uint16_t ttl_s = 0;

  // One request to refresh at `now_ms`: updates the state and appends at most
  // one effect. While held, only the first request is reported (a later
  // forced one makes the held request forced); a fetch in flight absorbs
  // every request; an unforced one starts a fetch only once ttl_s passed
  // since the last (or the clock went back).
  void check_due(std::int64_t now_ms, bool forced, std::vector<Effect>& effects);
};

}  // namespace tavrin::client_protocol
