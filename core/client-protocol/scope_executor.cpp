#include "core/client-protocol/scope_executor.h"

#include <chrono>
#include <limits>
#include <utility>

#include "core/base/json_text.h"
#include "core/base/panic.h"
#include "core/client-protocol/account_answer.h"
#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/answer_body_bounds.h"
#include "core/client-protocol/retry_schedule.h"
#include "core/client-protocol/store_jobs.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol {
namespace {

namespace as = account_scope;

constexpr char kStateKey[] = "account.state";
constexpr char kSubmissionsKey[] = "account.submissions";
// The bound of each closing stage that waits on others (a participant's end,
// the flush of the queued writes).
constexpr auto kCloseStageLimit = std::chrono::milliseconds(1500);

std::optional<std::string> text_member(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr || !value->as_str()) return std::nullopt;
  return std::string(*value->as_str());
}

AccountScopeState view_of(const as::AccountScopeMachine& machine) {
  AccountScopeState state;
  if (!machine.scope()) {
    state.phase = ScopeExecutor::kEndedPhase;
    return state;
  }
  state.phase = AccountScopeState::live_phase;
  if (const auto& document = machine.scope()->document) {
    state.character_room_id = text_member(document->body, "character_room_id").value_or("");
    state.account_rev = document->revision;
    state.account_lineage = document->epoch;
    const json::JsonValue* onboarding = document->body.get("onboarding");
    const json::JsonValue* kinds = onboarding == nullptr ? nullptr : onboarding->get("reconsent_required_kinds");
    if (const json::JsonArray* items = kinds == nullptr ? nullptr : kinds->as_array()) {
      for (const json::JsonValue& item : *items) {
        if (const auto text = item.as_str()) state.reconsent_required_kinds.emplace_back(*text);
      }
    }
  }
  return state;
}

// The scope's end as a stop condition over its state watch.
class ScopeEndCondition final : public runtime::StopCondition {
 public:
  explicit ScopeEndCondition(runtime::WatchReceiver<AccountScopeState> state) : state_(std::move(state)) {}
  bool is_stopped() override { return !state_.borrow()->is_live(); }
  runtime::Async<void> wait_stopped() override {
    auto state = state_;
    while (state.borrow()->is_live()) {
      const bool alive = co_await state.changed();
      // A publisher that went away means the scope is gone.
      if (!alive) co_return;
    }
  }

 private:
  runtime::WatchReceiver<AccountScopeState> state_;
};

// A stop that holds once `limit` passed on the clock of the waiting task.
class AfterLimit final : public runtime::StopCondition {
 public:
  explicit AfterLimit(std::chrono::milliseconds limit) : limit_(limit) {}
  bool is_stopped() override { return false; }
  runtime::Async<void> wait_stopped() override {
    co_await runtime::sleep_for(std::chrono::duration_cast<runtime::Clock::duration>(limit_));
  }

 private:
  std::chrono::milliseconds limit_;
};

// Waits for `work`, at most `limit`; work that runs longer is abandoned.
runtime::Async<void> bounded(runtime::Async<void> work, std::chrono::milliseconds limit) {
  auto stop = std::make_shared<AfterLimit>(limit);
  (void)co_await runtime::race_stop(std::move(stop), std::move(work));
}

// Tasks are spawned under the scope lock and may start at once inside the
// spawn; a task that comes back to the scope first leaves that spawn (one
// empty job on the blocking pool), so that it never waits for the lock that
// its own spawner holds.
runtime::Async<void> leave_spawn() {
  auto nothing = [] {};
  (void)co_await runtime::run_blocking(std::move(nothing));
}

runtime::Async<void> await_flush(runtime::OneshotReceiver<bool> receiver) { (void)co_await receiver.recv(); }

}  // namespace

json::JsonValue account_state_json(const as::AccountDocument& document) {
  json::JsonObject object;
  object.insert("user_id", json::JsonValue::from_str(document.account_id));
  if (document.epoch) object.insert("account_lineage", json::JsonValue::from_number(static_cast<double>(*document.epoch)));
  object.insert("account_rev", json::JsonValue::from_number(static_cast<double>(document.revision)));
  for (const char* key : {"entry", "onboarding", "market", "character_room_id"}) {
    if (const json::JsonValue* value = document.body.get(key)) object.insert(key, *value);
  }
  return json::JsonValue::from_object(std::move(object));
}

std::optional<as::Submission> submission_from_json(const json::JsonValue& value) {
  const auto kind = text_member(value, "kind");
  auto text = text_member(value, "value");
  auto target = text_member(value, "target");
  if (!kind || !text || !target) return std::nullopt;
  for (const auto candidate : {as::SubmissionKind::display_name, as::SubmissionKind::birthday,
                               as::SubmissionKind::character_name}) {
    if (*kind == as::submission_kind_name(candidate)) return as::Submission{std::move(*text), std::move(*target), candidate};
  }
  return std::nullopt;
}

std::vector<as::Submission> submissions_from_json(const std::optional<json::JsonValue>& value) {
  std::vector<as::Submission> queue;
  const json::JsonArray* items = value ? value->as_array() : nullptr;
  if (items == nullptr) return queue;
  for (const auto& item : *items) {
    if (auto submission = submission_from_json(item)) queue.push_back(std::move(*submission));
  }
  return queue;
}

struct ScopeExecutor::Private {};

ScopeExecutor::ScopeExecutor(const Private&, ScopeSettings settings)
    : settings_(std::move(settings)),
      state_(AccountScopeState{AccountScopeState::live_phase, {}}),
      closed_(false),
      machine_(settings_.account_id),
      events_(settings_.events) {}

std::shared_ptr<ScopeExecutor> ScopeExecutor::create(ScopeSettings settings) {
  auto executor = std::make_shared<ScopeExecutor>(Private{}, std::move(settings));
  auto [sender, receiver] = runtime::unbounded_channel<PersistRequest>();
  executor->writes_.emplace(std::move(sender));
  // The writer outlives the executor's own tasks: it drains what was queued.
  (void)executor->settings_.tasks.spawn_on(executor->settings_.runtime,
                                            writer(executor->settings_.values, std::move(receiver)));
  std::lock_guard lock(executor->mutex_);
  const bool stored = executor->settings_.values && executor->settings_.values->get(kStateKey).has_value();
  executor->machine_.begin_scope(!stored);
  executor->publish_locked();
  return executor;
}

void ScopeExecutor::submit(as::ScopeInput input) {
  settings_.tasks.reap_finished();
  std::lock_guard lock(mutex_);
  step_locked(input, nullptr);
}

void ScopeExecutor::submit_from_task(as::ScopeInput input) {
  // A task of the scope's own set never reaps it: reaping waits on the set
  // that is running this very task.
  std::lock_guard lock(mutex_);
  step_locked(input, nullptr);
}

void ScopeExecutor::start() {
  settings_.tasks.reap_finished();
  std::lock_guard lock(mutex_);
  // A restored queue starts sending its front submission at once.
  const auto restored =
      submissions_from_json(settings_.values ? settings_.values->get(kSubmissionsKey) : std::nullopt);
  for (const auto& submission : restored) step_locked(as::input::Submit{submission}, nullptr);
  step_locked(as::input::Load{}, nullptr);
}

std::function<void()> ScopeExecutor::desktop_not_allowed_reporter() {
  return [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->submit_from_task(as::input::DesktopNotAllowed{});
  };
}

bool ScopeExecutor::desktop_refused() const {
  std::lock_guard lock(mutex_);
  const auto& scope = machine_.scope();
  return scope.has_value() && scope->desktop_not_allowed;
}

void bind_transport_to_scope(AccountApiTransportSettings& settings, const std::shared_ptr<ScopeExecutor>& scope) {
  settings.scope_ended = scope->end_condition();
  settings.desktop_not_allowed = scope->desktop_not_allowed_reporter();
}

bool adopt_account_answer(std::span<const std::uint8_t> body, const std::weak_ptr<ScopeExecutor>& scope) {
  auto parsed = json::parse(body);
  if (!parsed) return false;
  const auto answer = AccountAnswer::from_json(&*parsed);
  auto document = answer ? answer->scope_document() : std::nullopt;
  if (!document) return false;
  const auto executor = scope.lock();
  if (!executor) return false;
  return executor->run_input(std::move(*document));
}

bool ScopeExecutor::run_input(as::AccountDocument document) {
  std::lock_guard lock(mutex_);
  bool changed = false;
  step_locked(as::input::DocumentArrived{std::move(document)}, &changed);
  return changed;
}

runtime::Async<std::optional<as::AccountDocument>> ScopeExecutor::fetch_and_wait() {
  settings_.tasks.reap_finished();
  auto [sender, receiver] = runtime::oneshot<std::optional<as::AccountDocument>>();
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t key = ++pass_number_;
    document_waiters_.emplace(key, std::move(sender));
    step_locked(as::input::AwaitDocument{key}, nullptr);
  }
  auto answer = co_await receiver.recv();
  if (!answer) co_return std::nullopt;
  co_return std::move(*answer);
}

runtime::Async<as::KindWaiterResult> ScopeExecutor::await_submission(as::SubmissionKind kind) {
  auto [sender, receiver] = runtime::oneshot<as::KindWaiterResult>();
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t key = ++kind_waiter_number_;
    kind_waiters_.emplace(key, std::move(sender));
    step_locked(as::input::AwaitKind{key, kind}, nullptr);
  }
  auto answer = co_await receiver.recv();
  // A reply that never comes means the executor went: the scope ended.
  if (!answer) co_return as::KindWaiterResult{as::KindWaiterResult::Kind::ended, {}};
  co_return std::move(*answer);
}

void ScopeExecutor::attach(std::shared_ptr<ScopeParticipant> participant) {
  std::unique_lock lock(mutex_);
  if (machine_.scope()) {
    participants_.push_back(std::move(participant));
    return;
  }
  lock.unlock();
  participant.reset();
}

bool ScopeExecutor::has_ended() const {
  std::lock_guard lock(mutex_);
  return !machine_.scope().has_value();
}

void ScopeExecutor::end(AccountCloseReason reason) { submit(as::input::End{static_cast<std::uint8_t>(reason)}); }

std::shared_ptr<runtime::StopCondition> ScopeExecutor::end_condition() const {
  return std::make_shared<ScopeEndCondition>(state_.subscribe());
}

std::optional<std::filesystem::path> ScopeExecutor::cache_folder() const {
  if (!settings_.folder) return std::nullopt;
  return *settings_.folder / "cache";
}

void ScopeExecutor::step_locked(const as::ScopeInput& input, bool* changed) {
  const double jitter = jitter_factor(*settings_.random);
  std::erase_if(work_, [](const runtime::AbortHandle& task) { return task.is_finished(); });
  auto effects = machine_.step(input, jitter);
  const std::weak_ptr<ScopeExecutor> weak = weak_from_this();
  for (auto& effect : effects) {
    if (auto* fetch = std::get_if<as::effect::FetchDocument>(&effect)) {
      work_.push_back(settings_.tasks.spawn_on(settings_.runtime, fetch_task(weak, settings_.services, fetch->token)));
    } else if (auto* send = std::get_if<as::effect::SendSubmission>(&effect)) {
      work_.push_back(settings_.tasks.spawn_on(
          settings_.runtime, submission_task(weak, settings_.services, send->submission, send->token)));
    } else if (auto* arm = std::get_if<as::effect::ArmRetryTimer>(&effect)) {
      TAVRIN_CHECK(timer_counter_ != std::numeric_limits<std::uint64_t>::max());
      const std::uint64_t id = ++timer_counter_;
      auto task = settings_.tasks.spawn_on(settings_.runtime, retry_timer(weak, arm->delay, id));
      if (retry_) retry_->second.abort();
      retry_.emplace(id, std::move(task));
    } else if (std::holds_alternative<as::effect::CancelRetryTimer>(effect)) {
      if (retry_) retry_->second.abort();
      retry_.reset();
    } else if (auto* save = std::get_if<as::effect::SaveDocument>(&effect)) {
      queue_write(Write{kStateKey, account_state_json(save->document)});
    } else if (auto* saves = std::get_if<as::effect::SaveSubmissions>(&effect)) {
      std::optional<json::JsonValue> value;
      if (!saves->submissions.empty()) value = as::submissions_to_json(saves->submissions);
      queue_write(Write{kSubmissionsKey, std::move(value)});
    } else if (std::holds_alternative<as::effect::Changed>(effect)) {
      if (changed != nullptr) *changed = true;
    } else if (auto* accepted = std::get_if<as::effect::SubmissionSucceeded>(&effect)) {
      send_event(scope_event::Accepted{accepted->submission});
    } else if (auto* rejected = std::get_if<as::effect::SubmissionRejected>(&effect)) {
      send_event(scope_event::Refused{rejected->submission, rejected->code});
    } else if (std::holds_alternative<as::effect::SubmissionsChanged>(effect)) {
      send_event(scope_event::SubmissionsChanged{});
    } else if (auto* answer = std::get_if<as::effect::AnswerDocumentWaiter>(&effect)) {
      auto found = document_waiters_.find(answer->waiter);
      if (found != document_waiters_.end()) {
        (void)std::move(found->second).send(std::move(answer->document));
        document_waiters_.erase(found);
      }
    } else if (auto* kind = std::get_if<as::effect::AnswerKindWaiter>(&effect)) {
      auto found = kind_waiters_.find(kind->waiter);
      if (found != kind_waiters_.end()) {
        (void)std::move(found->second).send(std::move(kind->result));
        kind_waiters_.erase(found);
      }
    } else if (std::holds_alternative<as::effect::Ended>(effect)) {
      // The scope's own work stops; the writer drains what was queued.
      if (retry_) retry_->second.abort();
      retry_.reset();
      for (const auto& task : work_) task.abort();
      work_.clear();
      std::lock_guard events(events_mutex_);
      events_.reset();
    } else if (auto* close = std::get_if<as::effect::EndedWithReason>(&effect)) {
      auto participants = std::move(participants_);
      participants_.clear();
      (void)settings_.tasks.spawn_on(settings_.runtime, close_scope(shared_from_this(), std::move(participants),
                                                                    static_cast<AccountCloseReason>(close->reason)));
    }
  }
  publish_locked();
}

void ScopeExecutor::publish_locked() {
  AccountScopeState view = view_of(machine_);
  const AccountScopeState& held = *state_.borrow();
  if (held == view) return;
  state_.send(std::move(view));
}

void ScopeExecutor::send_event(ScopeEvent event) {
  std::lock_guard lock(events_mutex_);
  if (events_) (void)events_->send(std::move(event));
}

void ScopeExecutor::queue_write(PersistRequest request) {
  // A writer that is gone drops the request; a flush then completes at once
  // (its dropped sender ends the wait).
  if (writes_) (void)writes_->send(std::move(request));
}

runtime::Async<void> ScopeExecutor::writer(std::shared_ptr<storage::KeyedValues> values,
                                           runtime::UnboundedReceiver<PersistRequest> requests) {
  for (;;) {
    auto request = co_await requests.recv();
    if (!request) co_return;
    if (auto* write = std::get_if<Write>(&*request)) {
      if (values) co_await values->set(std::move(write->key), std::move(write->value));
    } else {
      (void)std::move(std::get<Flush>(*request).done).send(true);
    }
  }
}

runtime::Async<void> ScopeExecutor::fetch_task(std::weak_ptr<ScopeExecutor> weak,
                                               std::shared_ptr<ScopeServices> services, std::uint64_t token) {
  co_await leave_spawn();
  auto fetched = co_await services->fetch_account();
  auto self = weak.lock();
  if (!self) co_return;
  if (auto* loaded = std::get_if<ScopeServices::Loaded>(&fetched)) {
    self->submit_from_task(as::input::PassLoaded{token, std::move(loaded->document)});
  } else if (auto* failed = std::get_if<ScopeServices::Failed>(&fetched)) {
    self->submit_from_task(as::input::PassFailed{token, failed->requested_wait});
  } else {
    self->submit_from_task(as::input::PassRefused{token});
  }
}

runtime::Async<void> ScopeExecutor::submission_task(std::weak_ptr<ScopeExecutor> weak,
                                                    std::shared_ptr<ScopeServices> services,
                                                    as::Submission submission, std::uint64_t token) {
  co_await leave_spawn();
  auto sent = co_await services->send_submission(std::move(submission));
  auto self = weak.lock();
  if (!self) co_return;
  if (sent) {
    self->submit_from_task(as::input::SubmissionDone{token, std::move(*sent)});
  } else {
    self->submit_from_task(as::input::SubmissionFailed{token, std::move(sent.error())});
  }
}

runtime::Async<void> ScopeExecutor::retry_timer(std::weak_ptr<ScopeExecutor> weak, double delay, std::uint64_t id) {
  co_await runtime::sleep_for(duration_from_seconds(delay));
  auto self = weak.lock();
  if (!self) co_return;
  std::lock_guard lock(self->mutex_);
  // A timer replaced or cancelled meanwhile does nothing.
  if (!self->retry_ || self->retry_->first != id) co_return;
  self->retry_.reset();
  self->step_locked(as::input::RetryTimerFired{}, nullptr);
}

runtime::Async<void> ScopeExecutor::close_scope(std::shared_ptr<ScopeExecutor> self,
                                                std::vector<std::shared_ptr<ScopeParticipant>> participants,
                                                AccountCloseReason reason) {
  // Each stage that waits on others is bounded, so a participant that hangs
  // cannot keep the account from closing.
  for (auto& participant : participants) {
    auto ending = participant->end(reason);
    co_await bounded(std::move(ending), kCloseStageLimit);
  }
  auto [done, flushed] = runtime::oneshot<bool>();
  self->queue_write(Flush{std::move(done)});
  auto flush = await_flush(std::move(flushed));
  co_await bounded(std::move(flush), kCloseStageLimit);
  for (const auto& store : {self->settings_.values, self->settings_.records}) {
    if (store) (void)co_await store->unbind();
  }
  if (self->settings_.folder) {
    std::filesystem::path target = *self->settings_.folder;
    if (reason != AccountCloseReason::deleted) target /= "cache";
    auto remove = [target] { (void)storage::remove_tree(target); };
    (void)co_await runtime::run_blocking(std::move(remove));
  }
  self->closed_.send(true);
}

}  // namespace tavrin::client_protocol
