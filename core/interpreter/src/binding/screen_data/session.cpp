#include "core/interpreter/src/binding/screen_data/session.h"

#include <algorithm>
#include <limits>

#include "core/base/panic.h"
#include "core/interpreter/src/binding/screen_data/paged.h"
#include "core/interpreter/src/runtime/kernel/overload.h"

namespace tavrin::interpreter::screen_data {

using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::uint64_t kSessionNanosPerSecond = 1'000'000'000;
constexpr std::uint64_t kSessionMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t session_nanos(Instant at) {
  if (at.seconds > (kSessionMost - at.nanoseconds) / kSessionNanosPerSecond) return kSessionMost;
  return at.seconds * kSessionNanosPerSecond + at.nanoseconds;
}

// The ledger and value cache count milliseconds.
std::uint64_t session_millis(Instant at) {
  if (at.seconds > kSessionMost / 1000 - 1) return kSessionMost;
  return at.seconds * 1000 + at.nanoseconds / 1'000'000;
}

Duration session_duration(std::uint64_t nanos) {
  return Duration{nanos / kSessionNanosPerSecond, static_cast<std::uint32_t>(nanos % kSessionNanosPerSecond)};
}

// `later - earlier` in nanoseconds; zero when `later` is not later.
std::uint64_t session_elapsed(Instant earlier, Instant later) {
  const std::uint64_t a = session_nanos(earlier);
  const std::uint64_t b = session_nanos(later);
  return b > a ? b - a : 0;
}

template <class Number>
void session_grow(Number& counter) {
  TAVRIN_CHECK(counter != std::numeric_limits<Number>::max());
  ++counter;
}

std::uint64_t session_sum(std::uint64_t a, std::uint64_t b) {
  TAVRIN_CHECK(a <= kSessionMost - b);
  return a + b;
}

bool shown_equal(const ShownValue& a, const ShownValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* document = std::get_if<JsonValue>(&a)) return JsonValue::eq(*document, std::get<JsonValue>(b));
  return a == b;
}

bool skeleton_visible(const SkeletonState& state) {
  return std::holds_alternative<skeleton::Shown>(state) || std::holds_alternative<skeleton::Holding>(state);
}

JsonObject evaluate_arguments(const decltype(compile::DataDeclarationBody::args)& args,
                              const expression::EvaluationScope& owner) {
  JsonObject params;
  params.reserve(args.size());
  for (const auto& [name, expression] : args) {
    params.insert(name, expression ? expression::evaluate(*expression, owner) : JsonValue::null());
  }
  return params;
}

std::optional<Duration> session_delay(const std::optional<std::pair<std::uint64_t, std::uint32_t>>& debounce) {
  if (!debounce) return std::nullopt;
  return Duration{debounce->first, debounce->second};
}

bool action_list_sets_local(const std::vector<compile::CompiledAction>& actions);

bool action_sets_local(const compile::CompiledAction& action) {
  if (action.name == "set_local") return true;
  for (const compile::ActionList* nested : {&action.on_success, &action.on_failure}) {
    if (*nested && action_list_sets_local(**nested)) return true;
  }
  for (const auto& [name, param] : action.params) {
    if (const auto* list = std::get_if<compile::ActionList>(&param.value); list && *list) {
      if (action_list_sets_local(**list)) return true;
    }
  }
  return false;
}

bool action_list_sets_local(const std::vector<compile::CompiledAction>& actions) {
  return std::any_of(actions.begin(), actions.end(), action_sets_local);
}

}  // namespace

// ------------------------------------------------------------------ routing

void RegisteredSources::register_source(std::string name, SourceTemplate request) {
  sources_.insert_or_assign(std::move(name), std::move(request));
}

std::optional<SourceTemplate> RegisteredSources::route(std::string_view source, const JsonObject&,
                                                       std::string_view) const {
  const auto found = sources_.find(source);
  if (found == sources_.end()) return std::nullopt;
  return found->second;
}

std::optional<LoadRequest> build_load_request(std::string_view source, const JsonObject& params,
                                              const SourceTemplate& request, std::string_view language) {
  for (const std::string& name : request.required) {
    const JsonValue* value = params.get(name);
    if (!value || value->is_null()) return std::nullopt;
  }
  QueryParams query;
  query.reserve(params.size());
  for (const json::JsonMember& member : params) {
    query.emplace_back(member.key, expression::to_display_text(member.value));
  }
  return LoadRequest::build(std::string(source), request.path, std::move(query), std::string(language));
}

std::uint8_t state_code(const ShownValue& value) {
  return std::visit(kernel::Overload{
                        [](const JsonValue&) -> std::uint8_t { return 0; },
                        [](const shown::Loading&) -> std::uint8_t { return 6; },
                        [](const shown::Failed&) -> std::uint8_t { return 7; },
                        [](const shown::Unanswered&) -> std::uint8_t { return 8; },
                    },
                    value);
}

bool has_set_local(const compile::ActionList& actions) { return actions && action_list_sets_local(*actions); }

// --------------------------------------------------------- documents model

std::uint64_t BindingDocuments::loading_until(Instant now) const {
  if (!loading_since) return loading_total;
  const std::uint64_t more = session_elapsed(*loading_since, now);
  return loading_total > kSessionMost - more ? kSessionMost : loading_total + more;
}

bool BindingDocuments::show(ShownValue value, Instant now) {
  const bool changed = !shown_equal(shown, value);
  shown = std::move(value);
  if (changed) session_grow(revision);
  if (is_loading()) {
    if (!loading_since) loading_since = now;
  } else if (loading_since) {
    loading_total = loading_until(now);
    loading_since.reset();
  }
  return changed;
}

void BindingDocuments::resume_loading(Instant now) {
  const auto* failed = std::get_if<shown::Failed>(&shown);
  if (!failed) return;
  if (failed->from_unanswered) {
    show(shown::Unanswered{}, now);
  } else {
    show(shown::Loading{}, now);
  }
}

void BindingDocuments::fail_loading(Instant now) {
  if (is_loading()) {
    show(shown::Failed{0, false}, now);
  } else if (std::holds_alternative<shown::Unanswered>(shown)) {
    show(shown::Failed{0, true}, now);
  }
}

void BindingDocuments::store_document(JsonValue document, Instant now) {
  received = document;
  show(std::move(document), now);
}

void BindingDocuments::end_discarded(Instant now) {
  received.reset();
  show(shown::Unanswered{}, now);
}

void BindingDocuments::end_failed(Instant now) {
  if (is_loading()) {
    show(shown::Unanswered{}, now);
  } else if (!shows_document()) {
    show(shown::Failed{1, false}, now);
  }
}

void BindingDocuments::finish(Instant now) {
  session_grow(epoch);
  session_grow(revision);
  if (paging == 2) paging = 0;
  show(ShownValue(shown), now);
}

// ----------------------------------------------------------------- session

ScreenDataSession::ScreenDataSession(std::shared_ptr<const SourceRouter> router, std::string account,
                                     std::string language, SessionDocuments documents)
    : router_(std::move(router)),
      account_(std::move(account)),
      language_(std::move(language)),
      documents_(std::move(documents)) {}

std::uint64_t ScreenDataSession::take_id() {
  session_grow(next_id_);
  return next_id_;
}

std::optional<LoadRequest> ScreenDataSession::request_for(std::string_view source, const JsonObject& params) const {
  if (!router_) return std::nullopt;
  const std::optional<SourceTemplate> request = router_->route(source, params, account_);
  if (!request) return std::nullopt;
  return build_load_request(source, params, *request, language_);
}

std::uint64_t ScreenDataSession::route_load(std::string_view source, const JsonObject& params, Instant now,
                                            LedgerEffects& effects) {
  std::optional<LoadRequest> request = request_for(source, params);
  if (!request) {
    // The refused load takes its key from the ledger's id clock, so it can
    // never stand for a live load.
    const std::uint64_t key = documents_.ledger.next_id();
    session_grow(refused_count_);
    refused_.push_back(key);
    return key;
  }
  return documents_.ledger.register_load(std::move(*request), 0, session_millis(now), effects);
}

void ScreenDataSession::apply_ledger_events(LedgerEffects effects, Instant now, SessionOutputs& out) {
  for (LedgerEffect& effect : effects) {
    std::visit(kernel::Overload{
                   [&](effect::Fetch& fetch) { out.emplace_back(session_output::FetchRequest{std::move(fetch)}); },
                   [&](effect::CancelFetch& cancel) {
                     out.emplace_back(session_output::FetchTakeBack{cancel.request_id});
                   },
                   [&](effect::Deliver& deliver) {
                     Answer answer;
                     std::visit(kernel::Overload{
                                    [&](outcome::Value& value) { answer.document = std::move(value.value); },
                                    [&](outcome::Discarded& discarded) {
                                      answer.discarded = true;
                                      answer.code = std::move(discarded.text);
                                      answer.status = discarded.code;
                                    },
                                    [&](outcome::Failed& failed) {
                                      answer.code = std::move(failed.code);
                                      answer.status = failed.first;
                                      answer.detail = failed.second;
                                    },
                                },
                                deliver.outcome);
                     // Bindings that joined this load take its document.
                     std::vector<std::uint64_t> joined;
                     for (auto& [id, binding] : bindings_) {
                       if (binding.joined_load == deliver.load_id) {
                         binding.joined_load.reset();
                         joined.push_back(id);
                       }
                     }
                     for (const std::uint64_t id : joined) deliver_document(id, answer.document, now, out);
                     finish_load(deliver.load_id, std::move(answer), now, out);
                   },
                   [&](auto& note) { out.emplace_back(session_output::LedgerNote{LedgerEffect(std::move(note))}); },
               },
               effect);
  }
}

void ScreenDataSession::cancel_load(std::uint64_t key, Instant now, SessionOutputs& out) {
  loads_.erase(key);
  LedgerEffects effects;
  documents_.ledger.cancel_load(key, effects);
  apply_ledger_events(std::move(effects), now, out);
}

void ScreenDataSession::settle(Instant now, SessionOutputs& out) {
  while (!refused_.empty()) {
    const std::vector<std::uint64_t> refused = std::move(refused_);
    refused_.clear();
    for (const std::uint64_t key : refused) {
      Answer answer;
      answer.code = std::string(kRouteRefused);
      finish_load(key, std::move(answer), now, out);
    }
  }
  const std::set<std::uint64_t> dirty = std::move(dirty_);
  dirty_.clear();
  for (const std::uint64_t id : dirty) {
    const auto found = instances_.find(id);
    if (found == instances_.end()) continue;
    check_skeleton(id, now, out);
    const std::uint64_t revision = revision_of(found->second);
    if (revision != found->second.published) {
      found->second.published = revision;
      out.emplace_back(session_output::InstanceChanged{id});
    }
  }
}

std::pair<std::uint64_t, SessionOutputs> ScreenDataSession::start_load(std::string source, JsonObject params,
                                                                       Instant now) {
  SessionOutputs out;
  const std::uint64_t number = take_id();
  LedgerEffects effects;
  const std::uint64_t key = route_load(source, params, now, effects);
  loads_.insert_or_assign(key, Load{std::move(source), std::move(params), LoadKind::by_name, 0, number});
  apply_ledger_events(std::move(effects), now, out);
  settle(now, out);
  return {number, std::move(out)};
}

SessionOutputs ScreenDataSession::documents_arrived(std::uint64_t request_id, ScreenDataArrival arrival,
                                                    Instant now) {
  SessionOutputs out;
  LedgerEffects effects;
  documents_.ledger.accept_arrival(request_id, std::move(arrival), session_millis(now), effects);
  apply_ledger_events(std::move(effects), now, out);
  settle(now, out);
  return out;
}

SessionOutputs ScreenDataSession::timer_fired(std::uint64_t timer, Instant now) {
  SessionOutputs out;
  const auto found = timers_.find(timer);
  if (found != timers_.end()) {
    const auto [kind, target] = found->second;
    timers_.erase(found);
    switch (kind) {
      case TimerKind::binding_start: {
        const auto binding = bindings_.find(target);
        if (binding == bindings_.end()) break;
        auto* pending = std::get_if<load_slot::PendingStart>(&binding->second.slot);
        if (!pending || pending->timer != timer) break;
        const RequestState state = pending->state;
        binding->second.slot = std::monostate{};
        start_fetch(target, state, now, out);
        break;
      }
      case TimerKind::skeleton: {
        const auto instance = instances_.find(target);
        if (instance == instances_.end()) break;
        SkeletonState& state = instance->second.skeleton;
        if (const auto* waiting = std::get_if<skeleton::Waiting>(&state); waiting && waiting->timer == timer) {
          state = skeleton::Shown{now};
        } else if (const auto* holding = std::get_if<skeleton::Holding>(&state); holding && holding->timer == timer) {
          state = skeleton::Idle{};
        } else {
          break;
        }
        session_grow(instance->second.change_counter);
        dirty_.insert(target);
        break;
      }
      case TimerKind::hold_end: {
        const auto before = holds_.size();
        std::erase_if(holds_, [&](const Hold& hold) { return hold.id == target; });
        if (holds_.size() != before) out.emplace_back(session_output::HoldReleased{target});
        break;
      }
    }
  }
  settle(now, out);
  return out;
}

std::pair<std::uint64_t, SessionOutputs> ScreenDataSession::reload_sources(const std::vector<std::string>& names,
                                                                           Instant now) {
  SessionOutputs out;
  const auto named = [&](const std::string& source) {
    return std::find(names.begin(), names.end(), source) != names.end();
  };
  std::vector<std::uint64_t> collected;
  // The loads in flight that no longer count: their answers are for the old
  // data.
  std::map<std::uint64_t, std::uint64_t> superseded;
  for (auto& [id, binding] : bindings_) {
    if (!named(binding.source)) continue;
    collected.push_back(id);
    if (const auto* flying = std::get_if<load_slot::InFlight>(&binding.slot)) {
      superseded.emplace(id, flying->key);
      cancel_load(flying->key, now, out);
    }
  }
  std::uint64_t generation = documents_.ledger.generation_clock();
  if (!names.empty()) {
    LedgerEffects effects;
    generation = documents_.ledger.tick(names, session_millis(now), effects).generation;
    apply_ledger_events(std::move(effects), now, out);
    documents_.cache.drop_sources(names);
  }
  for (const std::uint64_t id : collected) {
    if (auto binding = bindings_.find(id); binding != bindings_.end()) session_grow(binding->second.reload_all);
  }
  for (const std::uint64_t id : collected) {
    if (bindings_.contains(id)) refresh_binding(id, RefreshCause::reloaded, now, out);
  }
  // A binding whose refresh started nothing (its stamp did not change) still
  // waits for the load cancelled above: it fetches again, or it would wait
  // for an answer that never comes.
  for (const auto& [id, key] : superseded) {
    const auto found = bindings_.find(id);
    if (found == bindings_.end()) continue;
    const auto* flying = std::get_if<load_slot::InFlight>(&found->second.slot);
    if (!flying || flying->key != key) continue;
    RequestState state = flying->state;
    state.cause = RefreshCause::reloaded;
    state.ledger_generation = generation;
    found->second.slot = std::monostate{};
    start_fetch(id, state, now, out);
  }
  settle(now, out);
  return {generation, std::move(out)};
}

SessionOutputs ScreenDataSession::reload_all(Instant now) {
  SessionOutputs out;
  std::vector<std::uint64_t> ids;
  for (auto& [id, binding] : bindings_) {
    session_grow(binding.reload_all);
    ids.push_back(id);
  }
  for (const std::uint64_t id : ids) {
    if (bindings_.contains(id)) refresh_binding(id, RefreshCause::reloaded, now, out);
  }
  settle(now, out);
  return out;
}

// ---------------------------------------------------------------- bindings

void ScreenDataSession::refresh_binding(std::uint64_t id, RefreshCause cause, Instant now, SessionOutputs& out) {
  auto found = bindings_.find(id);
  if (found == bindings_.end()) return;
  ScreenDataBinding& binding = found->second;
  const auto stamp_now = [&] {
    return LoadStamp{binding.key_text, binding.policy == 0 ? binding.reload_all : 0u, binding.requested,
                     binding.revisit};
  };

  // A revisit of a binding whose last load is current at the ledger starts
  // nothing.
  if (cause == RefreshCause::revisited && binding.documents.stamp == stamp_now() &&
      std::holds_alternative<std::monostate>(binding.slot) && binding.status == 1 &&
      binding.completed_generation == binding.load_generation && binding.documents.shows_document()) {
    if (const std::optional<LoadRequest> request = request_for(binding.source, binding.params);
        request && documents_.ledger.take_cached(request->target, session_millis(now))) {
      return;
    }
  }
  const auto instance = instances_.find(binding.instance);
  if (instance == instances_.end() || instance->second.mount.no_refresh) return;

  if (cause == RefreshCause::revisited) {
    const bool in_flight = std::holds_alternative<load_slot::InFlight>(binding.slot);
    const auto* failed = std::get_if<shown::Failed>(&binding.documents.shown);
    const bool unanswered = std::holds_alternative<shown::Unanswered>(binding.documents.shown);
    if (binding.policy == 0 ||
        (binding.policy == 2 && ((failed && !failed->from_unanswered) ||
                                 (unanswered && !in_flight &&
                                  binding.completed_generation == binding.load_generation)))) {
      session_grow(binding.revisit);
    }
  }

  const LoadStamp stamp = stamp_now();
  if (binding.documents.stamp == stamp) return;
  binding.documents.stamp = stamp;
  const std::uint32_t previous_generation = binding.load_generation;
  binding.load_generation = binding.requested;

  const bool same_key = binding.last_key == binding.key_text;
  std::optional<VersionedValue> cached = documents_.cache.get(binding.key_text);
  cancel_binding_load(id, now, out);
  if (cached) {
    // The cached document stays shown while it is fetched again.
    if (binding.documents.show(std::move(cached->value), now)) publish(id, out);
    if (same_key) {
      LedgerEffects effects;
      (void)documents_.ledger.tick({binding.source}, session_millis(now), effects);
      apply_ledger_events(std::move(effects), now, out);
    }
  } else if (!same_key && !binding.documents.is_loading()) {
    binding.documents.show(shown::Loading{}, now);
  }

  dirty_.insert(binding.instance);
  if (!binding.documents.shows_document() && !binding.join_off) join(id, now, out);

  if (binding.policy != 1) {
    binding.last_key = binding.key_text;
    if (binding.policy == 2 && binding.load_generation == previous_generation &&
        binding.documents.shows_document()) {
      complete_tickets(binding, std::numeric_limits<std::uint32_t>::max(), 0, out);
      return;
    }
  }

  RequestState state{now,
                     binding.documents.loading_until(now),
                     binding.load_generation,
                     binding.documents.shows_document(),
                     cause,
                     documents_.ledger.generation_clock(),
                     instance->second.instance_byte};
  if (!binding.start_delay || binding.start_delay->is_zero()) {
    start_fetch(id, state, now, out);
    return;
  }
  const std::uint64_t timer = take_id();
  timers_.insert_or_assign(timer, std::make_pair(TimerKind::binding_start, id));
  binding.slot = load_slot::PendingStart{timer, state};
  out.emplace_back(session_output::ArmTimer{timer, *binding.start_delay});
}

void ScreenDataSession::join(std::uint64_t id, Instant now, SessionOutputs& out) {
  ScreenDataBinding& binding = bindings_.at(id);
  if (binding.joined_load) {
    LedgerEffects effects;
    documents_.ledger.cancel_load(*std::exchange(binding.joined_load, std::nullopt), effects);
    apply_ledger_events(std::move(effects), now, out);
  }
  std::optional<LoadRequest> request = request_for(binding.source, binding.params);
  if (!request) {
    binding.documents.resume_loading(now);
    return;
  }
  const std::uint64_t millis = session_millis(now);
  if (std::optional<JsonValue> held = documents_.ledger.take_cached(request->target, millis)) {
    binding.documents.store_document(std::move(*held), now);
    binding.joined_generation = binding.load_generation;
    publish(id, out);
    return;
  }
  binding.documents.fail_loading(now);
  if (!documents_.ledger.documents().contains(request->target)) {
    binding.documents.resume_loading(now);
    return;
  }
  // Another binding's fetch of the same document is in flight: wait on it.
  LedgerEffects effects;
  binding.joined_load = documents_.ledger.register_load(std::move(*request), 0, millis, effects);
  apply_ledger_events(std::move(effects), now, out);
}

void ScreenDataSession::start_fetch(std::uint64_t id, RequestState state, Instant now, SessionOutputs& out) {
  ScreenDataBinding& binding = bindings_.at(id);
  state.started = now;
  LedgerEffects effects;
  const std::uint64_t key = route_load(binding.source, binding.params, now, effects);
  loads_.insert_or_assign(key, Load{binding.source, binding.params, LoadKind::binding, 0, id});
  binding.slot = load_slot::InFlight{key, state};
  binding.status = 2;
  apply_ledger_events(std::move(effects), now, out);
}

void ScreenDataSession::complete_tickets(ScreenDataBinding& binding, std::uint32_t below, std::uint8_t outcome,
                                         SessionOutputs& out) {
  std::erase_if(binding.tickets, [&](const std::pair<std::uint32_t, std::uint64_t>& ticket) {
    if (ticket.first >= below) return false;
    out.emplace_back(session_output::TicketDone{ticket.second, outcome});
    return true;
  });
}

void ScreenDataSession::finish_load(std::uint64_t key, Answer answer, Instant now, SessionOutputs& out) {
  const auto found = loads_.find(key);
  if (found == loads_.end()) return;
  Load load = std::move(found->second);
  loads_.erase(found);
  if (answer.document) out.emplace_back(session_output::DocumentEvent{load.source, load.params, *answer.document});

  switch (load.kind) {
    case LoadKind::by_name: {
      const std::uint8_t outcome = answer.document ? 2 : (answer.discarded ? 0 : 1);
      out.emplace_back(
          session_output::LoadResultEvent{outcome, std::move(answer.code), answer.status, answer.detail, load.owner});
      return;
    }
    case LoadKind::next_page: {
      const auto instance = instances_.find(load.owner);
      if (instance == instances_.end() || instance->second.pending_page != key) return;
      instance->second.pending_page.reset();
      if (!instance->second.main) return;
      ScreenDataBinding& binding = bindings_.at(*instance->second.main);
      BindingDocuments& documents = binding.documents;
      const bool current = documents.epoch == load.epoch;
      if (answer.document) {
        if (current && documents.shows_document()) {
          documents.show(ScreenDataDocument::append_page(std::get<JsonValue>(documents.shown), *answer.document),
                         now);
        }
        documents.paging = 0;
      } else {
        documents.paging = current ? 2 : 0;
      }
      session_grow(documents.revision);
      dirty_.insert(load.owner);
      return;
    }
    case LoadKind::binding:
      break;
  }

  const auto found_binding = bindings_.find(load.owner);
  if (found_binding == bindings_.end()) return;
  ScreenDataBinding& binding = found_binding->second;
  const auto* flying = std::get_if<load_slot::InFlight>(&binding.slot);
  if (!flying || flying->key != key) return;
  const RequestState state = flying->state;
  binding.slot = std::monostate{};
  BindingDocuments& documents = binding.documents;
  binding.completed_generation = binding.load_generation;
  dirty_.insert(binding.instance);

  if (!answer.document) {
    if (answer.discarded) {
      documents.end_discarded(now);
    } else {
      documents.end_failed(now);
    }
    documents.finish(now);
    binding.status = 0;
    complete_tickets(binding, binding.load_generation, 1, out);
    finish_step(load.owner, state, 1, now, out);
    return;
  }

  StoredSourceValue stored =
      documents_.cache.store(binding.key_text, binding.source, std::move(*answer.document), session_millis(now), false);
  bool changed = false;
  // A reloaded first page does not replace the pages loaded since.
  if (!documents.shows_document() ||
      ScreenDataDocument::page_kept(stored.value, std::get<JsonValue>(documents.shown))) {
    documents.received = stored.value;
    changed = documents.show(std::move(stored.value), now);
  }
  documents.finish(now);
  binding.status = 1;
  complete_tickets(binding, binding.load_generation, 0, out);
  prune_cache();
  if (changed) publish(load.owner, out);
  finish_step(load.owner, state, 0, now, out);
}

void ScreenDataSession::finish_step(std::uint64_t id, const RequestState& state, std::uint8_t outcome, Instant now,
                                    SessionOutputs& out) {
  if (state.cause == RefreshCause::reloaded) {
    const std::pair<std::uint64_t, std::uint32_t> pair{id, state.load_generation};
    std::erase_if(holds_, [&](Hold& hold) {
      hold.waiting.erase(pair);
      if (!hold.waiting.empty()) return false;
      timers_.erase(hold.timer);
      out.emplace_back(session_output::HoldReleased{hold.id});
      return true;
    });
  }
  const auto found = bindings_.find(id);
  if (found == bindings_.end()) return;
  ScreenDataBinding& binding = found->second;
  if (!binding.lookup) {
    const std::uint64_t loading_now = binding.documents.loading_until(now);
    out.emplace_back(session_output::LoadTiming{
        binding.source,
        session_duration(loading_now > state.loading_at_start ? loading_now - state.loading_at_start : 0),
        session_duration(session_elapsed(state.started, now)),
        state.had_document || binding.joined_generation == state.load_generation, outcome, binding.instance});
    return;
  }
  if (outcome != 1) return;
  const auto instance = instances_.find(binding.instance);
  if (instance == instances_.end()) return;
  for (InstanceSlot& slot : instance->second.slots) {
    if (slot.name != *binding.lookup) continue;
    const auto* document = std::get_if<JsonValue>(&binding.documents.shown);
    slot.value = document ? *document : JsonValue::null();
    session_grow(slot.count);
    dirty_.insert(binding.instance);
    break;
  }
}

void ScreenDataSession::deliver_document(std::uint64_t id, std::optional<JsonValue> document, Instant now,
                                         SessionOutputs& out) {
  const auto found = bindings_.find(id);
  if (found == bindings_.end()) return;
  ScreenDataBinding& binding = found->second;
  if (!std::holds_alternative<shown::Failed>(binding.documents.shown)) return;
  if (!document) {
    binding.documents.resume_loading(now);
  } else {
    binding.documents.store_document(std::move(*document), now);
    binding.joined_generation = binding.load_generation;
    publish(id, out);
  }
  dirty_.insert(binding.instance);
}

void ScreenDataSession::cancel_binding_load(std::uint64_t id, Instant now, SessionOutputs& out) {
  ScreenDataBinding& binding = bindings_.at(id);
  LoadSlot slot = std::exchange(binding.slot, std::monostate{});
  if (const auto* pending = std::get_if<load_slot::PendingStart>(&slot)) {
    timers_.erase(pending->timer);
    finish_step(id, pending->state, 2, now, out);
  } else if (const auto* flying = std::get_if<load_slot::InFlight>(&slot)) {
    cancel_load(flying->key, now, out);
    finish_step(id, flying->state, 2, now, out);
  }
}

void ScreenDataSession::publish(std::uint64_t id, SessionOutputs& out) {
  const ScreenDataBinding& binding = bindings_.at(id);
  const auto instance = instances_.find(binding.instance);
  if (instance == instances_.end()) return;
  dirty_.insert(binding.instance);
  if (!binding.lookup) {
    if (!instance->second.loaded_mark) {
      instance->second.loaded_mark = true;
      out.emplace_back(session_output::InstanceLoaded{binding.instance});
    }
    return;
  }
  const auto* document = std::get_if<JsonValue>(&binding.documents.shown);
  if (!document) return;
  for (InstanceSlot& slot : instance->second.slots) {
    if (slot.name != *binding.lookup) continue;
    slot.value = *document;
    session_grow(slot.count);
    return;
  }
}

void ScreenDataSession::drop_binding(std::uint64_t id, Instant now, SessionOutputs& out) {
  cancel_binding_load(id, now, out);
  ScreenDataBinding binding = std::move(bindings_.at(id));
  bindings_.erase(id);
  if (binding.joined_load) {
    LedgerEffects effects;
    documents_.ledger.cancel_load(*binding.joined_load, effects);
    apply_ledger_events(std::move(effects), now, out);
  }
  for (const auto& [generation, ticket] : binding.tickets) out.emplace_back(session_output::TicketDone{ticket, 2});
  prune_cache();
}

void ScreenDataSession::prune_cache() {
  documents_.cache.trim([&](std::string_view key) {
    return std::none_of(bindings_.begin(), bindings_.end(),
                        [&](const auto& entry) { return entry.second.key_text == key; });
  });
}

// --------------------------------------------------------------- instances

std::uint64_t ScreenDataSession::new_binding(std::uint64_t instance, std::optional<std::string> lookup,
                                             const compile::DataDeclarationBody& body, JsonObject params,
                                             Instant now) {
  const std::uint64_t id = take_id();
  ScreenDataBinding binding;
  binding.instance = instance;
  binding.policy = lookup ? 1 : (body.refetch_manual ? 2 : 0);
  binding.lookup = std::move(lookup);
  binding.source = body.kind;
  binding.key_text = load_key_text(body.kind, params);
  binding.params = std::move(params);
  binding.start_delay = session_delay(body.debounce);
  binding.documents.loading_since = now;
  bindings_.insert_or_assign(id, std::move(binding));
  return id;
}

std::pair<std::uint64_t, SessionOutputs> ScreenDataSession::mount_instance(ScreenDataMount mount,
                                                                           const expression::EvaluationScope& owner,
                                                                           Instant now) {
  SessionOutputs out;
  const std::uint64_t id = take_id();
  std::optional<std::uint64_t> main;
  if (mount.data) {
    main = new_binding(id, std::nullopt, *mount.data, evaluate_arguments(mount.data->args, owner), now);
    ScreenDataBinding& binding = bindings_.at(*main);
    binding.join_off = !mount.data->refetch_manual && has_set_local(mount.actions);
  }
  ScreenDataInstance instance;
  instance.declared = mount.data.has_value();
  instance.main = main;
  for (const auto& [name, lookup] : mount.lookups) {
    instance.slots.push_back(InstanceSlot{name, JsonValue::null(), 0, {}});
  }
  instance.mount = std::move(mount);
  instances_.insert_or_assign(id, std::move(instance));

  if (main) {
    ScreenDataBinding& binding = bindings_.at(*main);
    if (std::optional<VersionedValue> cached = documents_.cache.get(binding.key_text)) {
      binding.documents.store_document(std::move(cached->value), now);
      publish(*main, out);
    } else if (!binding.join_off) {
      join(*main, now, out);
    }
    refresh_binding(*main, RefreshCause::changed, now, out);
  }
  fill_lookups(id, owner, now, out);
  check_skeleton(id, now, out);
  ScreenDataInstance& mounted = instances_.at(id);
  mounted.published = revision_of(mounted);
  dirty_.erase(id);
  settle(now, out);
  return {id, std::move(out)};
}

void ScreenDataSession::fill_lookups(std::uint64_t instance_id, const expression::EvaluationScope& owner,
                                     Instant now, SessionOutputs& out) {
  const auto instance = instances_.find(instance_id);
  if (instance == instances_.end()) return;
  // The declaration is copied: refreshing may touch the instance's record.
  const compile::Lookups lookups = instance->second.mount.lookups;
  std::size_t position = 0;
  for (const auto& [name, lookup] : lookups) {
    const std::size_t at = position++;
    const bool active = expression::is_shown(lookup.when.get(), &owner);
    std::optional<std::uint64_t> fed = instances_.at(instance_id).slots.at(at).binding;
    if (active && !fed) {
      const std::uint64_t id =
          new_binding(instance_id, name, lookup.body, evaluate_arguments(lookup.body.args, owner), now);
      instances_.at(instance_id).slots.at(at).binding = id;
      refresh_binding(id, RefreshCause::changed, now, out);
    } else if (active) {
      JsonObject params = evaluate_arguments(lookup.body.args, owner);
      std::string key = load_key_text(lookup.body.kind, params);
      ScreenDataBinding& binding = bindings_.at(*fed);
      if (key == binding.key_text) continue;
      binding.params = std::move(params);
      binding.key_text = std::move(key);
      refresh_binding(*fed, RefreshCause::changed, now, out);
    } else if (fed) {
      drop_binding(*fed, now, out);
      instances_.at(instance_id).slots.at(at).binding.reset();
    }
  }
}

SessionOutputs ScreenDataSession::unmount_instance(std::uint64_t instance_id, Instant now) {
  SessionOutputs out;
  const auto instance = instances_.find(instance_id);
  if (instance == instances_.end()) return out;
  if (instance->second.pending_page) cancel_load(*instance->second.pending_page, now, out);
  std::vector<std::uint64_t> owned;
  for (const auto& [id, binding] : bindings_) {
    if (binding.instance == instance_id) owned.push_back(id);
  }
  for (const std::uint64_t id : owned) drop_binding(id, now, out);
  std::erase_if(timers_, [&](const auto& entry) {
    return entry.second.first == TimerKind::skeleton && entry.second.second == instance_id;
  });
  instances_.erase(instance_id);
  dirty_.erase(instance_id);
  settle(now, out);
  return out;
}

SessionOutputs ScreenDataSession::update_instance(std::uint64_t instance_id, const expression::EvaluationScope& owner,
                                                  Instant now) {
  SessionOutputs out;
  const auto instance = instances_.find(instance_id);
  if (instance == instances_.end()) return out;
  if (instance->second.main && instance->second.mount.data) {
    const std::uint64_t main = *instance->second.main;
    const compile::DataDeclarationBody& data = *instance->second.mount.data;
    JsonObject params = evaluate_arguments(data.args, owner);
    std::string key = load_key_text(data.kind, params);
    ScreenDataBinding& binding = bindings_.at(main);
    if (key != binding.key_text) {
      binding.params = std::move(params);
      binding.key_text = std::move(key);
      refresh_binding(main, RefreshCause::changed, now, out);
    }
  }
  fill_lookups(instance_id, owner, now, out);
  settle(now, out);
  return out;
}

std::pair<std::optional<std::uint64_t>, SessionOutputs> ScreenDataSession::reload_instance(std::uint64_t instance_id,
                                                                                           Instant now) {
  SessionOutputs out;
  const auto instance = instances_.find(instance_id);
  if (instance == instances_.end() || !instance->second.main) return {std::nullopt, std::move(out)};
  const std::uint64_t main = *instance->second.main;
  const std::uint32_t generation = bindings_.at(main).load_generation;
  session_grow(bindings_.at(main).requested);
  refresh_binding(main, RefreshCause::changed, now, out);
  const std::uint64_t ticket = take_id();
  ScreenDataBinding& binding = bindings_.at(main);
  if (binding.status == 2 || !(generation < binding.completed_generation)) {
    binding.tickets.emplace_back(generation, ticket);
  } else {
    out.emplace_back(session_output::TicketDone{ticket, static_cast<std::uint8_t>(binding.status == 0 ? 1 : 0)});
  }
  settle(now, out);
  return {ticket, std::move(out)};
}

SessionOutputs ScreenDataSession::revisit_instance(std::uint64_t instance_id, Instant now) {
  SessionOutputs out;
  const auto instance = instances_.find(instance_id);
  if (instance == instances_.end()) return out;
  std::vector<std::uint64_t> ids;
  if (instance->second.main) ids.push_back(*instance->second.main);
  for (const InstanceSlot& slot : instance->second.slots) {
    if (slot.binding) ids.push_back(*slot.binding);
  }
  for (const std::uint64_t id : ids) refresh_binding(id, RefreshCause::revisited, now, out);
  settle(now, out);
  return out;
}

bool ScreenDataSession::has_next_page(std::uint64_t instance_id) const {
  const auto instance = instances_.find(instance_id);
  if (instance == instances_.end() || !instance->second.main || instance->second.pending_page) return false;
  const BindingDocuments& documents = bindings_.at(*instance->second.main).documents;
  const auto* document = std::get_if<JsonValue>(&documents.shown);
  if (!document || documents.paging == 1) return false;
  const JsonValue* cursor = document->get("cursor");
  return cursor && cursor->is_string();
}

SessionOutputs ScreenDataSession::next_page(std::uint64_t instance_id, Instant now) {
  SessionOutputs out;
  if (!has_next_page(instance_id)) return out;
  ScreenDataInstance& instance = instances_.at(instance_id);
  ScreenDataBinding& binding = bindings_.at(*instance.main);
  const JsonValue cursor = *std::get<JsonValue>(binding.documents.shown).get("cursor");
  JsonObject params = binding.params;
  params.insert("cursor", cursor);
  binding.documents.paging = 1;
  session_grow(binding.documents.revision);
  LedgerEffects effects;
  const std::uint64_t key = route_load(binding.source, params, now, effects);
  loads_.insert_or_assign(key, Load{binding.source, std::move(params), LoadKind::next_page, binding.documents.epoch,
                                    instance_id});
  instance.pending_page = key;
  dirty_.insert(instance_id);
  apply_ledger_events(std::move(effects), now, out);
  settle(now, out);
  return out;
}

std::pair<std::optional<std::uint64_t>, SessionOutputs> ScreenDataSession::take_hold(Instant now) {
  SessionOutputs out;
  std::set<std::pair<std::uint64_t, std::uint32_t>> waiting;
  for (const auto& [id, binding] : bindings_) {
    const RequestState* state = nullptr;
    if (const auto* pending = std::get_if<load_slot::PendingStart>(&binding.slot)) state = &pending->state;
    if (const auto* flying = std::get_if<load_slot::InFlight>(&binding.slot)) state = &flying->state;
    if (state && state->cause == RefreshCause::reloaded) waiting.emplace(id, state->load_generation);
  }
  if (waiting.empty()) return {std::nullopt, std::move(out)};
  const std::uint64_t hold = take_id();
  const std::uint64_t timer = take_id();
  timers_.insert_or_assign(timer, std::make_pair(TimerKind::hold_end, hold));
  holds_.push_back(Hold{hold, timer, std::move(waiting)});
  out.emplace_back(session_output::ArmTimer{timer, kHoldLimit});
  (void)now;
  return {hold, std::move(out)};
}

std::optional<InstanceView> ScreenDataSession::instance_view(std::uint64_t instance_id) const {
  const auto found = instances_.find(instance_id);
  if (found == instances_.end()) return std::nullopt;
  const ScreenDataInstance& instance = found->second;
  InstanceView view;
  for (const InstanceSlot& slot : instance.slots) view.slots.emplace_back(slot.name, slot.value);
  if (!instance.declared || !instance.main) return view;
  const BindingDocuments& documents = bindings_.at(*instance.main).documents;
  view.data = documents.shown;
  view.data_revision = documents.revision;
  view.revision = revision_of(instance);
  view.skeleton_shown = instance.mount.minimum_visible.has_value() && skeleton_visible(instance.skeleton);
  view.paging = documents.paging;
  return view;
}

void ScreenDataSession::check_skeleton(std::uint64_t instance_id, Instant now, SessionOutputs& out) {
  ScreenDataInstance& instance = instances_.at(instance_id);
  if (!instance.mount.minimum_visible) return;
  const bool loading = instance.main && bindings_.at(*instance.main).documents.is_loading();
  if (loading == instance.last_loading) return;
  instance.last_loading = loading;
  const bool was_visible = skeleton_visible(instance.skeleton);
  const auto forget_timer = [&] {
    if (const auto* waiting = std::get_if<skeleton::Waiting>(&instance.skeleton)) timers_.erase(waiting->timer);
    if (const auto* holding = std::get_if<skeleton::Holding>(&instance.skeleton)) timers_.erase(holding->timer);
  };
  const auto arm = [&](Duration delay) {
    const std::uint64_t timer = take_id();
    timers_.insert_or_assign(timer, std::make_pair(TimerKind::skeleton, instance_id));
    out.emplace_back(session_output::ArmTimer{timer, delay});
    return timer;
  };
  if (loading) {
    if (!was_visible) {
      forget_timer();
      const Duration delay = instance.mount.show_delay.value_or(Duration{});
      if (delay.is_zero()) {
        instance.skeleton = skeleton::Shown{now};
      } else {
        instance.skeleton = skeleton::Waiting{arm(delay)};
      }
    }
  } else if (!was_visible) {
    forget_timer();
    instance.skeleton = skeleton::Idle{};
  } else {
    const Instant since = std::holds_alternative<skeleton::Shown>(instance.skeleton)
                              ? std::get<skeleton::Shown>(instance.skeleton).since
                              : std::get<skeleton::Holding>(instance.skeleton).since;
    forget_timer();
    const std::uint64_t shown_for = session_elapsed(since, now);
    const std::uint64_t minimum = session_nanos(
        Instant{instance.mount.minimum_visible->seconds, instance.mount.minimum_visible->nanoseconds});
    if (shown_for < minimum) {
      instance.skeleton = skeleton::Holding{arm(session_duration(minimum - shown_for)), since};
    } else {
      instance.skeleton = skeleton::Idle{};
    }
  }
  if (was_visible != skeleton_visible(instance.skeleton)) session_grow(instance.change_counter);
}

std::uint64_t ScreenDataSession::revision_of(const ScreenDataInstance& instance) const {
  std::uint64_t revision = instance.change_counter;
  if (instance.main) revision = session_sum(revision, bindings_.at(*instance.main).documents.revision);
  for (const InstanceSlot& slot : instance.slots) {
    revision = session_sum(revision, slot.count);
    if (slot.binding) revision = session_sum(revision, bindings_.at(*slot.binding).documents.revision);
  }
  return revision;
}

SessionDocuments ScreenDataSession::take_documents(Instant now, SessionOutputs& outputs) && {
  LedgerEffects effects;
  for (const auto& [key, load] : loads_) documents_.ledger.cancel_load(key, effects);
  for (const auto& [id, binding] : bindings_) {
    if (binding.joined_load) documents_.ledger.cancel_load(*binding.joined_load, effects);
  }
  loads_.clear();
  bindings_.clear();
  instances_.clear();
  apply_ledger_events(std::move(effects), now, outputs);
  timers_.clear();
  holds_.clear();
  refused_.clear();
  dirty_.clear();
  return std::move(documents_);
}

}  // namespace tavrin::interpreter::screen_data
