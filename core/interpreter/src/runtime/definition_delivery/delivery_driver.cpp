#include "core/interpreter/src/runtime/definition_delivery/delivery_driver.h"

#include "core/base/panic.h"

namespace tavrin::interpreter::delivery {

namespace {

constexpr std::uint64_t kStartRequest = 1;

compile::ChunkSet chunk_set_of(const bundle::CompleteBundle& bundle) { return {bundle.manifest, bundle.chunks}; }

}  // namespace

DeliveryDriver::DeliveryDriver(DeliveryPorts ports, std::shared_ptr<WorkerQueue> queue, bundle::CompleteBundle seed,
                               compile::VocabularyIdentity identity, std::optional<std::string> account,
                               bool seed_wanted)
    : ports_(std::move(ports)),
      owner_(std::this_thread::get_id()),
      queue_(std::move(queue)),
      seed_(std::move(seed)),
      identity_(std::move(identity)),
      account_(std::move(account)),
      seed_wanted_(seed_wanted) {
  created_ = now();
}

Expected<std::shared_ptr<DeliveryDriver>, std::string> DeliveryDriver::start(DeliveryStart start, DeliveryPorts ports) {
  auto queue = std::make_shared<WorkerQueue>();
  auto driver = std::make_shared<DeliveryDriver>(ports, queue, start.store.public_seed(), start.identity,
                                                 start.account, start.seed_wanted);
  driver->seed_key_request_ = std::move(start.seed_key_request);
  driver->platform_ = start.platform;
  WorkerState state;
  state.store.emplace(std::move(start.store));
  state.vocabulary = std::move(start.vocabulary);
  state.queue = queue;
  state.sink = driver;
  state.poster = ports.owner_poster;
  state.nodes = std::move(start.nodes);
  state.languages = std::move(start.languages);
  state.on_end = ports.worker_ended;
  if (auto started = start_worker(std::move(state)); !started) return tl::unexpected(started.error());
  queue->push(bundle::StoreCommand{kStartRequest, bundle::StartCommand{start.account}});
  return driver;
}

void DeliveryDriver::check_thread() const {
  if (std::this_thread::get_id() != owner_) {
    base::panic("the definition delivery driver takes its inputs on the thread that started it");
  }
}

Instant DeliveryDriver::now() const { return ports_.clock ? ports_.clock() : Instant{0}; }

DeliveryDriver::Phase DeliveryDriver::phase() const {
  std::lock_guard lock(state_mutex_);
  return phase_;
}

void DeliveryDriver::shut_down() {
  check_thread();
  {
    std::lock_guard lock(state_mutex_);
    phase_ = Phase::Stopped;
    state_.reset();
    load_.reset();
    pending_events_.clear();
  }
  queue_->close();
}

void DeliveryDriver::take_worker_outcome(CompileOutcome outcome) { take_input(input::WorkerOutcome{std::move(outcome)}); }

void DeliveryDriver::take_input(DeliveryInput input) {
  check_thread();
  {
    std::unique_lock lock(state_mutex_);
    if (phase_ == Phase::Stopped || phase_ == Phase::Ended) return;
    const Instant at = now();
    ActionList actions;
    if (phase_ == Phase::Running) {
      state_->step(std::move(input), at, actions);
    } else if (auto* ev = std::get_if<input::Event>(&input)) {
      pending_events_.push_back(std::move(ev->event));
    } else if (auto* outcome = std::get_if<input::WorkerOutcome>(&input)) {
      start_up_outcome(std::move(outcome->outcome), at, actions);
    }
    std::lock_guard output(output_mutex_);
    for (auto& action : actions) output_.push_back(std::move(action));
  }
  drain();
}

void DeliveryDriver::start_up_outcome(CompileOutcome outcome, Instant now, ActionList& actions) {
  if (auto* stored = std::get_if<CompileOutcome::Stored>(&outcome.value)) {
    auto& reply = stored->reply;
    if (auto* started_reply = std::get_if<bundle::StartedReply>(&reply.body);
        started_reply && reply.request == kStartRequest) {
      started(std::move(*started_reply), now, actions);
      return;
    }
    if (auto* install = std::get_if<bundle::SeedInstallReply>(&reply.body); install && load_) {
      bundle::SeedAnswer answer;
      if (install->installed && *install->installed) {
        answer.chunks = chunk_set_of(**install->installed);
      } else if (install->installed) {
        answer.problem = install->installed->error().describe();
      }
      bundle::LoadOutbox outbox;
      load_->take_seed(std::move(answer), outbox);
      pump(outbox, now, actions);
    }
    return;
  }
  if (outcome.ticket != awaited_ticket_) return;
  awaited_ticket_ = 0;
  Expected<std::shared_ptr<const compile::LoadedDefinition>, std::string> compiled = tl::unexpected(std::string());
  if (auto* done = std::get_if<CompileOutcome::Compiled>(&outcome.value)) {
    compiled = done->definition;
  } else {
    compiled = tl::unexpected(std::get<CompileOutcome::Failed>(outcome.value).text);
  }
  if (outcome.ticket == seed_ticket_) {
    if (compiled) {
      begin_running(UiBundle{chunk_set_of(seed_), identity_, std::move(*compiled)}, bundle::BundleSource::Bundle, now,
                    actions);
    } else {
      phase_ = Phase::Ended;
      pending_events_.clear();
      actions.emplace_back(
          action::NotifyHost{action::NotifyHost::Kind::InitialLoadFailed, std::move(compiled.error()), false});
    }
    return;
  }
  if (!load_) return;
  bundle::LoadOutbox outbox;
  load_->take_compiled(std::move(compiled), outbox);
  pump(outbox, now, actions);
}

void DeliveryDriver::started(bundle::StartedReply reply, Instant now, ActionList& actions) {
  bundle::LoadContext context;
  context.identity = identity_;
  context.seed_account = account_;
  context.seed_wanted = seed_wanted_;
  if (reply.public_tier) context.stored_public = chunk_set_of(*reply.public_tier);
  if (reply.account_tier) context.stored_account = chunk_set_of(*reply.account_tier);
  context.problems = std::move(reply.notes);
  // The built-in seed's generation is never counted or discarded.
  if (reply.launch_health) health_.emplace(seed_.manifest->generation, std::move(*reply.launch_health));
  bundle::LoadOutbox outbox;
  load_.emplace(std::move(context), health_ ? &*health_ : nullptr, outbox);
  pump(outbox, now, actions);
}

void DeliveryDriver::pump(bundle::LoadOutbox& outbox, Instant now, ActionList& actions) {
  for (const auto& report : outbox.reports) actions.emplace_back(action::SendReport{fallback_event(report)});
  for (bundle::Tier tier : outbox.drop_tiers) {
    actions.emplace_back(action::QueueForWorker{bundle::StoreCommand{0, bundle::DiscardTierCommand{tier}}});
  }
  outbox.reports.clear();
  outbox.drop_tiers.clear();
  if (health_) {
    if (auto record = health_->take_write()) {
      actions.emplace_back(
          action::QueueForWorker{bundle::StoreCommand{0, bundle::RecordLaunchHealthCommand{std::move(*record)}}});
    }
  }
  if (outbox.next) {
    if (auto* open = std::get_if<bundle::LoadOutbox::OpenSeed>(&*outbox.next)) {
      actions.emplace_back(
          action::QueueForWorker{bundle::StoreCommand{0, bundle::InstallWithStoredKeyCommand{open->account}}});
    } else {
      auto& request = std::get<bundle::LoadOutbox::Compile>(*outbox.next);
      awaited_ticket_ = next_ticket_++;
      actions.emplace_back(action::QueueForWorker{std::make_unique<CompileRequest>(
          CompileRequest{std::move(request.chunks), std::move(request.identity), awaited_ticket_})});
    }
    outbox.next.reset();
  }
  if (load_ && load_->stage() == bundle::StoreLoad::Stage::Done) after_load(now, actions);
}

void DeliveryDriver::after_load(Instant now, ActionList& actions) {
  load_result_ = load_->take_result();
  load_.reset();
  if (load_result_->loaded) {
    auto& loaded = *load_result_->loaded;
    begin_running(UiBundle{loaded.chunks, identity_, loaded.definition}, loaded.source, now, actions);
    return;
  }
  seed_ticket_ = awaited_ticket_ = next_ticket_++;
  actions.emplace_back(action::QueueForWorker{
      std::make_unique<CompileRequest>(CompileRequest{chunk_set_of(seed_), identity_, seed_ticket_})});
}

void DeliveryDriver::begin_running(UiBundle start, bundle::BundleSource source, Instant now, ActionList& actions) {
  actions.emplace_back(action::DeliverProgram{start.definition, source, 0});
  DeliveryBegin begin;
  begin.start = std::move(start);
  begin.source = source;
  begin.load = load_result_ ? *load_result_ : bundle::LoadResult{};
  begin.load.identity = identity_;
  begin.seed_manifest = seed_.manifest;
  if (health_) begin.health = health_->current();
  begin.account = account_;
  begin.seed_key_request = seed_key_request_;
  begin.identity_text = identity_.text;
  begin.platform = platform_;
  begin.created = created_;
  begin.first_number = next_ticket_ + 1;
  state_.emplace(std::move(begin), now, actions);
  phase_ = Phase::Running;
  while (!pending_events_.empty()) {
    DeliveryEvent event = std::move(pending_events_.front());
    pending_events_.pop_front();
    state_->take_event(std::move(event), now, actions);
  }
}

void DeliveryDriver::drain() {
  {
    std::lock_guard lock(output_mutex_);
    if (draining_) return;
    draining_ = true;
  }
  while (true) {
    DriverAction action;
    {
      std::lock_guard lock(output_mutex_);
      if (output_.empty()) {
        draining_ = false;
        return;
      }
      action = std::move(output_.front());
      output_.pop_front();
    }
    execute(std::move(action));
  }
}

void DeliveryDriver::execute(DriverAction next) {
  {
    std::lock_guard lock(state_mutex_);
    if (phase_ == Phase::Stopped) return;
  }
  std::weak_ptr<DeliveryDriver> weak = weak_from_this();
  std::visit(
      [&](auto& act) {
        using T = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<T, action::SendToBackend>) {
          const std::uint64_t id = act.request.id;
          auto completion = [poster = ports_.owner_poster, weak, id](fetcher::BackendAnswer answer) {
            if (!poster) return;
            poster([weak, id, answer = std::move(answer)]() mutable {
              if (auto live = weak.lock()) live->take_input(input::RequestAnswered{std::move(answer), id});
            });
          };
          const auto& sender = act.sender ? act.sender : ports_.requests;
          if (sender) sender->send(std::move(act.request), std::move(completion));
        } else if constexpr (std::is_same_v<T, action::QueueForWorker>) {
          queue_->push(std::move(act.request));
        } else if constexpr (std::is_same_v<T, action::DeliverProgram>) {
          if (ports_.deliver) ports_.deliver(std::move(act.program), act.source);
        } else if constexpr (std::is_same_v<T, action::SendReport>) {
          if (ports_.report) ports_.report(act.report);
        } else if constexpr (std::is_same_v<T, action::StartTimer>) {
          Duration delay = act.delay;
          if (act.retry && ports_.retry_delay) delay = ports_.retry_delay(delay, act.retry->first, act.retry->second);
          if (ports_.timer_after) {
            ports_.timer_after(delay, [weak, token = act.token] {
              if (auto live = weak.lock()) live->take_input(input::TimerFired{token});
            });
          }
        } else if constexpr (std::is_same_v<T, action::NotifyHost>) {
          switch (act.kind) {
            case action::NotifyHost::Kind::InitialLoadFailed:
              if (ports_.initial_load_failed) ports_.initial_load_failed(act.failure);
              break;
            case action::NotifyHost::Kind::ColdStartCheckFinished:
              if (ports_.cold_start_check_finished) ports_.cold_start_check_finished();
              break;
            case action::NotifyHost::Kind::ScreenLaunchMarked:
              if (ports_.screen_launch_marked) ports_.screen_launch_marked();
              break;
            case action::NotifyHost::Kind::AccountTierFailed:
              if (ports_.account_tier_failed) ports_.account_tier_failed(act.flag);
              break;
          }
        } else if constexpr (std::is_same_v<T, action::SampleEnvironment>) {
          if (!ports_.sample) return;
          EnvironmentReading reading = ports_.sample();
          take_input(input::EnvironmentSampled{std::move(reading.demand), reading.word, reading.flag});
        }
      },
      next);
}

std::optional<EnvironmentReading> DeliveryDriver::sample_unless_stopped() {
  check_thread();
  {
    std::lock_guard lock(state_mutex_);
    if (phase_ == Phase::Stopped) return std::nullopt;
  }
  return ports_.sample ? ports_.sample() : EnvironmentReading{};
}

std::optional<std::pair<std::shared_ptr<DeliveryDriver>, EnvironmentReading>> DeliveryListener::sampled() const {
  auto driver = driver_.lock();
  if (!driver) return std::nullopt;
  auto reading = driver->sample_unless_stopped();
  if (!reading) return std::nullopt;
  return std::make_pair(std::move(driver), std::move(*reading));
}

void DeliveryListener::send(DeliveryEvent event) const {
  if (auto driver = driver_.lock()) driver->take_event(std::move(event));
}

void DeliveryListener::demand_settled() {
  if (auto live = sampled()) live->first->take_event(event::DemandSettled{std::move(live->second.demand), live->second.word});
}
void DeliveryListener::launch_marked() { send(event::LaunchMarked{}); }
void DeliveryListener::session_started() {
  if (auto live = sampled()) live->first->take_event(event::SessionStarted{std::move(live->second.demand), live->second.word});
}
void DeliveryListener::wait_released() { send(event::WaitReleased{}); }
void DeliveryListener::foreground_returned() {
  if (auto live = sampled()) {
    live->first->take_event(event::ForegroundReturned{std::move(live->second.demand), live->second.word});
  }
}
void DeliveryListener::background_entered() {
  if (auto live = sampled()) live->first->take_event(event::BackgroundEntered{std::move(live->second.demand)});
}
void DeliveryListener::account_wait_changed(bool wanted, bool waived) {
  send(event::AccountWaitChanged{wanted, waived});
}
void DeliveryListener::account_signed_in(std::string account, std::shared_ptr<fetcher::RequestSender> sender) {
  send(event::AccountSignedIn{std::move(account), std::move(sender)});
}
void DeliveryListener::account_ready() { send(event::AccountReady{}); }
void DeliveryListener::account_signed_out() { send(event::AccountSignedOut{}); }

}  // namespace tavrin::interpreter::delivery
