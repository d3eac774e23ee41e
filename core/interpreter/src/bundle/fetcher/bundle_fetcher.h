#pragma once

// The bundle fetcher's state: when the public tier, the seed key and the
// account tier are asked for, the requests it built and is waiting on, its
// timers and its task queue. A plain record inside the running delivery
// state, driven by the delivery's steps on the driver's owner thread; it
// performs no input or output: requests, timers and reports are appended to
// the step's action list. The task loop that needs the rest of the delivery
// state lives with the delivery (`DeliveryState`).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/interpreter/src/runtime/definition_delivery/delivery_records.h"

namespace tavrin::interpreter::fetcher {

using delivery::ActionList;
using delivery::Instant;

enum class TaskCode : std::uint32_t {
  FetchPublic = 1000000006,
  FetchSeedKey = 1000000007,
  FetchAccount = 1000000008,
  CheckAccountAfterPublic = 1000000009,
  CheckAccount = 1000000010,
  FetchForWait = 1000000011,
};

// The outcome an account slot hands to its waiters (with a word): below
// `kNotModified` a retry-later delay (nanoseconds, the word its seconds).
inline constexpr std::uint32_t kNotModified = 1000000000;
inline constexpr std::uint32_t kAccepted = 1000000001;
inline constexpr std::uint32_t kNothingFetched = 1000000002;
inline constexpr std::uint32_t kFailed = 1000000003;
inline constexpr std::uint32_t kRefusedCode = 1000000005;

// Key, word and code; a code below 1000000006 is the outcome of an account
// fetch for the account wait whose id is the key.
struct FetchTask {
  std::uint64_t key = 0;
  std::uint64_t word = 0;
  std::uint32_t code = 0;
};

struct PublicReference {
  std::optional<std::string> generation;
  std::optional<std::string> order;
  friend bool operator==(const PublicReference&, const PublicReference&) = default;
};

// The generation and order a request names, and the chunk names held.
struct ConditionalFields {
  std::optional<std::string> generation;
  std::optional<std::string> order;
  std::vector<std::string> have;
};
// {"generation": text or null, "order": text or null, "have": [names]}.
[[nodiscard]] std::string conditional_body(const ConditionalFields& fields);

// What a 200 answer's reception keeps until the store's result arrives.
struct ReceivedRecord {
  std::size_t body_length = 0;
  delivery::Duration elapsed{0};
  Instant answered{0};
};

struct PublicPhase {
  enum class Kind : std::uint8_t { Idle, Wanted, Requested, Received, AwaitingSeedKey, CheckingAccount, AccountChained };
  Kind kind = Kind::Idle;
  // Requested: what was sent.
  std::optional<std::string> generation;
  std::optional<std::string> order;
  Instant sent{0};
  std::uint64_t request_id = 0;
  std::uint64_t epoch = 0;
  // Received: the manifest of the answer's first line, when it read.
  std::optional<bundle::ChunkManifest> manifest;
  ReceivedRecord received;
  // AwaitingSeedKey, CheckingAccount, AccountChained.
  PublicReference reference;
};

struct AccountSlot {
  enum class State : std::uint8_t { AwaitingSeedKey, Ready, Requested, Received };
  // (0, 0) the public chain; (1, wait id) the account wait.
  std::vector<std::pair<std::uint8_t, std::uint64_t>> waiters;
  State state = State::Ready;
  std::uint64_t key = 0;  // the account epoch
  std::optional<std::string> generation;
  std::optional<std::string> order;
  Instant sent{0};
  std::uint64_t request_id = 0;
  ReceivedRecord received;
};

struct SeedKeySlot {
  // 0 continue the public chain, 1 check the account bundle, 2 release the
  // account slot of the same epoch.
  std::vector<std::uint8_t> follow_ups;
  bool sent = false;
  std::string seed_id;
  std::string account;
  Instant sent_at{0};
  std::uint64_t request_id = 0;
  std::uint64_t key = 0;
};

struct AccountWait {
  std::optional<Instant> start;
  std::uint64_t id = 0;
  std::uint64_t backoff = 0;
  std::uint32_t attempts = 0;
  bool reported = false;
  std::uint8_t hold = 2;     // 2 not failed, 1 failed but may resume, 0 failed for good
  std::uint8_t fetch = 255;  // 255 idle, 1 queued, 2 in flight, 0 parked
};

struct ColdStartCheck {
  enum class State : std::uint8_t { Never, Running, Ended };
  State state = State::Never;
  Instant start{0};
  delivery::Duration minimum{0};
  bool extended = false;
};

struct LastPublicAnswer {
  enum class Kind : std::uint8_t { Never, At, Failed };
  Kind kind = Kind::Never;
  Instant at{0};
};

// The back-off of the account wait's retries: 2, 4, 8, 16, then 30 s.
[[nodiscard]] delivery::Duration backoff_delay(std::uint64_t index);
inline constexpr delivery::Duration kAccountWaitDeadline = std::chrono::seconds(30);

struct BundleFetcher {
  std::optional<std::uint64_t> refused_epoch;
  std::optional<std::uint64_t> timers[4];
  std::uint64_t timer_counter = 0;
  std::string identity_text;
  std::vector<AccountSlot> account_slots;
  std::vector<SeedKeySlot> seed_key_slots;
  std::deque<FetchTask> tasks;
  std::optional<PublicReference> public_reference;
  PublicPhase phase;
  AccountWait wait;
  LastPublicAnswer last_public;
  ColdStartCheck cold_start;
  std::uint64_t request_counter = 0;
  std::uint64_t wait_counter = 0;
  std::uint8_t platform = 1;
  bool seed_key_absent = false;
  bool network_lost = false;

  void queue(TaskCode code, std::uint64_t key = 0) { tasks.push_back({key, 0, static_cast<std::uint32_t>(code)}); }
  // Idle becomes Wanted and `FetchPublic` is queued; other phases stay.
  void want_public();
  // Raises the timer counter, keeps the id in the slot and emits the timer.
  std::uint64_t arm_timer(std::uint8_t slot, delivery::Duration delay, ActionList& actions,
                          std::optional<std::pair<std::uint64_t, std::uint32_t>> retry = std::nullopt);
  // Emits the request with the three headers and the 15 s timeout; gives its id.
  std::uint64_t send_request(RequestEndpoint endpoint, std::string body, std::shared_ptr<RequestSender> credential,
                             ActionList& actions);
  void request_seed_key(std::uint64_t epoch, std::uint8_t follow_up);
  // Ends a running cold start check: slots 2 and 3 emptied, the host told.
  void end_cold_start(ActionList& actions);
  // The public chain ends: phase Idle, the last answer kept (none: failed).
  void end_public_chain(std::optional<Instant> answered, ActionList& actions);
  [[nodiscard]] AccountSlot* account_slot(std::uint64_t epoch);
  [[nodiscard]] SeedKeySlot* seed_key_slot(std::uint64_t epoch);
  [[nodiscard]] bool wait_active() const { return wait.start.has_value(); }
  void fail_wait(std::uint8_t hold, Instant now, ActionList& actions);
};

// Telemetry events of the fetcher.
[[nodiscard]] delivery::DeliveryReport fetch_report(bundle::Tier tier, delivery::Duration elapsed, bool not_modified);
[[nodiscard]] delivery::DeliveryReport fallback_report(std::string_view reason, std::optional<bundle::Tier> tier,
                                                       std::string_view error);

}  // namespace tavrin::interpreter::fetcher
