#pragma once

// The running definition delivery: the bundle store's rules (which bundle
// runs, which waits, when a waiting one is applied), the bundle fetcher with
// its task loop, the queue of store requests served one worker job at a time,
// and the handling of every input once the start-up load is done: events of
// the app core and the kernel, worker outcomes, backend answers, timers and
// environment samples. Each step changes the state and appends driver
// actions; nothing here performs input or output.
//
// Owner: the delivery driver's owner thread, one step at a time.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/interpreter/src/bundle/fetcher/bundle_fetcher.h"
#include "core/interpreter/src/runtime/definition_delivery/delivery_records.h"

namespace tavrin::interpreter::delivery {

using bundle::Tier;

// A bundle tier as the store holds it: its chunks, the identity it was
// compiled for and its program.
struct UiBundle {
  compile::ChunkSet chunks;
  compile::VocabularyIdentity identity;
  std::shared_ptr<const compile::LoadedDefinition> definition;
  [[nodiscard]] Tier tier() const { return chunks.manifest->tier; }
  [[nodiscard]] const std::string& generation() const { return chunks.manifest->generation; }
};

enum class BundleOrigin : std::uint8_t { Fetched = 0, Seed = 1, Stored = 2 };

// 0 "cold_start", 1 "foreground_return", 2 "arrival", 3 "session_start",
// 4 "background_entry", 5 "account_wait", 6 "account_wait_seed", 7 "account_wait_stored".
enum class ApplyTrigger : std::uint8_t {
  ColdStart = 0, ForegroundReturn = 1, Arrival = 2, SessionStart = 3, BackgroundEntry = 4,
  AccountWait = 5, AccountWaitSeed = 6, AccountWaitStored = 7
};
[[nodiscard]] std::string_view trigger_word(ApplyTrigger trigger);

struct BundleCandidate {
  UiBundle bundle;
  Instant received_at{0};
  std::uint64_t sequence = 0;
  BundleOrigin origin = BundleOrigin::Fetched;
};

// The requests of the store request queue.
namespace store_request {
struct ReceiveBody { std::string body; Tier tier = Tier::Public; std::uint64_t epoch = 0; bool current_account = false; };
struct KeepSeedKey { std::string seed_id; std::string account; bundle::SeedKeyBytes key; std::uint64_t epoch = 0; };
struct OpenAccountData { std::string account; std::uint64_t epoch = 0; };
struct DropAccountTier {};
struct Recompile { compile::VocabularyIdentity identity; };
}  // namespace store_request
using StoreRequest = std::variant<store_request::ReceiveBody, store_request::KeepSeedKey,
                                  store_request::OpenAccountData, store_request::DropAccountTier,
                                  store_request::Recompile>;

// What the start-up phase hands the running delivery.
struct DeliveryBegin {
  // The bundle the start-up delivered, with where it came from.
  UiBundle start;
  bundle::BundleSource source = bundle::BundleSource::Bundle;
  bundle::LoadResult load;
  // The built-in public seed's manifest (its chunks count as held).
  std::shared_ptr<const bundle::ChunkManifest> seed_manifest;
  // The launch-health record read at start, if any, and the admission's record now.
  std::optional<bundle::LaunchHealthRecord> health;
  std::optional<std::string> account;
  // The seed id and body of the seed-key request, when the account seed may be opened.
  std::optional<std::pair<std::string, std::string>> seed_key_request;
  std::string identity_text;
  std::uint8_t platform = 1;
  Instant created{0};
  // The first worker request number of the running delivery.
  std::uint64_t first_number = 1;
};

namespace running {

// Results of the store for the fetcher, in order.
struct ReceptionSuccess {
  std::string generation;
  Duration validation{0};
  Duration store{0};
  std::size_t chunks = 0;
  std::uint64_t epoch = 0;
  Tier tier = Tier::Public;
};
struct ReceptionFailure {
  std::uint8_t reason = 0;  // 0 validation failed, 1 write failed
  std::string error;
  std::uint64_t epoch = 0;
  Tier tier = Tier::Public;
};
struct ReceptionSkipped {
  std::uint64_t epoch = 0;
  Tier tier = Tier::Public;
};
struct Applied {
  ApplyTrigger trigger = ApplyTrigger::Arrival;
};
using StoreResult = std::variant<ReceptionSuccess, ReceptionFailure, ReceptionSkipped, Applied>;

struct Pair {
  std::string generation;
  std::optional<std::string> order;
};
struct Reception {
  Instant received_at{0};
  Tier tier = Tier::Public;
  std::uint64_t epoch = 0;
  bool current_account = false;
  // The generation and order the body's first line names, when it read.
  std::optional<Pair> named;
};
// The jobs of the job slot.
struct ValidateReceived { compile::VocabularyIdentity identity; Reception reception; };
struct CompileReceived { compile::ChunkSet chunks; compile::VocabularyIdentity identity; Reception reception; };
struct WriteReceived { UiBundle bundle; Reception reception; Instant compiled_at{0}; };
struct OpenSeed { std::string seed_id; std::string account; std::uint64_t epoch = 0; };
struct CompileSeed { compile::ChunkSet chunks; std::uint64_t epoch = 0; };
struct RecompileCurrent { compile::VocabularyIdentity identity; std::uint64_t generation_counter = 0; };
using Job = std::variant<ValidateReceived, CompileReceived, WriteReceived, OpenSeed, CompileSeed, RecompileCurrent>;
struct JobSlot {
  Job job;
  std::uint64_t number = 0;
  bool compile = false;
};

struct ColdStartMark {
  Duration duration{0};
  Tier tier = Tier::Public;
  bundle::BundleSource source = bundle::BundleSource::Bundle;
};
struct Moment {
  Instant at{0};
  std::uint64_t word = 0;
  bool empty = false;
};

}  // namespace running

class DeliveryState {
 public:
  // The running state; its first actions (reports, worker requests) are appended.
  DeliveryState(DeliveryBegin begin, Instant now, ActionList& actions);

  void step(DeliveryInput input, Instant now, ActionList& actions);
  void take_event(DeliveryEvent event, Instant now, ActionList& actions);

  [[nodiscard]] const UiBundle& current() const { return current_; }
  [[nodiscard]] const std::optional<BundleCandidate>& pending() const { return pending_; }
  [[nodiscard]] const fetcher::BundleFetcher& fetcher() const { return fetcher_; }
  [[nodiscard]] std::uint64_t publications() const { return generation_counter_; }
  [[nodiscard]] bool idle() const;
  [[nodiscard]] std::uint64_t account_epoch() const { return epoch_; }
  [[nodiscard]] std::size_t program_entry_count() const;

 private:
  using Pair = running::Pair;
  using Reception = running::Reception;
  using Job = running::Job;
  using JobSlot = running::JobSlot;
  using StoreResult = running::StoreResult;
  using ValidateReceived = running::ValidateReceived;
  using CompileReceived = running::CompileReceived;
  using WriteReceived = running::WriteReceived;
  using OpenSeed = running::OpenSeed;
  using CompileSeed = running::CompileSeed;
  using RecompileCurrent = running::RecompileCurrent;
  using ReceptionSuccess = running::ReceptionSuccess;
  using ReceptionFailure = running::ReceptionFailure;
  using ReceptionSkipped = running::ReceptionSkipped;
  using Applied = running::Applied;

  // Store rules.
  void receive(UiBundle bundle, BundleOrigin origin, Instant now, ActionList& actions);
  void apply(BundleCandidate candidate, ApplyTrigger trigger, std::optional<Instant> received_at, Instant now,
             ActionList& actions);
  void install(UiBundle bundle, std::optional<ApplyTrigger> trigger, Duration waited, ActionList& actions);
  bool promote_awaiting(Instant now, ActionList& actions);
  bool promote_pending_account(Instant now, ActionList& actions);
  void arm_settle_timer(Instant now, ActionList& actions);
  void set_account(std::optional<event::AccountSignedIn> account, Instant now, ActionList& actions);
  void arm_deadline(ActionList& actions);
  [[nodiscard]] bool fits(const UiBundle& bundle) const { return bundle.identity == identity_; }

  // The pump and the worker.
  void refresh(Instant now, ActionList& actions);
  void start_request(StoreRequest request, Instant now, ActionList& actions);
  void end_reception_at_once(const store_request::ReceiveBody& request, Instant now, ActionList& actions);
  std::uint64_t queue_store(bundle::StoreCommandBody body, ActionList& actions);
  std::uint64_t queue_compile(compile::ChunkSet chunks, compile::VocabularyIdentity identity, ActionList& actions);
  void take_worker_outcome(CompileOutcome outcome, Instant now, ActionList& actions);
  void compile_outcome(Job job, Expected<std::shared_ptr<const compile::LoadedDefinition>, std::string> outcome,
                       Instant now, ActionList& actions);
  void stored_outcome(Job job, bundle::StoreReply reply, Instant now, ActionList& actions);
  void lower_account_receptions(bool current_account, Instant now, ActionList& actions);
  void record_installed(Tier tier, const std::string& generation, const std::optional<std::string>& order);
  [[nodiscard]] bool holds_generation(Tier tier, const std::string& generation) const;
  [[nodiscard]] bool account_fetch_needed(const std::optional<fetcher::PublicReference>& reference) const;
  void forget_seed_key(const std::string& account, ActionList& actions);
  void recompile_pending(const compile::VocabularyIdentity& identity, Instant now, ActionList& actions);
  void recompile_awaiting(const compile::VocabularyIdentity& identity, Instant now, ActionList& actions);

  // The fetcher's loop.
  void drain(Instant now, ActionList& actions);
  void run_task(fetcher::FetchTask task, Instant now, ActionList& actions);
  void take_store_results(Instant now, ActionList& actions);
  void complete_slot(std::uint64_t epoch, std::uint64_t word, std::uint32_t code, Instant now, ActionList& actions);
  void notify_waiters(const std::vector<std::pair<std::uint8_t, std::uint64_t>>& waiters, std::uint64_t word,
                      std::uint32_t code, ActionList& actions);
  void finish_public(std::optional<fetcher::PublicReference> reference, Instant answered, ActionList& actions);
  void run_follow_ups(const std::vector<std::uint8_t>& follow_ups, std::uint64_t epoch);
  void wait_outcome(fetcher::FetchTask task, Instant now, ActionList& actions);
  std::uint32_t report_reception(Tier tier, const fetcher::ReceivedRecord& record, const StoreResult& result,
                                 Instant now, ActionList& actions);
  [[nodiscard]] fetcher::ConditionalFields conditional_fields(Tier tier) const;
  void wait_kick();
  void apply_and_fetch(ApplyTrigger trigger, Instant now, ActionList& actions);
  void tail(bool refresh_first, Instant now, ActionList& actions);

  // The step's inputs.
  void answered(fetcher::BackendAnswer answer, std::uint64_t request_id, Instant now, ActionList& actions);
  void timer_fired(TimerToken token, Instant now, ActionList& actions);
  void sampled(input::EnvironmentSampled sample, Instant now, ActionList& actions);
  [[nodiscard]] bool keeps_cold_start(Instant now) const;

  // Launch health of this run.
  void mark_start(ActionList& actions);
  void clear_attempts(ActionList& actions);

  // Store part.
  compile::VocabularyIdentity identity_;
  UiBundle current_;
  std::optional<BundleCandidate> pending_;
  std::optional<BundleCandidate> awaiting_;
  std::optional<std::uint64_t> own_timers_[2];
  std::uint64_t own_timer_counter_ = 0;
  std::optional<Instant> account_wait_start_;
  std::optional<running::ColdStartMark> cold_start_mark_;
  std::uint64_t generation_counter_ = 0;
  std::uint64_t receipt_sequence_ = 0;
  std::uint32_t account_receptions_ = 0;

  // Worker outbox: the requests handed to the worker and not yet answered.
  std::set<std::uint64_t> outstanding_;
  std::uint64_t next_number_ = 1;
  std::deque<StoreRequest> store_requests_;
  std::optional<JobSlot> job_;

  // Launch health: the record, its phase (0 none, 1 started, 2 marked, 3
  // closed), whether this launch runs an unconfirmed generation, and a
  // screen-launch note waiting for the worker.
  std::optional<bundle::LaunchHealthRecord> health_;
  std::uint8_t health_phase_ = 0;
  bool trial_ = false;
  bool launch_note_deferred_ = false;
  std::optional<std::uint64_t> deferred_until_;
  bool cold_start_flag_ = false;

  // Account part.
  std::optional<event::AccountSignedIn> account_;
  std::uint64_t epoch_ = 0;
  bool account_requested_ = false;
  std::map<Tier, Pair> installed_;
  std::map<Tier, Pair> stored_;
  std::optional<bundle::ChunkManifest> stored_public_manifest_;
  std::shared_ptr<const bundle::ChunkManifest> start_public_manifest_;
  std::optional<bundle::ChunkManifest> stored_account_manifest_;
  std::optional<std::pair<std::string, std::string>> held_seed_key_;  // account, seed id
  std::optional<std::pair<std::string, std::string>> seed_key_request_;
  bool seed_problem_reported_ = false;

  fetcher::BundleFetcher fetcher_;
  std::optional<running::Moment> last_moment_;
  std::vector<running::StoreResult> results_;
};

}  // namespace tavrin::interpreter::delivery
