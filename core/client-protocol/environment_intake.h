#pragma once

// Intake of the backend's signed environment document: how a candidate (a
// stored or fetched envelope, or an origin override) becomes backend
// endpoints, and the endpoint resolver's document state with its inputs and
// effects. The resolver keeps the document it trusts (or none, and then the
// compiled-in document counts), takes in the stored document once, fetches
// when the document's time to live has passed or a refresh was asked for,
// holds a fetched document until the store confirms it, and reports refused
// documents.
//
// Pure: no I/O, no clock; times are milliseconds given by the caller. The
// resolver's owner persists the envelopes of Store effects and feeds the
// loaded, fetched and confirmed outcomes back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/endpoints_document.h"
#include "core/client-protocol/signed_document.h"

namespace tavrin::client_protocol::environment_intake {

using SharedEndpoints = std::shared_ptr<const BackendEndpoints>;

// Where a signed envelope came from: travels with its endpoints.
inline constexpr std::uint8_t kFromFetch = 0;
inline constexpr std::uint8_t kFromStore = 1;

// Failure codes: 0 too large, 1 malformed or not a readable endpoints
// document, 2 no valid signature, 3 older than the document in force, 255 an
// origin override that is not acceptable.
inline constexpr std::uint8_t kTooLarge = 0;
inline constexpr std::uint8_t kUnreadable = 1;
inline constexpr std::uint8_t kBadSignature = 2;
inline constexpr std::uint8_t kOlderSerial = 3;
inline constexpr std::uint8_t kRefusedOverride = 255;

inline constexpr std::size_t kMaxAnswerBytes = 16'384;

struct OriginOverride {
  std::string origin;
};
struct SignedSource {
  std::string envelope;
  std::uint8_t source = kFromFetch;
};
using EnvironmentSource = std::variant<OriginOverride, SignedSource>;

struct SourcedEndpoints {
  SharedEndpoints endpoints;
  std::uint8_t source = kFromFetch;
};

// An override yields endpoints for its origin alone (every environment
// entry admits only that host and port, unpinned; serial 0); a signed
// document is opened with the environment profile and `keys` and its payload
// read as backend endpoints.
[[nodiscard]] Expected<SourcedEndpoints, std::uint8_t> parse(const EnvironmentSource& source,
                                                             const signed_document::TrustedKeys& keys);

namespace effect {
struct Fetch {
  friend bool operator==(const Fetch&, const Fetch&) = default;
};
struct LoadStored {
  friend bool operator==(const LoadStored&, const LoadStored&) = default;
};
struct HeldChanged {
  std::int64_t time = 0;
  friend bool operator==(const HeldChanged&, const HeldChanged&) = default;
};
struct StoredRefused {
  friend bool operator==(const StoredRefused&, const StoredRefused&) = default;
};
struct Report {
  std::uint8_t origin = kFromFetch;
  std::uint8_t code = 0;
  friend bool operator==(const Report&, const Report&) = default;
};
struct Store {
  std::string envelope;
  friend bool operator==(const Store&, const Store&) = default;
};
}  // namespace effect
using ResolverEffect = std::variant<effect::Fetch, effect::LoadStored, effect::HeldChanged, effect::StoredRefused,
                                    effect::Report, effect::Store>;

namespace fetch_outcome {
// The exchange ended without a document to read.
struct NoDocument {};
struct TransportFailure {};
// The answer body: a JSON object whose "environment_document" is the
// envelope text.
struct Body {
  std::string bytes;
};
}  // namespace fetch_outcome
using FetchOutcome = std::variant<fetch_outcome::NoDocument, fetch_outcome::TransportFailure, fetch_outcome::Body>;

namespace input {
struct Tick {
  std::int64_t now = 0;
};
struct FetchNow {
  std::int64_t now = 0;
};
struct StoredLoaded {
  std::optional<std::string> envelope;
  std::uint8_t mode = 0;
  std::int64_t fetch_time = 0;
  std::int64_t now = 0;
};
struct Fetched {
  FetchOutcome outcome;
};
struct Confirm {
  std::int64_t time = 0;
  bool accept = false;
};
}  // namespace input
using ResolverInput = std::variant<input::Tick, input::FetchNow, input::StoredLoaded, input::Fetched, input::Confirm>;

// What is known of the stored document when the state is made.
struct StoredAtHand {
  std::optional<std::string> envelope;
  std::uint8_t mode = 0;  // 0 or 1
  std::int64_t fetch_time = 0;
};
struct StoredAbsent {};
struct StoredUnknown {};
using StoredKnowledge = std::variant<StoredAtHand, StoredAbsent, StoredUnknown>;

class EndpointResolverState {
 public:
  // The state and its first effects.
  [[nodiscard]] static std::pair<EndpointResolverState, std::vector<ResolverEffect>> make(
      SharedEndpoints compiled, std::shared_ptr<const signed_document::TrustedKeys> keys, StoredKnowledge stored);

  [[nodiscard]] std::vector<ResolverEffect> apply(const ResolverInput& input);

  // The document in force: the held one, else the compiled-in one.
  [[nodiscard]] const SharedEndpoints& current() const { return held_ ? held_ : compiled_; }
  [[nodiscard]] const SharedEndpoints& held() const { return held_; }
  // 2 not loaded, 0 loaded without a fetch time, 1 with one.
  [[nodiscard]] std::uint8_t mode() const { return mode_; }
  // 0 idle, 1 a fetch in flight, 2 a fetched document pending.
  [[nodiscard]] std::uint8_t fetch_state() const { return fetch_state_; }
  [[nodiscard]] std::int64_t fetch_time() const { return fetch_time_; }
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

 private:
  EndpointResolverState(SharedEndpoints compiled, std::shared_ptr<const signed_document::TrustedKeys> keys);
  void take_signed(const std::optional<std::string>& envelope, std::uint8_t mode, std::int64_t fetch_time,
                   std::vector<ResolverEffect>& out);
  void tick(std::int64_t now, bool forced, std::vector<ResolverEffect>& out);
  void start_fetch(std::int64_t now, std::vector<ResolverEffect>& out);
  void fetched(const FetchOutcome& outcome, std::vector<ResolverEffect>& out);
  void replace_held(SharedEndpoints endpoints);

  SharedEndpoints compiled_;
  std::shared_ptr<const signed_document::TrustedKeys> keys_;
  std::uint8_t mode_ = 2;
  std::uint8_t request_ = 2;
  std::int64_t fetch_time_ = 0;
  std::uint8_t fetch_state_ = 0;
  SharedEndpoints pending_;
  SharedEndpoints held_;
  std::uint64_t generation_ = 0;
};

}  // namespace tavrin::client_protocol::environment_intake
