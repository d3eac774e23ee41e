#include "core/interpreter/src/runtime/definition_delivery/delivery_state.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/testing/seed_variants.h"

namespace tavrin::interpreter::delivery {
namespace {

using namespace std::chrono_literals;
using bundle::Tier;

bundle::CompleteBundle seed() { return interpreter::testing::public_seed(); }
bundle::CompleteBundle variant(Tier tier, std::string_view name) { return interpreter::testing::seed_variant(tier, name); }

std::shared_ptr<const compile::LoadedDefinition> program() { return std::make_shared<const compile::LoadedDefinition>(); }

class FakeSender final : public fetcher::RequestSender {
 public:
  void send(fetcher::DefinitionRequest, fetcher::AnswerCompletion) override {}
};

// One running delivery driven by hand: the test plays the worker and the
// backend, and reads the actions of each step.
struct Drive {
  std::optional<DeliveryState> state;
  ActionList actions;
  Instant now{0};

  explicit Drive(std::optional<bundle::LaunchHealthRecord> health = std::nullopt) {
    DeliveryBegin begin;
    auto start = seed();
    begin.start = UiBundle{{start.manifest, start.chunks}, {}, program()};
    begin.source = bundle::BundleSource::Bundle;
    begin.seed_manifest = start.manifest;
    begin.health = std::move(health);
    begin.identity_text = "vocabulary-identity";
    begin.seed_key_request = std::make_pair(std::string("seed-1"), std::string(R"({"seed":"seed-1"})"));
    state.emplace(std::move(begin), now, actions);
  }

  ActionList step(DeliveryInput input) {
    actions.clear();
    state->step(std::move(input), now, actions);
    return std::move(actions);
  }
  ActionList event(DeliveryEvent e) { return step(input::Event{std::move(e)}); }
  ActionList answer(std::uint64_t id, fetcher::BackendAnswer a) { return step(input::RequestAnswered{std::move(a), id}); }
  ActionList stored(std::uint64_t number, bundle::StoreReplyBody body) {
    return step(input::WorkerOutcome{CompileOutcome{CompileOutcome::Stored{bundle::StoreReply{number, std::move(body)}}, 0}});
  }
  ActionList compiled(std::uint64_t ticket, std::shared_ptr<const compile::LoadedDefinition> definition) {
    return step(input::WorkerOutcome{CompileOutcome{CompileOutcome::Compiled{std::move(definition)}, ticket}});
  }
  ActionList failed(std::uint64_t ticket, std::string text) {
    return step(input::WorkerOutcome{CompileOutcome{CompileOutcome::Failed{std::move(text)}, ticket}});
  }
  ActionList timer(TimerToken token) { return step(input::TimerFired{token}); }

  // Plays the worker through a whole reception of `bundle`, starting from
  // the receive command in `actions`; gives the actions of the last step.
  ActionList worker_accepts(ActionList actions, const bundle::CompleteBundle& bundle,
                            std::shared_ptr<const compile::LoadedDefinition> definition) {
    const auto receive = store_command(actions);
    EXPECT_TRUE(std::holds_alternative<bundle::ReceiveCommand>(receive.second));
    auto next = stored(receive.first, bundle::ReceivedReply{bundle, std::nullopt, std::nullopt});
    const std::uint64_t ticket = compile_ticket(next);
    next = compiled(ticket, std::move(definition));
    const auto write = store_command(next);
    EXPECT_TRUE(std::holds_alternative<bundle::StoreCommandStore>(write.second));
    return stored(write.first, bundle::StoredReply{std::nullopt});
  }

  static std::pair<std::uint64_t, bundle::StoreCommandBody> store_command(ActionList& actions) {
    for (auto& a : actions) {
      if (auto* queued = std::get_if<action::QueueForWorker>(&a)) {
        if (auto* command = std::get_if<bundle::StoreCommand>(&queued->request)) {
          return {command->request, std::move(command->body)};
        }
      }
    }
    ADD_FAILURE() << "no store command";
    return {0, bundle::DropAccountTierCommand{}};
  }
  static std::uint64_t compile_ticket(const ActionList& actions) {
    for (const auto& a : actions) {
      if (const auto* queued = std::get_if<action::QueueForWorker>(&a)) {
        if (const auto* request = std::get_if<std::unique_ptr<CompileRequest>>(&queued->request)) {
          return (*request)->ticket;
        }
      }
    }
    ADD_FAILURE() << "no compile request";
    return 0;
  }
};

template <class T>
std::vector<const T*> all(const ActionList& actions) {
  std::vector<const T*> out;
  for (const auto& a : actions) {
    if (const auto* found = std::get_if<T>(&a)) out.push_back(found);
  }
  return out;
}

std::vector<std::string> report_names(const ActionList& actions) {
  std::vector<std::string> names;
  for (const auto* report : all<action::SendReport>(actions)) names.push_back(report->report.name);
  return names;
}

bool notified(const ActionList& actions, action::NotifyHost::Kind kind) {
  for (const auto* note : all<action::NotifyHost>(actions)) {
    if (note->kind == kind) return true;
  }
  return false;
}

const action::SendToBackend& only_request(const ActionList& actions) {
  const auto requests = all<action::SendToBackend>(actions);
  EXPECT_EQ(requests.size(), 1u);
  static const action::SendToBackend none;
  return requests.empty() ? none : *requests.front();
}

TEST(DeliveryRunning, LaunchAsksForThePublicTierNamingWhatItHolds) {
  Drive run;
  const ActionList actions = run.event(event::Launch{});
  const auto timers = all<action::StartTimer>(actions);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0]->token, (TimerToken{true, 1, 2}));
  EXPECT_EQ(timers[0]->delay, 800ms);
  const auto& request = only_request(actions);
  EXPECT_EQ(request.request.id, 0u);
  EXPECT_EQ(request.request.endpoint, fetcher::RequestEndpoint::Public);
  EXPECT_EQ(request.request.timeout, 15s);
  EXPECT_FALSE(request.sender);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Type", "application/json"}, {"X-Tavrin-Vocabulary", "vocabulary-identity"}, {"X-Client-Platform", "windows"}};
  EXPECT_EQ(request.request.headers, headers);
  const auto body = json::parse(request.request.body).value();
  EXPECT_EQ(body.get("generation")->as_str(), seed().manifest->generation);
  EXPECT_EQ(body.get("order")->kind(), json::JsonValue::Kind::Null);
  ASSERT_EQ(body.get("have")->as_array()->size(), seed().manifest->chunks.size());
  EXPECT_EQ(body.get("have")->as_array()->front().as_str(), seed().manifest->chunks.front().hash);
  // A second launch changes nothing.
  EXPECT_TRUE(run.event(event::Launch{}).empty());
}

TEST(DeliveryRunning, AFreshPublicTierDuringTheColdStartIsAppliedAtOnce) {
  Drive run;
  const auto launch = run.event(event::Launch{});
  const std::uint64_t id = only_request(launch).request.id;
  const auto fresh = variant(Tier::Public, "fresh");
  run.now = 300ms;
  auto actions = run.answer(id, fetcher::AnswerResponse{200, bundle::bundle_text(fresh)});
  run.now = 400ms;
  const auto definition = program();
  actions = run.worker_accepts(std::move(actions), fresh, definition);

  const auto delivered = all<action::DeliverProgram>(actions);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0]->program, definition);
  EXPECT_EQ(delivered[0]->generation, 1u);
  EXPECT_EQ(report_names(actions), (std::vector<std::string>{"ui_definitions_apply", "ui_definitions_fetch"}));
  const auto reports = all<action::SendReport>(actions);
  EXPECT_EQ(*reports[0]->report.field("trigger"), "cold_start");
  EXPECT_EQ(*reports[0]->report.field("pending_ms"), "0");
  EXPECT_EQ(*reports[0]->report.field("generation"), fresh.manifest->generation);
  EXPECT_EQ(*reports[1]->report.field("generation"), fresh.manifest->generation);
  EXPECT_EQ(*reports[1]->report.field("elapsed_ms"), "300");
  EXPECT_EQ(*reports[1]->report.field("processing_ms"), "100");
  EXPECT_TRUE(notified(actions, action::NotifyHost::Kind::ColdStartCheckFinished));
  EXPECT_EQ(run.state->current().generation(), fresh.manifest->generation);

  // The first settled demand reports the start-up load once.
  actions = run.event(event::DemandSettled{{}, 1});
  EXPECT_EQ(report_names(actions), (std::vector<std::string>{"ui_definitions_load"}));
  EXPECT_EQ(*all<action::SendReport>(actions)[0]->report.field("source"), "bundle");
  EXPECT_TRUE(report_names(run.event(event::DemandSettled{{}, 2})).empty());

  // The next public request names the stored generation.
  run.now = 70s;
  actions = run.event(event::ForegroundReturned{{{1}, {}}, 3});
  const auto body = json::parse(only_request(actions).request.body).value();
  EXPECT_EQ(body.get("generation")->as_str(), fresh.manifest->generation);
}

TEST(DeliveryRunning, PublicAnswersThatEndTheChain) {
  struct Case {
    const char* name;
    fetcher::BackendAnswer answer;
    bool not_modified_report;
    bool refetch_on_network_return;
  };
  const Case cases[] = {
      {"not modified", fetcher::AnswerResponse{204, ""}, true, false},
      {"server error", fetcher::AnswerResponse{500, "{}"}, false, true},
      {"retry later", fetcher::AnswerRetryLater{7s, 503}, false, true},
      {"transport", fetcher::AnswerTransportFailure{}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drive run;
    const std::uint64_t id = only_request(run.event(event::Launch{})).request.id;
    run.now = 200ms;
    const auto actions = run.answer(id, c.answer);
    EXPECT_TRUE(notified(actions, action::NotifyHost::Kind::ColdStartCheckFinished));
    EXPECT_EQ(report_names(actions).size(), c.not_modified_report ? 1u : 0u);
    if (c.not_modified_report) {
      EXPECT_EQ(*all<action::SendReport>(actions)[0]->report.field("not_modified"), "true");
    }
    // The same answer again matches no request.
    EXPECT_TRUE(run.answer(id, c.answer).empty());
    EXPECT_EQ(all<action::SendToBackend>(run.event(event::NetworkUsable{})).size(), c.refetch_on_network_return ? 1u : 0u);
  }
}

TEST(DeliveryRunning, ForegroundRefetchesAfterSixtySeconds) {
  Drive run;
  const std::uint64_t id = only_request(run.event(event::Launch{})).request.id;
  run.now = 1s;
  run.answer(id, fetcher::AnswerResponse{204, ""});
  run.now = 60s;
  EXPECT_TRUE(all<action::SendToBackend>(run.event(event::ForegroundReturned{{{1}, {}}, 1})).empty());
  run.now = 61s;
  EXPECT_EQ(all<action::SendToBackend>(run.event(event::ForegroundReturned{{{1}, {}}, 1})).size(), 1u);
}

TEST(DeliveryRunning, ColdStartCheckIsExtendedWhileAFreshTierIsReceived) {
  Drive run;
  const auto launch = run.event(event::Launch{});
  const TimerToken check = all<action::StartTimer>(launch)[0]->token;
  const auto fresh = variant(Tier::Public, "fresh");
  run.now = 500ms;
  auto receiving = run.answer(only_request(launch).request.id, fetcher::AnswerResponse{200, bundle::bundle_text(fresh)});
  run.now = 800ms;
  auto actions = run.timer(check);
  const auto timers = all<action::StartTimer>(actions);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0]->token.slot, 3);
  EXPECT_EQ(timers[0]->delay, 14200ms);
  const TimerToken extension = timers[0]->token;
  EXPECT_FALSE(notified(actions, action::NotifyHost::Kind::ColdStartCheckFinished));
  // The fired check timer again is stale.
  EXPECT_TRUE(run.timer(check).empty());
  run.now = 2s;
  actions = run.worker_accepts(std::move(receiving), fresh, program());
  EXPECT_TRUE(notified(actions, action::NotifyHost::Kind::ColdStartCheckFinished));
  EXPECT_EQ(all<action::DeliverProgram>(actions).size(), 1u);
  // The extension timer then finds the check ended.
  run.now = 15s;
  EXPECT_TRUE(run.timer(extension).empty());
}

TEST(DeliveryRunning, ABundleArrivingAfterTheColdStartWaitsForAQuietMoment) {
  for (const auto& [after, applies] : {std::pair<Duration, bool>{5s, true}, std::pair<Duration, bool>{5s + 1ns, false}}) {
    Drive run;
    auto launch = run.event(event::Launch{});
    run.now = 100ms;
    run.answer(only_request(launch).request.id, fetcher::AnswerResponse{204, ""});
    run.event(event::DemandSettled{{}, 7});
    run.now = 61s;
    auto refetch = run.event(event::ForegroundReturned{{{1}, {}}, 7});
    const auto fresh = variant(Tier::Public, "later");
    auto actions = run.answer(only_request(refetch).request.id, fetcher::AnswerResponse{200, bundle::bundle_text(fresh)});
    actions = run.worker_accepts(std::move(actions), fresh, program());
    EXPECT_TRUE(all<action::DeliverProgram>(actions).empty());
    ASSERT_EQ(all<action::SampleEnvironment>(actions).size(), 1u);
    ASSERT_TRUE(run.state->pending().has_value());
    // The moment of the ForegroundReturned above carried a demand: take a settled one.
    run.now = 62s;
    run.event(event::DemandSettled{{}, 7});
    run.now = 62s + after;
    // A different word or a set flag never applies.
    EXPECT_TRUE(all<action::DeliverProgram>(run.step(input::EnvironmentSampled{{}, 8, false})).empty());
    EXPECT_TRUE(all<action::DeliverProgram>(run.step(input::EnvironmentSampled{{}, 7, true})).empty());
    actions = run.step(input::EnvironmentSampled{{}, 7, false});
    EXPECT_EQ(all<action::DeliverProgram>(actions).size(), applies ? 1u : 0u);
    if (applies) {
      EXPECT_EQ(*all<action::SendReport>(actions)[0]->report.field("trigger"), "arrival");
    }
  }
}

TEST(DeliveryRunning, ARefusedTierIsRecordedAndNamedNextTime) {
  Drive run;
  auto launch = run.event(event::Launch{});
  const auto broken = variant(Tier::Public, "broken");
  auto actions = run.answer(only_request(launch).request.id, fetcher::AnswerResponse{200, bundle::bundle_text(broken)});
  const auto receive = Drive::store_command(actions);
  actions = run.stored(receive.first, bundle::ReceivedReply{broken, std::nullopt, std::nullopt});
  actions = run.failed(Drive::compile_ticket(actions), "screen x is not in the routes table");
  const auto reports = all<action::SendReport>(actions);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]->report.line(),
            "definitions ui_definitions_fallback reason=validation_failed tier=public error=screen x is not in the "
            "routes table");
  // The log keeps outside texts only as plain words.
  EXPECT_EQ(reports[0]->report.log_line(),
            "definitions ui_definitions_fallback reason=validation_failed tier=public error=unknown len=35");
  EXPECT_TRUE(all<action::DeliverProgram>(actions).empty());
  run.now = 70s;
  const auto refetch = run.event(event::ForegroundReturned{{{1}, {}}, 1});
  const auto body = json::parse(only_request(refetch).request.body).value();
  EXPECT_EQ(body.get("generation")->as_str(), broken.manifest->generation);
  // The same generation offered again is not received again.
  actions = run.answer(only_request(refetch).request.id, fetcher::AnswerResponse{200, bundle::bundle_text(broken)});
  EXPECT_TRUE(all<action::QueueForWorker>(actions).empty());
}

TEST(DeliveryRunning, TasksWaitWhileAWorkerJobRuns) {
  Drive run;
  run.event(event::AccountSignedIn{"account-1", std::make_shared<FakeSender>()});
  auto launch = run.event(event::Launch{});
  const auto fresh = variant(Tier::Public, "first");
  auto receiving = run.answer(only_request(launch).request.id, fetcher::AnswerResponse{200, bundle::bundle_text(fresh)});
  // The account's seed key is asked for while the reception runs: it waits.
  EXPECT_FALSE(run.state->idle());
  EXPECT_TRUE(all<action::SendToBackend>(run.event(event::AccountReady{})).empty());
  // A compile outcome with another ticket is dropped and the job stays.
  EXPECT_TRUE(run.compiled(999, program()).empty());
  EXPECT_FALSE(run.state->idle());
  auto actions = run.worker_accepts(std::move(receiving), fresh, program());
  EXPECT_TRUE(run.state->idle());
  // The waiting task and the public chain share one seed-key request ...
  const auto& seed_key = only_request(actions);
  EXPECT_EQ(seed_key.request.endpoint, fetcher::RequestEndpoint::SeedKey);
  // ... whose end runs both follow-ups: one account request.
  actions = run.answer(seed_key.request.id, fetcher::AnswerResponse{404, "{}"});
  EXPECT_EQ(only_request(actions).request.endpoint, fetcher::RequestEndpoint::Account);
}

TEST(DeliveryRunning, SignedInTheChainAsksForTheSeedKeyThenTheAccountTier) {
  Drive run;
  auto sender = std::make_shared<FakeSender>();
  run.event(event::AccountSignedIn{"account-1", sender});
  auto launch = run.event(event::Launch{});
  auto actions = run.answer(only_request(launch).request.id, fetcher::AnswerResponse{204, ""});
  const auto& seed_key = only_request(actions);
  EXPECT_EQ(seed_key.request.endpoint, fetcher::RequestEndpoint::SeedKey);
  EXPECT_EQ(seed_key.request.body, R"({"seed":"seed-1"})");
  EXPECT_EQ(seed_key.sender, sender);
  // No seed on the backend: the chain goes on to the account tier.
  actions = run.answer(seed_key.request.id, fetcher::AnswerResponse{404, "{}"});
  EXPECT_EQ(report_names(actions), (std::vector<std::string>{"ui_definitions_seed_key"}));
  const auto& account = only_request(actions);
  EXPECT_EQ(account.request.endpoint, fetcher::RequestEndpoint::Account);
  EXPECT_EQ(account.sender, sender);
  EXPECT_FALSE(notified(actions, action::NotifyHost::Kind::ColdStartCheckFinished));
  // A failed account fetch ends the public chain and the cold start check.
  actions = run.answer(account.request.id, fetcher::AnswerResponse{500, "{}"});
  EXPECT_TRUE(notified(actions, action::NotifyHost::Kind::ColdStartCheckFinished));
  EXPECT_TRUE(run.state->fetcher().seed_key_absent);

  // Signing out drops the account tier through the worker.
  actions = run.event(event::AccountSignedOut{});
  ASSERT_EQ(all<action::QueueForWorker>(actions).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<bundle::DropAccountTierCommand>(Drive::store_command(actions).second));
  EXPECT_EQ(run.state->account_epoch(), 2u);
}

TEST(DeliveryRunning, AnAccountTierFetchedInTheChainIsApplied) {
  Drive run;
  auto sender = std::make_shared<FakeSender>();
  run.event(event::AccountSignedIn{"account-1", sender});
  run.event(event::DemandSettled{{}, 1});  // the cold start is over
  auto launch = run.event(event::Launch{});
  auto actions = run.answer(only_request(launch).request.id, fetcher::AnswerResponse{204, ""});
  actions = run.answer(only_request(actions).request.id, fetcher::AnswerResponse{404, "{}"});
  const auto account = variant(Tier::Account, "account");
  actions = run.answer(only_request(actions).request.id, fetcher::AnswerResponse{200, bundle::bundle_text(account)});
  const auto receive = Drive::store_command(actions);
  EXPECT_EQ(std::get<bundle::ReceiveCommand>(receive.second).route, Tier::Account);
  actions = run.stored(receive.first, bundle::ReceivedReply{account, std::nullopt, std::nullopt});
  actions = run.compiled(Drive::compile_ticket(actions), program());
  auto write = Drive::store_command(actions);
  EXPECT_EQ(std::get<bundle::StoreCommandStore>(write.second).owner, "account-1");
  actions = run.stored(write.first, bundle::StoredReply{std::nullopt});
  // Outside the cold start and the account wait it waits as the pending candidate.
  EXPECT_TRUE(all<action::DeliverProgram>(actions).empty());
  ASSERT_TRUE(run.state->pending().has_value());
  EXPECT_EQ(run.state->pending()->bundle.tier(), Tier::Account);
  EXPECT_TRUE(notified(actions, action::NotifyHost::Kind::ColdStartCheckFinished));
  // The account wait applies it at once.
  actions = run.event(event::AccountWaitChanged{true, false});
  ASSERT_EQ(all<action::DeliverProgram>(actions).size(), 1u);
  EXPECT_EQ(*all<action::SendReport>(actions)[0]->report.field("trigger"), "account_wait");
  EXPECT_EQ(run.state->current().tier(), Tier::Account);
}

TEST(DeliveryRunning, AccountWaitRetriesWithBackOff) {
  Drive run;
  run.event(event::AccountSignedIn{"account-1", std::make_shared<FakeSender>()});
  run.event(event::DemandSettled{{}, 1});
  auto actions = run.event(event::AccountWaitChanged{true, false});
  // The 30 s deadline, then the seed key of the wait's fetch.
  auto timers = all<action::StartTimer>(actions);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0]->delay, 30s);
  const std::vector<std::chrono::seconds> expected{2s, 4s, 8s, 16s, 30s, 30s};
  std::uint64_t seed_id = only_request(actions).request.id;
  actions = run.answer(seed_id, fetcher::AnswerResponse{404, "{}"});
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    const auto& account = only_request(actions);
    ASSERT_EQ(account.request.endpoint, fetcher::RequestEndpoint::Account);
    actions = run.answer(account.request.id, fetcher::AnswerRetryLater{1s, 503});
    timers = all<action::StartTimer>(actions);
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0]->delay, expected[k]);
    EXPECT_EQ(timers[0]->retry, std::make_pair(std::uint64_t{1}, std::uint32_t{0}));
    EXPECT_EQ(notified(actions, action::NotifyHost::Kind::AccountTierFailed), k == 4);
    actions = run.timer(timers[0]->token);
  }
}

}  // namespace
}  // namespace tavrin::interpreter::delivery
