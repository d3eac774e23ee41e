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
      seed_wanted_(seed_wanted) {}

Expected<std::shared_ptr<DeliveryDriver>, std::string> DeliveryDriver::start(DeliveryStart start, DeliveryPorts ports) {
  auto queue = std::make_shared<WorkerQueue>();
  auto driver = std::make_shared<DeliveryDriver>(ports, queue, start.store.public_seed(), start.identity, start.account,
                                                 start.seed_wanted);
  WorkerState state;
  state.store.emplace(std::move(start.store));
  state.vocabulary = std::move(start.vocabulary);
  state.queue = queue;
  state.sink = driver;
  state.poster = ports.owner_poster;
  state.nodes = std::move(start.nodes);
  state.on_end = ports.worker_ended;
  queue->push(bundle::StoreCommand{kStartRequest, bundle::StartCommand{start.account}});
  if (auto started = start_worker(std::move(state)); !started) return tl::unexpected(started.error());
  return driver;
}

void DeliveryDriver::check_thread() const {
  if (std::this_thread::get_id() != owner_) {
    base::panic("the definition delivery driver takes its inputs on the thread that started it");
  }
}

void DeliveryDriver::shut_down() {
  check_thread();
  phase_ = Phase::Stopped;
  queue_->close();
}

void DeliveryDriver::take_worker_outcome(CompileOutcome outcome) {
  check_thread();
  if (phase_ != Phase::Starting) return;  // TODO: the running phase's outcomes.
  if (auto* stored = std::get_if<CompileOutcome::Stored>(&outcome.value)) {
    auto& reply = stored->reply;
    if (auto* started_reply = std::get_if<bundle::StartedReply>(&reply.body); started_reply && reply.request == kStartRequest) {
      started(std::move(*started_reply));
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
      pump(outbox);
    }
    return;
  }
  if (outcome.ticket != awaited_ticket_) return;
  awaited_ticket_ = 0;
  Expected<std::shared_ptr<const compile::LoadedDefinition>, std::string> compiled =
      tl::unexpected(std::string());
  if (auto* done = std::get_if<CompileOutcome::Compiled>(&outcome.value)) {
    compiled = done->definition;
  } else {
    compiled = tl::unexpected(std::get<CompileOutcome::Failed>(outcome.value).text);
  }
  if (outcome.ticket == seed_ticket_) {
    if (compiled) {
      deliver(std::move(*compiled), bundle::BundleSource::Bundle);
    } else {
      phase_ = Phase::Ended;
      if (ports_.initial_load_failed) ports_.initial_load_failed(compiled.error());
    }
    return;
  }
  if (!load_) return;
  bundle::LoadOutbox outbox;
  load_->take_compiled(std::move(compiled), outbox);
  pump(outbox);
}

void DeliveryDriver::started(bundle::StartedReply reply) {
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
  pump(outbox);
}

void DeliveryDriver::pump(bundle::LoadOutbox& outbox) {
  for (const auto& report : outbox.reports) {
    if (ports_.report) ports_.report(report);
  }
  for (bundle::Tier tier : outbox.drop_tiers) queue_->push(bundle::StoreCommand{0, bundle::DiscardTierCommand{tier}});
  if (health_) {
    if (auto record = health_->take_write()) {
      queue_->push(bundle::StoreCommand{0, bundle::RecordLaunchHealthCommand{std::move(*record)}});
    }
  }
  if (outbox.next) {
    if (auto* open = std::get_if<bundle::LoadOutbox::OpenSeed>(&*outbox.next)) {
      queue_->push(bundle::StoreCommand{0, bundle::InstallWithStoredKeyCommand{open->account}});
    } else {
      auto& request = std::get<bundle::LoadOutbox::Compile>(*outbox.next);
      awaited_ticket_ = next_ticket_++;
      queue_->push(std::make_unique<CompileRequest>(
          CompileRequest{std::move(request.chunks), std::move(request.identity), awaited_ticket_}));
    }
  }
  if (load_ && load_->stage() == bundle::StoreLoad::Stage::Done) after_load();
}

void DeliveryDriver::after_load() {
  load_result_ = load_->take_result();
  load_.reset();
  for (const auto& problem : load_result_->problems) {
    if (ports_.report) {
      const bundle::Tier tier = problem.starts_with("account") ? bundle::Tier::Account : bundle::Tier::Public;
      ports_.report(bundle::FallbackReport{"cache_corrupt", tier, problem});
    }
  }
  if (load_result_->seed_problem && ports_.report) {
    ports_.report(bundle::FallbackReport{"seed_unreadable", bundle::Tier::Account, *load_result_->seed_problem});
  }
  if (load_result_->loaded) {
    deliver(load_result_->loaded->definition, load_result_->loaded->source);
    return;
  }
  seed_ticket_ = awaited_ticket_ = next_ticket_++;
  queue_->push(std::make_unique<CompileRequest>(CompileRequest{chunk_set_of(seed_), identity_, seed_ticket_}));
}

void DeliveryDriver::deliver(std::shared_ptr<const compile::LoadedDefinition> definition, bundle::BundleSource source) {
  phase_ = Phase::Running;
  if (ports_.deliver) ports_.deliver(std::move(definition), source);
}

}  // namespace tavrin::interpreter::delivery
