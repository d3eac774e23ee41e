#include "core/interpreter/src/runtime/definition_delivery/delivery_state.h"

#include "core/base/log_words.h"
#include "core/base/panic.h"

namespace tavrin::interpreter::delivery {

using fetcher::AccountSlot;
using fetcher::PublicPhase;
using fetcher::TaskCode;
using Kind = fetcher::PublicPhase::Kind;

namespace {

constexpr Duration kSettleDelay = std::chrono::milliseconds(800);
constexpr Duration kShortColdStart = std::chrono::milliseconds(800);
constexpr Duration kLongColdStart = std::chrono::seconds(15);
constexpr Duration kTierRecordDelay = std::chrono::seconds(5);
constexpr Duration kForegroundRefetch = std::chrono::seconds(60);
constexpr Duration kSampleWindow = std::chrono::seconds(5);

std::uint64_t raise(std::uint64_t& counter) {
  if (counter == UINT64_MAX) base::panic("a definition delivery counter overflowed");
  return ++counter;
}

std::string millis_text(Duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// The text up to the first line feed (a final line feed ignored).
std::string_view first_line(std::string_view body) {
  const auto end = body.find('\n');
  return end == std::string_view::npos ? body : body.substr(0, end);
}

std::optional<bundle::ChunkManifest> manifest_of(std::string_view body) {
  auto manifest = bundle::parse_manifest(first_line(body));
  if (!manifest) return std::nullopt;
  return std::move(*manifest);
}

void notify(ActionList& actions, action::NotifyHost::Kind kind, bool flag = false) {
  actions.emplace_back(action::NotifyHost{kind, {}, flag});
}

}  // namespace

bool DemandSample::empty() const {
  if (!tiers.empty()) return false;
  for (const auto& entry : entries) {
    if (!entry.empty()) return false;
  }
  return true;
}

namespace {

std::string report_text(const DeliveryReport& report, bool for_log) {
  std::string text = "definitions " + report.name;
  for (const auto& [key, value] : report.fields) {
    text += " " + key + "=" + (for_log && key == "error" ? log_words::safe_word(value) : value);
  }
  return text;
}

}  // namespace

std::string DeliveryReport::line() const { return report_text(*this, false); }

std::string DeliveryReport::log_line() const { return report_text(*this, true); }

const std::string* DeliveryReport::field(std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return &value;
  }
  return nullptr;
}

DeliveryReport fallback_event(const bundle::FallbackReport& report) {
  const bool with_tier = report.reason == "launch_unproven" || report.reason == "validation_failed" ||
                         report.reason == "write_failed";
  return fetcher::fallback_report(report.reason, with_tier ? std::optional<Tier>(report.tier) : std::nullopt,
                                  report.error);
}

std::string_view trigger_word(ApplyTrigger trigger) {
  static constexpr std::string_view kWords[] = {"cold_start",      "foreground_return", "arrival",
                                                "session_start",   "background_entry",  "account_wait",
                                                "account_wait_seed", "account_wait_stored"};
  return kWords[static_cast<std::size_t>(trigger)];
}

DeliveryState::DeliveryState(DeliveryBegin begin, Instant now, ActionList& actions)
    : identity_(std::move(begin.load.identity)),
      current_(std::move(begin.start)),
      next_number_(begin.first_number),
      health_(std::move(begin.health)),
      seed_key_request_(std::move(begin.seed_key_request)) {
  // The run's launch-health record exists even when none was read at start.
  if (!health_) health_ = bundle::LaunchHealthRecord{};
  fetcher_.identity_text = std::move(begin.identity_text);
  fetcher_.platform = begin.platform;
  if (health_ && health_->launch && health_->launch->tier == current_.tier() &&
      health_->launch->generation == current_.generation() && health_->launch->unproven == 1) {
    cold_start_flag_ = true;
  }
  cold_start_mark_ = running::ColdStartMark{elapsed_since(begin.created, now), current_.tier(), begin.source};
  for (const auto& problem : begin.load.problems) {
    actions.emplace_back(action::SendReport{fetcher::fallback_report("cache_corrupt", std::nullopt, problem)});
  }
  if (begin.load.seed_problem) {
    actions.emplace_back(
        action::SendReport{fetcher::fallback_report("seed_unreadable", std::nullopt, *begin.load.seed_problem)});
    seed_problem_reported_ = true;
  }
  stored_public_manifest_ = std::move(begin.load.stored_public_manifest);
  stored_account_manifest_ = std::move(begin.load.loaded_account_manifest);
  if (stored_public_manifest_) {
    stored_[Tier::Public] = Pair{stored_public_manifest_->generation, stored_public_manifest_->order};
  }
  if (stored_account_manifest_) {
    stored_[Tier::Account] = Pair{stored_account_manifest_->generation, stored_account_manifest_->order};
  }
  start_public_manifest_ = std::move(begin.seed_manifest);
  if (begin.account) forget_seed_key(*begin.account, actions);
  refresh(now, actions);
}

bool DeliveryState::idle() const { return outstanding_.empty() && !job_; }

std::size_t DeliveryState::program_entry_count() const {
  const auto& definition = current_.definition;
  if (!definition || !definition->source) return 0;
  std::set<std::string> components(definition->source->component_names().begin(),
                                   definition->source->component_names().end());
  for (const auto& reference : definition->navigation.references) components.insert(reference.second);
  return components.size() + definition->source->screen_names().size();
}

// ---- Store rules ----

void DeliveryState::receive(UiBundle bundle, BundleOrigin origin, Instant now, ActionList& actions) {
  if (current_.tier() == Tier::Account && bundle.tier() == Tier::Public) return;
  if (bundle.tier() == current_.tier() && bundle.generation() == current_.generation() &&
      bundle.identity == current_.identity) {
    if (pending_ && pending_->bundle.tier() == bundle.tier()) pending_.reset();
    return;
  }
  const std::uint64_t sequence = raise(receipt_sequence_);
  BundleCandidate candidate{std::move(bundle), now, sequence, origin};
  const Tier tier = candidate.bundle.tier();
  if (tier == Tier::Account) {
    awaiting_.reset();
    own_timers_[0].reset();
  }
  const bool fit = fits(candidate.bundle);
  const auto wait_trigger = static_cast<ApplyTrigger>(5 + static_cast<std::uint8_t>(origin));
  if (account_wait_start_ && tier == Tier::Account) {
    if (fit && current_.tier() == Tier::Public) {
      pending_.reset();
      apply(std::move(candidate), wait_trigger, std::nullopt, now, actions);
      return;
    }
    if (fit && cold_start_mark_) {
      pending_.reset();
      apply(std::move(candidate), ApplyTrigger::ColdStart, std::nullopt, now, actions);
      return;
    }
  } else {
    if (fit && cold_start_mark_) {
      pending_.reset();
      apply(std::move(candidate), ApplyTrigger::ColdStart, std::nullopt, now, actions);
      return;
    }
    if (tier == Tier::Public && pending_ && pending_->bundle.tier() == Tier::Account) return;
  }
  pending_ = std::move(candidate);
  actions.emplace_back(action::SampleEnvironment{});
}

void DeliveryState::apply(BundleCandidate candidate, ApplyTrigger trigger, std::optional<Instant> received_at,
                          Instant now, ActionList& actions) {
  if (candidate.bundle.tier() == Tier::Account && pending_ && pending_->bundle.tier() == Tier::Public) pending_.reset();
  const Duration waited = received_at ? elapsed_since(*received_at, now) : Duration{0};
  install(std::move(candidate.bundle), trigger, waited, actions);
}

void DeliveryState::install(UiBundle bundle, std::optional<ApplyTrigger> trigger, Duration waited,
                            ActionList& actions) {
  current_ = std::move(bundle);
  const std::uint64_t generation = raise(generation_counter_);
  if (trigger) {
    actions.emplace_back(action::SendReport{DeliveryReport{
        "ui_definitions_apply",
        {{"trigger", std::string(trigger_word(*trigger))},
         {"tier", std::string(bundle::tier_word(current_.tier()))},
         {"generation", current_.generation()},
         {"pending_ms", millis_text(waited)}}}});
    results_.emplace_back(Applied{*trigger});
  }
  actions.emplace_back(action::DeliverProgram{current_.definition, bundle::BundleSource::Fetched, generation});
}

bool DeliveryState::promote_awaiting(Instant now, ActionList& actions) {
  if (!account_wait_start_ || current_.tier() != Tier::Public || !awaiting_ || !fits(awaiting_->bundle)) return false;
  BundleCandidate candidate = std::move(*awaiting_);
  awaiting_.reset();
  own_timers_[0].reset();
  const Instant received = candidate.received_at;
  apply(std::move(candidate), ApplyTrigger::AccountWaitSeed, received, now, actions);
  return true;
}

bool DeliveryState::promote_pending_account(Instant now, ActionList& actions) {
  if (!account_wait_start_ || current_.tier() != Tier::Public || !pending_ ||
      pending_->bundle.tier() != Tier::Account || !fits(pending_->bundle)) {
    return false;
  }
  BundleCandidate candidate = std::move(*pending_);
  pending_.reset();
  const auto trigger = static_cast<ApplyTrigger>(5 + static_cast<std::uint8_t>(candidate.origin));
  const Instant received = candidate.received_at;
  apply(std::move(candidate), trigger, received, now, actions);
  return true;
}

void DeliveryState::arm_settle_timer(Instant now, ActionList& actions) {
  if (!account_wait_start_ || !awaiting_ || account_receptions_ != 0) return;
  const Instant base = std::max(*account_wait_start_, awaiting_->received_at);
  Duration delay = kSettleDelay;
  if (now > base) {
    const Duration elapsed = now - base;
    delay = elapsed >= std::chrono::seconds(1) ? Duration{0} : std::max(Duration{0}, kSettleDelay - elapsed);
  }
  const std::uint64_t id = raise(own_timer_counter_);
  own_timers_[0] = id;
  actions.emplace_back(action::StartTimer{TimerToken{false, id, 0}, delay, std::nullopt});
}

void DeliveryState::set_account(std::optional<event::AccountSignedIn> account, Instant now, ActionList& actions) {
  raise(epoch_);
  const bool had_account = account_.has_value();
  account_ = std::move(account);
  account_requested_ = false;
  installed_.erase(Tier::Account);
  awaiting_.reset();
  own_timers_[0].reset();
  if (had_account) {
    stored_account_manifest_.reset();
    stored_.erase(Tier::Account);
    if (pending_ && pending_->bundle.tier() == Tier::Account) pending_.reset();
    store_requests_.emplace_back(store_request::DropAccountTier{});
  }
  refresh(now, actions);
}

void DeliveryState::arm_deadline(ActionList& actions) {
  if (!fetcher_.wait_active() || fetcher_.wait.hold != 2 || current_.tier() != Tier::Public) return;
  if (fetcher_.refused_epoch == epoch_) return;
  fetcher_.arm_timer(1, fetcher::kAccountWaitDeadline, actions);
}

// ---- The pump and the worker ----

std::uint64_t DeliveryState::queue_store(bundle::StoreCommandBody body, ActionList& actions) {
  const std::uint64_t number = next_number_;
  raise(next_number_);
  outstanding_.insert(number);
  actions.emplace_back(action::QueueForWorker{bundle::StoreCommand{number, std::move(body)}});
  return number;
}

std::uint64_t DeliveryState::queue_compile(compile::ChunkSet chunks, compile::VocabularyIdentity identity,
                                           ActionList& actions) {
  const std::uint64_t number = next_number_;
  raise(next_number_);
  outstanding_.insert(number);
  actions.emplace_back(action::QueueForWorker{
      std::make_unique<CompileRequest>(CompileRequest{std::move(chunks), std::move(identity), number})});
  return number;
}

void DeliveryState::refresh(Instant now, ActionList& actions) {
  // TODO: a store load started by the running delivery (the signed-in
  // account's stored data) holds the pump while it runs.
  while (idle() && !store_requests_.empty()) {
    StoreRequest request = std::move(store_requests_.front());
    store_requests_.pop_front();
    start_request(std::move(request), now, actions);
  }
}

void DeliveryState::end_reception_at_once(const store_request::ReceiveBody& request, Instant now,
                                          ActionList& actions) {
  lower_account_receptions(request.current_account, now, actions);
  results_.emplace_back(ReceptionSkipped{request.epoch, request.tier});
}

void DeliveryState::start_request(StoreRequest request, Instant now, ActionList& actions) {
  if (auto* receive_body = std::get_if<store_request::ReceiveBody>(&request)) {
    auto manifest = manifest_of(receive_body->body);
    if (receive_body->tier == Tier::Account && (!account_ || receive_body->epoch != epoch_)) {
      end_reception_at_once(*receive_body, now, actions);
      return;
    }
    if (manifest && manifest->tier == receive_body->tier && holds_generation(manifest->tier, manifest->generation)) {
      record_installed(manifest->tier, manifest->generation, manifest->order);
      end_reception_at_once(*receive_body, now, actions);
      return;
    }
    Reception reception{now, receive_body->tier, receive_body->epoch, receive_body->current_account, {}};
    if (manifest) reception.named = Pair{manifest->generation, manifest->order};
    const std::uint64_t number =
        queue_store(bundle::ReceiveCommand{std::move(receive_body->body), receive_body->tier}, actions);
    job_ = JobSlot{ValidateReceived{identity_, std::move(reception)}, number, false};
  } else if (auto* keep = std::get_if<store_request::KeepSeedKey>(&request)) {
    if (!account_ || keep->epoch != epoch_ || keep->account != account_->account) return;
    const std::uint64_t number = queue_store(
        bundle::SeedKeyArrivedCommand{bundle::SeedKeyRecord{keep->account, keep->seed_id, keep->key}, false},
        actions);
    job_ = JobSlot{OpenSeed{keep->seed_id, keep->account, keep->epoch}, number, false};
  } else if (std::holds_alternative<store_request::OpenAccountData>(request)) {
    // TODO: opening the signed-in account's stored data and loading it in
    // the running state; until then the account tier arrives by fetching.
  } else if (std::holds_alternative<store_request::DropAccountTier>(request)) {
    queue_store(bundle::DropAccountTierCommand{}, actions);
    held_seed_key_.reset();
  } else if (auto* recompile = std::get_if<store_request::Recompile>(&request)) {
    if (recompile->identity == current_.identity) {
      recompile_pending(recompile->identity, now, actions);
      return;
    }
    const std::uint64_t number = queue_compile(current_.chunks, recompile->identity, actions);
    job_ = JobSlot{RecompileCurrent{recompile->identity, generation_counter_}, number, true};
  }
}

void DeliveryState::take_worker_outcome(CompileOutcome outcome, Instant now, ActionList& actions) {
  const bool stored = std::holds_alternative<CompileOutcome::Stored>(outcome.value);
  const std::uint64_t number =
      stored ? std::get<CompileOutcome::Stored>(outcome.value).reply.request : outcome.ticket;
  if (outstanding_.erase(number) == 0) return;
  if (launch_note_deferred_ && outstanding_.empty()) {
    launch_note_deferred_ = false;
    notify(actions, action::NotifyHost::Kind::ScreenLaunchMarked);
  }
  if (!job_ || job_->number != number || job_->compile == stored) return;
  Job job = std::move(job_->job);
  job_.reset();
  if (stored) {
    stored_outcome(std::move(job), std::move(std::get<CompileOutcome::Stored>(outcome.value).reply), now, actions);
    return;
  }
  Expected<std::shared_ptr<const compile::LoadedDefinition>, std::string> compiled = tl::unexpected(std::string());
  if (auto* done = std::get_if<CompileOutcome::Compiled>(&outcome.value)) {
    compiled = done->definition;
  } else {
    compiled = tl::unexpected(std::move(std::get<CompileOutcome::Failed>(outcome.value).text));
  }
  compile_outcome(std::move(job), std::move(compiled), now, actions);
}

void DeliveryState::lower_account_receptions(bool current_account, Instant now, ActionList& actions) {
  if (!current_account) return;
  if (account_receptions_ > 0) --account_receptions_;
  arm_settle_timer(now, actions);
}

void DeliveryState::compile_outcome(Job job,
                                    Expected<std::shared_ptr<const compile::LoadedDefinition>, std::string> outcome,
                                    Instant now, ActionList& actions) {
  if (auto* received = std::get_if<CompileReceived>(&job)) {
    const Reception& reception = received->reception;
    if (outcome) {
      std::optional<std::string> owner;
      if (reception.tier == Tier::Account && account_) owner = account_->account;
      const std::uint64_t number = queue_store(
          bundle::StoreCommandStore{bundle::CompleteBundle{received->chunks.manifest, received->chunks.chunks}, owner},
          actions);
      UiBundle bundle{std::move(received->chunks), std::move(received->identity), std::move(*outcome)};
      job_ = JobSlot{WriteReceived{std::move(bundle), reception, now}, number, false};
      return;
    }
    const auto& manifest = *received->chunks.manifest;
    if (reception.tier == Tier::Public || reception.epoch == epoch_) {
      record_installed(reception.tier, manifest.generation, manifest.order);
    }
    lower_account_receptions(reception.current_account, now, actions);
    results_.emplace_back(ReceptionFailure{0, outcome.error(), reception.epoch, reception.tier});
  } else if (auto* seed = std::get_if<CompileSeed>(&job)) {
    if (outcome) {
      if (seed->epoch != epoch_) return;
      stored_account_manifest_ = *seed->chunks.manifest;
      UiBundle bundle{std::move(seed->chunks), identity_, std::move(*outcome)};
      if (current_.tier() != Tier::Account && fits(bundle)) {
        awaiting_ = BundleCandidate{std::move(bundle), now, raise(receipt_sequence_), BundleOrigin::Seed};
        arm_settle_timer(now, actions);
      }
      return;
    }
    queue_store(bundle::DiscardTierCommand{Tier::Account}, actions);
    if (!seed_problem_reported_) {
      seed_problem_reported_ = true;
      actions.emplace_back(action::SendReport{fetcher::fallback_report("seed_unreadable", std::nullopt, outcome.error())});
    }
  } else if (auto* recompile = std::get_if<RecompileCurrent>(&job)) {
    if (outcome && identity_ == recompile->identity && generation_counter_ == recompile->generation_counter) {
      UiBundle again{current_.chunks, recompile->identity, std::move(*outcome)};
      install(std::move(again), std::nullopt, Duration{0}, actions);
    }
    recompile_pending(identity_, now, actions);
  }
}

void DeliveryState::stored_outcome(Job job, bundle::StoreReply reply, Instant now, ActionList& actions) {
  if (auto* validate = std::get_if<ValidateReceived>(&job)) {
    auto* received = std::get_if<bundle::ReceivedReply>(&reply.body);
    if (received == nullptr) return;
    const Reception& reception = validate->reception;
    if (!received->bundle) {
      if (received->held_public || received->held_account) {
        stored_public_manifest_ = received->held_public;
        if (received->held_account) stored_account_manifest_ = received->held_account;
      } else if (reception.named && (reception.tier == Tier::Public || reception.epoch == epoch_)) {
        record_installed(reception.tier, reception.named->generation, reception.named->order);
      }
      lower_account_receptions(reception.current_account, now, actions);
      results_.emplace_back(ReceptionFailure{0, received->bundle.error().describe(), reception.epoch, reception.tier});
      return;
    }
    compile::ChunkSet chunks{received->bundle->manifest, std::move(received->bundle->chunks)};
    const std::uint64_t number = queue_compile(chunks, validate->identity, actions);
    job_ = JobSlot{CompileReceived{std::move(chunks), std::move(validate->identity), reception}, number, true};
  } else if (auto* write = std::get_if<WriteReceived>(&job)) {
    auto* stored = std::get_if<bundle::StoredReply>(&reply.body);
    if (stored == nullptr) return;
    const Reception& reception = write->reception;
    if (stored->outcome) {
      lower_account_receptions(reception.current_account, now, actions);
      results_.emplace_back(
          ReceptionFailure{1, bundle::describe_store_outcome(stored->outcome), reception.epoch, reception.tier});
      return;
    }
    if (reception.tier == Tier::Account && reception.epoch != epoch_) {
      lower_account_receptions(reception.current_account, now, actions);
      results_.emplace_back(ReceptionSkipped{reception.epoch, reception.tier});
      return;
    }
    const bundle::ChunkManifest& manifest = *write->bundle.chunks.manifest;
    if (reception.tier == Tier::Account) {
      stored_account_manifest_ = manifest;
    } else {
      stored_public_manifest_ = manifest;
    }
    installed_.erase(reception.tier);
    stored_[reception.tier] = Pair{manifest.generation, manifest.order};
    ReceptionSuccess success{manifest.generation,
                             elapsed_since(reception.received_at, write->compiled_at),
                             elapsed_since(write->compiled_at, now),
                             manifest.chunks.size(),
                             reception.epoch,
                             reception.tier};
    receive(std::move(write->bundle), BundleOrigin::Fetched, now, actions);
    lower_account_receptions(reception.current_account, now, actions);
    results_.emplace_back(std::move(success));
  } else if (auto* open = std::get_if<OpenSeed>(&job)) {
    auto* install_reply = std::get_if<bundle::SeedInstallReply>(&reply.body);
    if (install_reply == nullptr) return;
    held_seed_key_ = std::make_pair(open->account, open->seed_id);
    if (install_reply->installed && !*install_reply->installed) {
      if (!seed_problem_reported_) {
        seed_problem_reported_ = true;
        actions.emplace_back(action::SendReport{
            fetcher::fallback_report("seed_unreadable", std::nullopt, install_reply->installed->error().describe())});
      }
      return;
    }
    if (!install_reply->installed || open->epoch != epoch_) return;
    const bundle::CompleteBundle& opened = **install_reply->installed;
    if (current_.tier() != Tier::Account) {
      compile::ChunkSet chunks{opened.manifest, opened.chunks};
      const std::uint64_t number = queue_compile(chunks, identity_, actions);
      job_ = JobSlot{CompileSeed{std::move(chunks), open->epoch}, number, true};
    } else {
      stored_account_manifest_ = *opened.manifest;
    }
  }
}

void DeliveryState::record_installed(Tier tier, const std::string& generation,
                                     const std::optional<std::string>& order) {
  Pair pair{generation, order};
  if (auto it = installed_.find(tier); it != installed_.end() && it->second.generation == generation &&
                                       it->second.order) {
    pair = it->second;
  } else if (auto stored = stored_.find(tier);
             stored != stored_.end() && stored->second.generation == generation && stored->second.order) {
    pair = stored->second;
  }
  if (auto stored = stored_.find(tier); stored != stored_.end() && stored->second.generation == generation) {
    stored->second = pair;
  }
  installed_[tier] = std::move(pair);
}

bool DeliveryState::holds_generation(Tier tier, const std::string& generation) const {
  if (auto it = installed_.find(tier); it != installed_.end()) {
    if (it->second.generation == generation) return true;
  }
  if (auto it = stored_.find(tier); it != stored_.end()) return it->second.generation == generation;
  return false;
}

bool DeliveryState::account_fetch_needed(const std::optional<fetcher::PublicReference>& reference) const {
  if (!account_) return false;
  std::optional<Pair> held;
  if (auto it = installed_.find(Tier::Account); it != installed_.end()) {
    held = it->second;
  } else if (auto stored = stored_.find(Tier::Account); stored != stored_.end()) {
    held = stored->second;
  } else if (stored_account_manifest_) {
    held = Pair{stored_account_manifest_->generation, stored_account_manifest_->order};
  }
  if (!held) return true;
  if (!reference) return false;
  return !(reference->generation == held->generation && reference->order == held->order);
}

void DeliveryState::forget_seed_key(const std::string& account, ActionList& actions) {
  if (!held_seed_key_ || held_seed_key_->first == account) return;
  held_seed_key_.reset();
  queue_store(bundle::ForgetSeedKeyCommand{}, actions);
}

void DeliveryState::recompile_pending(const compile::VocabularyIdentity& identity, Instant now,
                                      ActionList& actions) {
  // TODO: a pending candidate built for another vocabulary identity is
  // compiled again for the current one. No sender changes the identity
  // within a run, so candidates always fit it.
  recompile_awaiting(identity, now, actions);
}

void DeliveryState::recompile_awaiting(const compile::VocabularyIdentity& identity, Instant now,
                                       ActionList& actions) {
  // TODO: an awaiting seed candidate built for another identity is compiled again.
  (void)identity;
  promote_pending_account(now, actions);
}

// ---- The fetcher's loop ----

fetcher::ConditionalFields DeliveryState::conditional_fields(Tier tier) const {
  fetcher::ConditionalFields fields;
  const bundle::ChunkManifest* public_manifest =
      stored_public_manifest_ ? &*stored_public_manifest_ : start_public_manifest_.get();
  if (auto it = installed_.find(tier); it != installed_.end()) {
    fields.generation = it->second.generation;
    fields.order = it->second.order;
  } else if (auto stored = stored_.find(tier); stored != stored_.end()) {
    fields.generation = stored->second.generation;
    fields.order = stored->second.order;
  } else if (tier == Tier::Public && public_manifest != nullptr) {
    fields.generation = public_manifest->generation;
    fields.order = public_manifest->order;
  } else if (tier == Tier::Account && stored_account_manifest_) {
    fields.generation = stored_account_manifest_->generation;
    fields.order = stored_account_manifest_->order;
  }
  if (public_manifest != nullptr) {
    for (const auto& chunk : public_manifest->chunks) fields.have.push_back(chunk.hash);
  }
  if (tier == Tier::Account && stored_account_manifest_) {
    for (const auto& chunk : stored_account_manifest_->chunks) fields.have.push_back(chunk.hash);
  }
  return fields;
}

void DeliveryState::drain(Instant now, ActionList& actions) {
  while (idle() && store_requests_.empty() && !fetcher_.tasks.empty()) {
    fetcher::FetchTask task = fetcher_.tasks.front();
    fetcher_.tasks.pop_front();
    run_task(task, now, actions);
  }
}

void DeliveryState::run_task(fetcher::FetchTask task, Instant now, ActionList& actions) {
  if (task.code < static_cast<std::uint32_t>(TaskCode::FetchPublic)) {
    wait_outcome(task, now, actions);
    return;
  }
  switch (static_cast<TaskCode>(task.code)) {
    case TaskCode::FetchPublic: {
      if (fetcher_.phase.kind != Kind::Wanted) return;
      fetcher::ConditionalFields fields = conditional_fields(Tier::Public);
      const std::uint64_t id =
          fetcher_.send_request(fetcher::RequestEndpoint::Public, fetcher::conditional_body(fields), nullptr, actions);
      fetcher_.phase = PublicPhase{};
      fetcher_.phase.kind = Kind::Requested;
      fetcher_.phase.generation = std::move(fields.generation);
      fetcher_.phase.order = std::move(fields.order);
      fetcher_.phase.sent = now;
      fetcher_.phase.request_id = id;
      fetcher_.phase.epoch = epoch_;
      return;
    }
    case TaskCode::FetchSeedKey: {
      fetcher::SeedKeySlot* slot = fetcher_.seed_key_slot(task.key);
      if (slot == nullptr || slot->sent) return;
      const bool held = account_ && seed_key_request_ && held_seed_key_ &&
                        held_seed_key_->first == account_->account && held_seed_key_->second == seed_key_request_->first;
      if (!account_ || !seed_key_request_ || held || fetcher_.seed_key_absent || slot->key != epoch_ ||
          fetcher_.refused_epoch == epoch_) {
        std::vector<std::uint8_t> follow_ups = std::move(slot->follow_ups);
        const std::uint64_t epoch = slot->key;
        std::erase_if(fetcher_.seed_key_slots, [&](const auto& s) { return s.key == epoch; });
        run_follow_ups(follow_ups, epoch);
        return;
      }
      const std::uint64_t id = fetcher_.send_request(fetcher::RequestEndpoint::SeedKey, seed_key_request_->second,
                                                     account_->sender, actions);
      slot->sent = true;
      slot->seed_id = seed_key_request_->first;
      slot->account = account_->account;
      slot->sent_at = now;
      slot->request_id = id;
      return;
    }
    case TaskCode::FetchAccount: {
      AccountSlot* slot = fetcher_.account_slot(task.key);
      if (slot == nullptr || slot->state != AccountSlot::State::Ready) return;
      if (fetcher_.refused_epoch == epoch_) {
        complete_slot(task.key, 0, fetcher::kRefusedCode, now, actions);
        return;
      }
      if (!account_) {
        complete_slot(task.key, 0, fetcher::kNothingFetched, now, actions);
        return;
      }
      bool matches = false;
      if (fetcher_.public_reference) {
        const auto installed = installed_.find(Tier::Account);
        const auto stored = stored_.find(Tier::Account);
        const Pair* held = installed != installed_.end() ? &installed->second
                           : stored != stored_.end()      ? &stored->second
                                                          : nullptr;
        matches = held != nullptr && fetcher_.public_reference->generation == held->generation &&
                  fetcher_.public_reference->order == held->order;
      }
      if (task.key != epoch_ || matches) {
        complete_slot(task.key, 0, fetcher::kNothingFetched, now, actions);
        return;
      }
      if (fetcher_.wait_active() && fetcher_.wait.attempts != UINT32_MAX) ++fetcher_.wait.attempts;
      fetcher::ConditionalFields fields = conditional_fields(Tier::Account);
      const std::uint64_t id = fetcher_.send_request(fetcher::RequestEndpoint::Account,
                                                     fetcher::conditional_body(fields), account_->sender, actions);
      slot = fetcher_.account_slot(task.key);
      slot->state = AccountSlot::State::Requested;
      slot->generation = std::move(fields.generation);
      slot->order = std::move(fields.order);
      slot->sent = now;
      slot->request_id = id;
      return;
    }
    case TaskCode::CheckAccountAfterPublic: {
      if (fetcher_.phase.kind != Kind::CheckingAccount) return;
      if (account_fetch_needed(fetcher_.phase.reference)) {
        fetcher_.phase.kind = Kind::AccountChained;
        if (AccountSlot* slot = fetcher_.account_slot(epoch_)) {
          slot->waiters.emplace_back(0, 0);
        } else {
          AccountSlot fresh;
          fresh.waiters.emplace_back(0, 0);
          fresh.key = epoch_;
          fetcher_.account_slots.push_back(std::move(fresh));
          fetcher_.queue(TaskCode::FetchAccount, epoch_);
        }
        return;
      }
      fetcher_.end_public_chain(fetcher_.phase.received.answered, actions);
      return;
    }
    case TaskCode::CheckAccount: {
      if (account_fetch_needed(fetcher_.public_reference) && fetcher_.account_slot(epoch_) == nullptr) {
        AccountSlot fresh;
        fresh.key = epoch_;
        fetcher_.account_slots.push_back(std::move(fresh));
        fetcher_.queue(TaskCode::FetchAccount, epoch_);
      }
      return;
    }
    case TaskCode::FetchForWait: {
      auto& wait = fetcher_.wait;
      if (!fetcher_.wait_active() || wait.id != task.key || wait.fetch != 1) return;
      if (account_ && current_.tier() != Tier::Account) {
        wait.fetch = 2;
        if (AccountSlot* slot = fetcher_.account_slot(epoch_)) {
          slot->waiters.emplace_back(1, wait.id);
        } else {
          AccountSlot fresh;
          fresh.waiters.emplace_back(1, wait.id);
          fresh.state = AccountSlot::State::AwaitingSeedKey;
          fresh.key = epoch_;
          fetcher_.account_slots.push_back(std::move(fresh));
          fetcher_.request_seed_key(epoch_, 2);
        }
      } else {
        wait.fetch = 255;
      }
      return;
    }
  }
}

void DeliveryState::run_follow_ups(const std::vector<std::uint8_t>& follow_ups, std::uint64_t epoch) {
  for (std::uint8_t follow_up : follow_ups) {
    if (follow_up == 0) {
      if (fetcher_.phase.kind == Kind::AwaitingSeedKey) {
        fetcher_.phase.kind = Kind::CheckingAccount;
        fetcher_.queue(TaskCode::CheckAccountAfterPublic);
      }
    } else if (follow_up == 1) {
      fetcher_.queue(TaskCode::CheckAccount);
    } else if (AccountSlot* slot = fetcher_.account_slot(epoch);
               slot != nullptr && slot->state == AccountSlot::State::AwaitingSeedKey) {
      slot->state = AccountSlot::State::Ready;
      fetcher_.queue(TaskCode::FetchAccount, epoch);
    }
  }
}

void DeliveryState::wait_outcome(fetcher::FetchTask task, Instant now, ActionList& actions) {
  auto& wait = fetcher_.wait;
  if (!fetcher_.wait_active() || wait.id != task.key) return;
  wait.fetch = 255;
  if (fetcher_.refused_epoch == epoch_) return;
  const bool failed = task.code == fetcher::kNothingFetched || task.code == fetcher::kFailed;
  const bool retry = task.code < fetcher::kNotModified;
  const bool applied = promote_awaiting(now, actions);
  refresh(now, actions);
  take_store_results(now, actions);
  if (applied) return;
  if (failed) {
    fetcher_.fail_wait(0, now, actions);
  } else if (retry) {
    const Duration delay = fetcher::backoff_delay(wait.backoff);
    if (wait.backoff != UINT64_MAX) ++wait.backoff;
    if (wait.backoff > 4 || fetcher_.network_lost) fetcher_.fail_wait(1, now, actions);
    fetcher_.arm_timer(0, delay, actions, std::make_pair(task.word, task.code));
  }
}

std::uint32_t DeliveryState::report_reception(Tier tier, const fetcher::ReceivedRecord& record,
                                               const StoreResult& result, Instant now, ActionList& actions) {
  if (std::holds_alternative<ReceptionSkipped>(result)) return fetcher::kNothingFetched;
  if (const auto* failure = std::get_if<ReceptionFailure>(&result)) {
    actions.emplace_back(action::SendReport{fetcher::fallback_report(
        failure->reason == 0 ? "validation_failed" : "write_failed", tier, failure->error)});
    return fetcher::kNothingFetched;
  }
  const auto& success = std::get<ReceptionSuccess>(result);
  DeliveryReport report = fetcher::fetch_report(tier, record.elapsed, false);
  report.fields.emplace_back("generation", success.generation);
  report.fields.emplace_back("chunks", std::to_string(success.chunks));
  report.fields.emplace_back("bytes", std::to_string(record.body_length));
  report.fields.emplace_back("validate_ms", millis_text(success.validation));
  report.fields.emplace_back("store_ms", millis_text(success.store));
  report.fields.emplace_back("processing_ms", millis_text(elapsed_since(record.answered, now)));
  actions.emplace_back(action::SendReport{std::move(report)});
  return fetcher::kAccepted;
}

void DeliveryState::take_store_results(Instant now, ActionList& actions) {
  std::vector<StoreResult> results = std::move(results_);
  results_.clear();
  for (auto& result : results) {
    if (const auto* applied = std::get_if<Applied>(&result)) {
      const auto trigger = static_cast<std::uint8_t>(applied->trigger);
      if (trigger < 5) continue;
      if (fetcher_.wait_active()) {
        static constexpr std::string_view kOutcomes[] = {"fetched", "seed", "stored"};
        actions.emplace_back(action::SendReport{DeliveryReport{
            "ui_definitions_account_wait",
            {{"outcome", std::string(kOutcomes[trigger - 5])},
             {"elapsed_ms", millis_text(elapsed_since(*fetcher_.wait.start, now))},
             {"attempts", std::to_string(fetcher_.wait.attempts)}}}});
        fetcher_.timers[0].reset();
        fetcher_.timers[1].reset();
        const std::uint8_t before = fetcher_.wait.hold;
        fetcher_.wait.hold = 2;
        if (before != 2) notify(actions, action::NotifyHost::Kind::AccountTierFailed, false);
      } else {
        fetcher_.timers[0].reset();
        fetcher_.timers[1].reset();
      }
      continue;
    }
    const auto [result_tier, result_epoch] = std::visit(
        [](const auto& r) -> std::pair<Tier, std::uint64_t> {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, Applied>) {
            return {Tier::Public, 0};
          } else {
            return {r.tier, r.epoch};
          }
        },
        result);
    // Plain copies: a lambda below may not capture structured bindings (clang 14).
    const Tier tier = result_tier;
    const std::uint64_t epoch = result_epoch;
    if (tier == Tier::Account) {
      AccountSlot* slot = fetcher_.account_slot(epoch);
      if (slot == nullptr || slot->state != AccountSlot::State::Received) continue;
      AccountSlot taken = std::move(*slot);
      std::erase_if(fetcher_.account_slots, [&](const auto& s) { return s.key == epoch; });
      const std::uint32_t code = report_reception(Tier::Account, taken.received, result, now, actions);
      notify_waiters(taken.waiters, 0, code, actions);
      continue;
    }
    if (fetcher_.phase.kind != Kind::Received) continue;
    PublicPhase phase = std::move(fetcher_.phase);
    fetcher_.phase = PublicPhase{};
    if (fetcher_.cold_start.state == fetcher::ColdStartCheck::State::Running && fetcher_.cold_start.extended) {
      fetcher_.end_cold_start(actions);
    }
    report_reception(Tier::Public, phase.received, result, now, actions);
    std::optional<fetcher::PublicReference> reference;
    if (phase.manifest) reference = fetcher::PublicReference{phase.manifest->generation, phase.manifest->order};
    finish_public(std::move(reference), phase.received.answered, actions);
  }
}

void DeliveryState::complete_slot(std::uint64_t epoch, std::uint64_t word, std::uint32_t code, Instant now,
                                  ActionList& actions) {
  (void)now;
  AccountSlot* slot = fetcher_.account_slot(epoch);
  if (slot == nullptr) return;
  auto waiters = std::move(slot->waiters);
  std::erase_if(fetcher_.account_slots, [&](const auto& s) { return s.key == epoch; });
  notify_waiters(waiters, word, code, actions);
}

void DeliveryState::notify_waiters(const std::vector<std::pair<std::uint8_t, std::uint64_t>>& waiters,
                                   std::uint64_t word, std::uint32_t code, ActionList& actions) {
  for (const auto& [kind, key] : waiters) {
    if (kind == 1) {
      fetcher_.tasks.push_back(fetcher::FetchTask{key, word, code});
    } else if (fetcher_.phase.kind == Kind::AccountChained) {
      std::optional<Instant> answered;
      if (code >= fetcher::kNotModified) answered = fetcher_.phase.received.answered;
      fetcher_.end_public_chain(answered, actions);
    }
  }
}

void DeliveryState::finish_public(std::optional<fetcher::PublicReference> reference, Instant answered,
                                  ActionList& actions) {
  if (!reference) {
    fetcher_.end_public_chain(answered, actions);
    return;
  }
  fetcher_.public_reference = reference;
  if (account_) {
    fetcher_.phase = PublicPhase{};
    fetcher_.phase.kind = Kind::AwaitingSeedKey;
    fetcher_.phase.reference = std::move(*reference);
    fetcher_.phase.received.answered = answered;
    fetcher_.request_seed_key(epoch_, 0);
    return;
  }
  fetcher_.end_public_chain(answered, actions);
}

void DeliveryState::wait_kick() {
  auto& wait = fetcher_.wait;
  if (!fetcher_.wait_active() || (wait.hold != 2 && wait.hold != 1)) return;
  fetcher_.timers[0].reset();
  if (wait.fetch == 255) {
    wait.fetch = 1;
    fetcher_.queue(TaskCode::FetchForWait, wait.id);
  }
}

void DeliveryState::apply_and_fetch(ApplyTrigger trigger, Instant now, ActionList& actions) {
  if (pending_ && fits(pending_->bundle)) {
    BundleCandidate candidate = std::move(*pending_);
    pending_.reset();
    const Instant received = candidate.received_at;
    apply(std::move(candidate), trigger, received, now, actions);
  }
  refresh(now, actions);
  take_store_results(now, actions);
  drain(now, actions);
}

void DeliveryState::tail(bool refresh_first, Instant now, ActionList& actions) {
  if (refresh_first) {
    refresh(now, actions);
    take_store_results(now, actions);
  }
  drain(now, actions);
}

// ---- Events ----

void DeliveryState::mark_start(ActionList& actions) {
  if (health_phase_ != 0) return;
  health_phase_ = 1;
  const bool confirmed = start_public_manifest_ && current_.generation() == start_public_manifest_->generation;
  trial_ = !confirmed;
  if (trial_ && health_) {
    auto& launch = health_->launch;
    if (!launch || launch->generation != current_.generation() || launch->tier != current_.tier()) {
      launch = bundle::LaunchEntry{current_.generation(), 1, current_.tier()};
      queue_store(bundle::RecordLaunchHealthCommand{*health_}, actions);
    }
  }
}

void DeliveryState::clear_attempts(ActionList& actions) {
  if ((health_phase_ != 1 && health_phase_ != 2) || !trial_ || !health_ || !health_->launch ||
      health_->launch->unproven == 0) {
    return;
  }
  health_->launch->unproven = 0;
  queue_store(bundle::RecordLaunchHealthCommand{*health_}, actions);
}

void DeliveryState::take_event(DeliveryEvent event, Instant now, ActionList& actions) {
  std::visit(
      [&](auto& ev) {
        using T = std::decay_t<decltype(ev)>;
        if constexpr (std::is_same_v<T, event::Launch>) {
          auto& check = fetcher_.cold_start;
          if (check.state == fetcher::ColdStartCheck::State::Never) {
            check.state = fetcher::ColdStartCheck::State::Running;
            check.start = now;
            check.minimum = cold_start_flag_ ? kLongColdStart : kShortColdStart;
            check.extended = false;
            fetcher_.want_public();
            fetcher_.arm_timer(2, check.minimum, actions);
          }
          tail(false, now, actions);
        } else if constexpr (std::is_same_v<T, event::WindowOpened>) {
          const bool was_unmarked = health_phase_ == 0;
          const bool quiet = outstanding_.empty();
          mark_start(actions);
          if (was_unmarked) {
            if (quiet) {
              notify(actions, action::NotifyHost::Kind::ScreenLaunchMarked);
            } else {
              launch_note_deferred_ = true;
            }
          }
          tail(true, now, actions);
        } else if constexpr (std::is_same_v<T, event::LaunchMarked>) {
          if (health_phase_ != 2) {
            const bool was_started = health_phase_ == 1;
            health_phase_ = 2;
            if (!was_started) trial_ = false;
            if (health_ && health_->launch && trial_ && health_->launch->unproven != 0) {
              const std::uint64_t id = raise(own_timer_counter_);
              own_timers_[1] = id;
              actions.emplace_back(action::StartTimer{TimerToken{false, id, 1}, kTierRecordDelay, std::nullopt});
            }
          }
          tail(true, now, actions);
        } else if constexpr (std::is_same_v<T, event::DemandSettled>) {
          last_moment_ = running::Moment{now, ev.word, ev.demand.empty()};
          const std::size_t count = program_entry_count();
          if (cold_start_mark_) {
            const running::ColdStartMark mark = *cold_start_mark_;
            cold_start_mark_.reset();
            actions.emplace_back(action::SendReport{DeliveryReport{
                "ui_definitions_load",
                {{"source", std::string(bundle::source_word(mark.source))},
                 {"tier", std::string(bundle::tier_word(mark.tier))},
                 {"entries_compiled", std::to_string(std::min<std::size_t>(count, UINT32_MAX))},
                 {"elapsed_ms", millis_text(mark.duration)}}}});
          }
          tail(true, now, actions);
        } else if constexpr (std::is_same_v<T, event::WaitReleased>) {
          arm_deadline(actions);
          tail(false, now, actions);
        } else if constexpr (std::is_same_v<T, event::ForegroundReturned>) {
          last_moment_ = running::Moment{now, ev.word, ev.demand.empty()};
          arm_deadline(actions);
          wait_kick();
          const auto& last = fetcher_.last_public;
          const bool stale = last.kind != fetcher::LastPublicAnswer::Kind::At ||
                             (now >= last.at && now - last.at >= kForegroundRefetch);
          if (stale) fetcher_.want_public();
          tail(false, now, actions);
          if (ev.demand.empty()) apply_and_fetch(ApplyTrigger::ForegroundReturn, now, actions);
        } else if constexpr (std::is_same_v<T, event::SessionStarted>) {
          last_moment_ = running::Moment{now, ev.word, ev.demand.empty()};
          if (ev.demand.empty()) apply_and_fetch(ApplyTrigger::SessionStart, now, actions);
        } else if constexpr (std::is_same_v<T, event::BackgroundEntered>) {
          fetcher_.timers[1].reset();
          if (health_phase_ == 2) {
            clear_attempts(actions);
            own_timers_[1].reset();
          } else {
            health_phase_ = 3;
          }
          tail(true, now, actions);
          bool background_only = true;
          for (std::uint8_t tier : ev.demand.tiers) background_only = background_only && tier == 0;
          for (const auto& entry : ev.demand.entries) {
            for (std::uint8_t byte : entry) background_only = background_only && byte == 4;
          }
          if (background_only) apply_and_fetch(ApplyTrigger::BackgroundEntry, now, actions);
        } else if constexpr (std::is_same_v<T, event::NetworkUsable>) {
          fetcher_.network_lost = false;
          wait_kick();
          if (fetcher_.last_public.kind == fetcher::LastPublicAnswer::Kind::Failed) fetcher_.want_public();
          tail(false, now, actions);
        } else if constexpr (std::is_same_v<T, event::NetworkLost>) {
          fetcher_.network_lost = true;
        } else if constexpr (std::is_same_v<T, event::AccountSignedIn>) {
          set_account(std::move(ev), now, actions);
          take_store_results(now, actions);
          drain(now, actions);
        } else if constexpr (std::is_same_v<T, event::AccountSignedOut>) {
          set_account(std::nullopt, now, actions);
          take_store_results(now, actions);
          drain(now, actions);
        } else if constexpr (std::is_same_v<T, event::AccountReady>) {
          if (account_) {
            account_requested_ = true;
            forget_seed_key(account_->account, actions);
            const bool holds_account = current_.tier() == Tier::Account ||
                                       (pending_ && pending_->bundle.tier() == Tier::Account) || awaiting_;
            if (!holds_account) store_requests_.emplace_back(store_request::OpenAccountData{account_->account, epoch_});
            refresh(now, actions);
            take_store_results(now, actions);
            wait_kick();
            fetcher_.request_seed_key(epoch_, 1);
          }
          drain(now, actions);
        } else if constexpr (std::is_same_v<T, event::AccountWaitChanged>) {
          auto& wait = fetcher_.wait;
          if (fetcher_.wait_active() == ev.wanted) {
            drain(now, actions);
            return;
          }
          raise(fetcher_.wait_counter);
          fetcher_.timers[0].reset();
          fetcher_.timers[1].reset();
          if (fetcher_.wait_active() && wait.hold != 2) notify(actions, action::NotifyHost::Kind::AccountTierFailed);
          if (ev.wanted) {
            wait = fetcher::AccountWait{};
            wait.start = now;
            wait.id = fetcher_.wait_counter;
            if (!account_wait_start_) account_wait_start_ = now;
            if (!promote_pending_account(now, actions)) arm_settle_timer(now, actions);
            refresh(now, actions);
            take_store_results(now, actions);
            if (current_.tier() == Tier::Public && fetcher_.refused_epoch != epoch_) {
              if (!ev.waived) fetcher_.arm_timer(1, fetcher::kAccountWaitDeadline, actions);
              if (fetcher_.wait_active() && wait.fetch == 255) {
                wait.fetch = 1;
                fetcher_.queue(TaskCode::FetchForWait, wait.id);
              }
            }
          } else {
            const std::uint64_t id = wait.id;
            wait = fetcher::AccountWait{};
            wait.id = id;
            account_wait_start_.reset();
            refresh(now, actions);
            take_store_results(now, actions);
          }
          drain(now, actions);
        } else if constexpr (std::is_same_v<T, event::ProgramNeedsChanged>) {
          auto& wait = fetcher_.wait;
          if (fetcher_.wait_active()) {
            if (wait.hold == 2 || wait.hold == 1) {
              wait_kick();
            } else {
              wait.hold = 2;
              notify(actions, action::NotifyHost::Kind::AccountTierFailed);
              if (!ev.flag) fetcher_.arm_timer(1, fetcher::kAccountWaitDeadline, actions);
              if (wait.fetch == 255) {
                wait.fetch = 0;
                fetcher_.want_public();
              }
            }
          }
          drain(now, actions);
        } else if constexpr (std::is_same_v<T, event::IdentityChanged>) {
          identity_ = ev.identity;
          store_requests_.emplace_back(store_request::Recompile{std::move(ev.identity)});
          tail(true, now, actions);
          if (fetcher_.phase.kind == Kind::Idle) {
            fetcher_.want_public();
            drain(now, actions);
          }
        }
      },
      event);
}

// ---- The step ----

void DeliveryState::step(DeliveryInput input, Instant now, ActionList& actions) {
  if (auto* ev = std::get_if<input::Event>(&input)) {
    take_event(std::move(ev->event), now, actions);
    return;
  }
  if (auto* outcome = std::get_if<input::WorkerOutcome>(&input)) {
    take_worker_outcome(std::move(outcome->outcome), now, actions);
    refresh(now, actions);
    take_store_results(now, actions);
  } else if (auto* answer = std::get_if<input::RequestAnswered>(&input)) {
    answered(std::move(answer->answer), answer->request_id, now, actions);
  } else if (auto* timer = std::get_if<input::TimerFired>(&input)) {
    timer_fired(timer->token, now, actions);
  } else if (auto* sample = std::get_if<input::EnvironmentSampled>(&input)) {
    sampled(std::move(*sample), now, actions);
  }
  drain(now, actions);
}

void DeliveryState::answered(fetcher::BackendAnswer answer, std::uint64_t request_id, Instant now,
                             ActionList& actions) {
  auto* response = std::get_if<fetcher::AnswerResponse>(&answer);
  auto refused_now = [&] {
    if (fetcher_.refused_epoch == epoch_) return;
    fetcher_.refused_epoch = epoch_;
    fetcher_.timers[0].reset();
    fetcher_.timers[1].reset();
    if (fetcher_.wait_active()) {
      const std::uint8_t before = fetcher_.wait.hold;
      fetcher_.wait.hold = 2;
      if (before != 2) notify(actions, action::NotifyHost::Kind::AccountTierFailed);
    }
  };
  // The public request.
  if (fetcher_.phase.kind == Kind::Requested && fetcher_.phase.request_id == request_id) {
    PublicPhase sent = std::move(fetcher_.phase);
    fetcher_.phase = PublicPhase{};
    if (response && response->status == 200) {
      fetcher_.phase.kind = Kind::Received;
      fetcher_.phase.manifest = manifest_of(response->body);
      fetcher_.phase.received = fetcher::ReceivedRecord{response->body.size(), elapsed_since(sent.sent, now), now};
      store_requests_.emplace_back(store_request::ReceiveBody{std::move(response->body), Tier::Public, sent.epoch, false});
      refresh(now, actions);
      take_store_results(now, actions);
    } else if (response && response->status == 204) {
      actions.emplace_back(action::SendReport{fetcher::fetch_report(Tier::Public, elapsed_since(sent.sent, now), true)});
      finish_public(fetcher::PublicReference{sent.generation, sent.order}, now, actions);
    } else {
      fetcher_.last_public = fetcher::LastPublicAnswer{fetcher::LastPublicAnswer::Kind::Failed, Instant{0}};
      if (fetcher_.cold_start.state == fetcher::ColdStartCheck::State::Running && !fetcher_.cold_start.extended) {
        fetcher_.end_cold_start(actions);
      }
      if (fetcher_.wait_active() && fetcher_.wait.fetch == 0) {
        fetcher_.wait.fetch = 1;
        fetcher_.queue(TaskCode::FetchForWait, fetcher_.wait.id);
      }
    }
    return;
  }
  // An account request.
  for (auto& slot : fetcher_.account_slots) {
    if (slot.state != AccountSlot::State::Requested || slot.request_id != request_id) continue;
    slot.state = AccountSlot::State::Ready;
    const std::uint64_t epoch = slot.key;
    if (response && response->status == 200) {
      slot.state = AccountSlot::State::Received;
      slot.received = fetcher::ReceivedRecord{response->body.size(), elapsed_since(slot.sent, now), now};
      const bool current = epoch == epoch_;
      if (current) {
        ++account_receptions_;
        own_timers_[0].reset();
      }
      store_requests_.emplace_back(store_request::ReceiveBody{std::move(response->body), Tier::Account, epoch, current});
      refresh(now, actions);
      take_store_results(now, actions);
      return;
    }
    if (response && response->status == 204) {
      if (slot.generation && holds_generation(Tier::Account, *slot.generation)) {
        complete_slot(epoch, 0, fetcher::kNothingFetched, now, actions);
      } else {
        actions.emplace_back(
            action::SendReport{fetcher::fetch_report(Tier::Account, elapsed_since(slot.sent, now), true)});
        complete_slot(epoch, 0, fetcher::kNotModified, now, actions);
      }
    } else if (auto* later = std::get_if<fetcher::AnswerRetryLater>(&answer)) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(later->delay);
      const auto nanos = static_cast<std::uint32_t>((later->delay - seconds).count());
      complete_slot(epoch, static_cast<std::uint64_t>(seconds.count()), nanos, now, actions);
    } else if (std::holds_alternative<fetcher::AnswerRefused>(answer)) {
      if (epoch == epoch_) refused_now();
      complete_slot(epoch, 0, fetcher::kRefusedCode, now, actions);
    } else {
      complete_slot(epoch, 0, fetcher::kFailed, now, actions);
    }
    return;
  }
  // A seed-key request.
  for (auto it = fetcher_.seed_key_slots.begin(); it != fetcher_.seed_key_slots.end(); ++it) {
    if (!it->sent || it->request_id != request_id) continue;
    fetcher::SeedKeySlot slot = std::move(*it);
    fetcher_.seed_key_slots.erase(it);
    std::uint16_t status = 0;
    if (response) {
      status = response->status;
    } else if (auto* later = std::get_if<fetcher::AnswerRetryLater>(&answer)) {
      status = later->status.value_or(0);
    } else if (auto* failure = std::get_if<fetcher::AnswerTransportFailure>(&answer)) {
      status = failure->status.value_or(0);
    } else {
      status = 403;
    }
    actions.emplace_back(action::SendReport{DeliveryReport{"ui_definitions_seed_key", {{"status", std::to_string(status)}}}});
    if (response && response->status == 200) {
      if (auto key = fetcher::parse_seed_key_answer(response->body)) {
        store_requests_.emplace_back(
            store_request::KeepSeedKey{slot.seed_id, slot.account, bundle::SeedKeyBytes{*key}, slot.key});
        refresh(now, actions);
        take_store_results(now, actions);
      }
    } else if (response && response->status == 404) {
      fetcher_.seed_key_absent = true;
    } else if (std::holds_alternative<fetcher::AnswerRefused>(answer)) {
      if (slot.key == epoch_) refused_now();
    }
    run_follow_ups(slot.follow_ups, slot.key);
    return;
  }
}

bool DeliveryState::keeps_cold_start(Instant now) const {
  (void)now;
  const auto& phase = fetcher_.phase;
  const auto& check = fetcher_.cold_start;
  if (phase.kind != Kind::Received || !phase.manifest || phase.manifest->tier == Tier::Account) return false;
  if (phase.received.answered > check.start + check.minimum) return false;
  if (!cold_start_mark_ || current_.tier() == Tier::Account) return false;
  if (job_) {
    const compile::VocabularyIdentity* identity = nullptr;
    if (const auto* validate = std::get_if<ValidateReceived>(&job_->job)) identity = &validate->identity;
    if (const auto* compile = std::get_if<CompileReceived>(&job_->job)) identity = &compile->identity;
    if (const auto* write = std::get_if<WriteReceived>(&job_->job)) identity = &write->bundle.identity;
    if (identity != nullptr && !(*identity == identity_)) return false;
  }
  const std::string& generation = phase.manifest->generation;
  if (generation == current_.generation() && current_.identity == identity_) return false;
  return !holds_generation(Tier::Public, generation);
}

void DeliveryState::timer_fired(TimerToken token, Instant now, ActionList& actions) {
  if (token.fetcher) {
    if (token.slot > 3 || fetcher_.timers[token.slot] != token.id) return;
    fetcher_.timers[token.slot].reset();
    auto& check = fetcher_.cold_start;
    switch (token.slot) {
      case 0:
        if (fetcher_.network_lost) {
          fetcher_.fail_wait(1, now, actions);
        } else if (fetcher_.wait_active() && fetcher_.wait.fetch == 255) {
          fetcher_.wait.fetch = 1;
          fetcher_.queue(TaskCode::FetchForWait, fetcher_.wait.id);
        }
        break;
      case 1:
        if (fetcher_.wait_active() && fetcher_.wait.hold == 2) fetcher_.fail_wait(1, now, actions);
        break;
      case 2: {
        if (check.state != fetcher::ColdStartCheck::State::Running) break;
        const Duration limit = std::max(check.minimum, kLongColdStart);
        const Duration since = elapsed_since(check.start, now);
        const Duration remaining = since >= limit ? Duration{0} : limit - since;
        if (remaining > Duration{0} && keeps_cold_start(now)) {
          check.extended = true;
          fetcher_.arm_timer(3, remaining, actions);
        } else {
          fetcher_.end_cold_start(actions);
        }
        break;
      }
      default:
        if (check.state == fetcher::ColdStartCheck::State::Running) fetcher_.end_cold_start(actions);
        break;
    }
    return;
  }
  if (token.slot > 1 || own_timers_[token.slot] != token.id) return;
  own_timers_[token.slot].reset();
  if (token.slot == 1) {
    clear_attempts(actions);
  } else {
    promote_awaiting(now, actions);
  }
  refresh(now, actions);
  take_store_results(now, actions);
}

void DeliveryState::sampled(input::EnvironmentSampled sample, Instant now, ActionList& actions) {
  if (!last_moment_) return;
  const running::Moment moment = *last_moment_;
  if (elapsed_since(moment.at, now) > kSampleWindow) return;
  if (!moment.empty || sample.word != moment.word || sample.flag || !sample.demand.empty()) return;
  apply_and_fetch(ApplyTrigger::Arrival, now, actions);
}

}  // namespace tavrin::interpreter::delivery
