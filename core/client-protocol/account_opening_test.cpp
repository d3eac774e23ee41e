#include "core/client-protocol/account_opening.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

#include "core/account-folder-name/account_folder_name.h"
#include "core/client-protocol/account_settling.h"
#include "core/client-protocol/testing/plain_network.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

using testing::TempDir;
using testing::write_text;

struct OpeningFixture {
  runtime::testing::TestRuntime rt;
  TempDir dir;
  std::shared_ptr<RuntimeShared> shared;
  std::vector<std::string> observed;
  // What the accounts' chat mirror sessions hand the chat sync, in order.
  runtime::UnboundedReceiver<MirrorSessionInput> chat_sync;

  OpeningFixture() : OpeningFixture(runtime::unbounded_channel<MirrorSessionInput>()) {}
  explicit OpeningFixture(
      std::pair<runtime::UnboundedSender<MirrorSessionInput>, runtime::UnboundedReceiver<MirrorSessionInput>> sync)
      : chat_sync(std::move(sync.second)) {
    RuntimeConfig config;
    config.data_folder = dir.path().string();
    config.folder_observer = [this](std::string path) { observed.push_back(std::move(path)); };
    config.chat_sync = [sender = std::move(sync.first)](const std::string&, MirrorSessionInput input) {
      (void)sender.send(std::move(input));
    };
    shared = std::make_shared<RuntimeShared>(std::move(config), rt.handle());
  }
  std::filesystem::path account_folder(const std::string& id) const {
    return dir.path() / "client-protocol" / "accounts" / *account_folder_name::folder_name(id);
  }
  // The next input the chat sync was handed (on the session's thread).
  MirrorSessionInput next_chat_sync() {
    return rt.run([](runtime::UnboundedReceiver<MirrorSessionInput>& inputs) -> runtime::Async<MirrorSessionInput> {
      auto next = co_await inputs.recv();
      co_return std::move(*next);
    }(chat_sync));
  }
  std::shared_ptr<AccountRuntime> open(const std::string& id, AccountRequestContext context = {}) {
    return rt.run(open_account_runtime(shared, id, std::move(context), true, DistributionPorts{}));
  }
};

// Answers each fetch with the account's document at the next revision once
// the test lets it (from the test's thread, as a real exchange answers from
// another thread).
class CountingScope final : public ScopeServices {
 public:
  CountingScope() {
    auto [sender, receiver] = runtime::unbounded_channel<int>();
    go_sender.emplace(std::move(sender));
    go = std::make_shared<runtime::UnboundedReceiver<int>>(std::move(receiver));
  }
  std::atomic<int> fetches{0};
  std::atomic<int> asked{0};
  std::optional<runtime::UnboundedSender<int>> go_sender;
  std::shared_ptr<runtime::UnboundedReceiver<int>> go;

  void answer() { (void)go_sender->send(1); }
  runtime::Async<Fetched> fetch_account() override {
    ++asked;
    auto receiver = go;
    (void)co_await receiver->recv();
    const int number = ++fetches;
    account_scope::AccountDocument document;
    document.account_id = "alice";
    document.revision = 10 + static_cast<std::uint64_t>(number);
    co_return Loaded{std::move(document)};
  }
  runtime::Async<Expected<std::optional<account_scope::AccountDocument>, account_scope::SubmissionFailure>>
  send_submission(account_scope::Submission) override {
    co_await runtime::pending();
    co_return std::optional<account_scope::AccountDocument>{};
  }
};

std::uint64_t stored_revision(const AccountRuntime& account) {
  const auto state = account.parts()->files.values->get("account.state");
  const json::JsonValue* rev = state ? state->get("account_rev") : nullptr;
  return rev == nullptr ? 0 : static_cast<std::uint64_t>(rev->as_number().value_or(0));
}

TEST(AccountOpening, ReadsStoredScopeAndWiresTheAccount) {
  OpeningFixture f;
  write_text(f.account_folder("alice") / "cache" / "values.json",
             R"({"account.state":{"user_id":"alice","account_rev":3},)"
             R"("account.submissions":[{"kind":"display_name","target":"t1","value":"A"},)"
             R"({"kind":"nickname","target":"t2","value":"B"},7,)"
             R"({"kind":"birthday","target":"t3","value":"2000-01-01"}]})");
  auto account = f.open("alice");
  ASSERT_TRUE(account && account->parts());
  const AccountParts& parts = *account->parts();
  ASSERT_TRUE(parts.stored.answer.has_value());
  ASSERT_EQ(parts.stored.submissions.size(), 2u);
  EXPECT_EQ(parts.stored.submissions[0].target, "t1");
  EXPECT_EQ(parts.stored.submissions[1].kind, account_scope::SubmissionKind::birthday);
  const auto cache = f.account_folder("alice") / "cache";
  EXPECT_EQ(f.observed, std::vector<std::string>{cache.string()});
  EXPECT_EQ(parts.chat_files->folder, cache / "chat-files");
  EXPECT_EQ(parts.chat_files->budget, kChatFilesBudget);
  EXPECT_EQ(parts.chat_animations->folder, cache / "chat-animations");
  EXPECT_EQ(parts.chat_animations->budget, kChatAnimationsBudget);
  EXPECT_EQ(parts.link_preview_images, cache / "link-preview-images");

  // The mirror session heard of the opening first; then the distribution
  // carries a pushed item into the event seat and the mirror session.
  auto events = parts.event_seat->take();
  ASSERT_TRUE(events.has_value());
  auto budget = StreamBudget::create();
  ASSERT_TRUE(parts.stream_outlet->send(StreamItem{StreamEventItem{"sync", R"({"v":1,"rev":4})"}, budget->take(1)}));
  auto seated = f.rt.run([](runtime::UnboundedReceiver<SeatedAccountEvent>& receiver) -> runtime::Async<SeatedAccountEvent> {
    auto next = co_await receiver.recv();
    co_return std::move(*next);
  }(*events));
  EXPECT_TRUE(seated.event == AccountEvent{EventSync{4}});
  auto first = f.next_chat_sync();
  ASSERT_TRUE(std::holds_alternative<MirrorAccountOpened>(first));
  EXPECT_EQ(std::get<MirrorAccountOpened>(first).account_id, "alice");
  EXPECT_TRUE(std::get<MirrorAccountOpened>(first).flag);
  auto second = f.next_chat_sync();
  EXPECT_TRUE(std::holds_alternative<MirrorSyncRevision>(second));
}

TEST(AccountOpening, PushedItemsReachTheValuesTheRelationsAndTheChatSync) {
  OpeningFixture f;
  auto account = f.open("alice");
  const AccountParts& parts = *account->parts();
  ASSERT_TRUE(std::holds_alternative<MirrorAccountOpened>(f.next_chat_sync()));
  auto budget = StreamBudget::create();
  auto push = [&](std::string kind, std::string body) {
    ASSERT_TRUE(parts.stream_outlet->send(StreamItem{StreamEventItem{std::move(kind), std::move(body)}, budget->take(1)}));
  };
  auto values = parts.session_values->subscribe();
  push("usage", R"({"v":1,"kind":"credits","allowance":10,"used":3,"remaining":7,"reset_at":"2026-01-01T00:00:00Z"})");
  push("chat", R"(["not","an","object"])");
  push("room", R"({"v":1,"room_id":"r1","kind":"renamed"})");
  push("room", R"({"v":1,"room_id":"r1","kind":"removed"})");
  push("chat", R"({"kind":"message","seq":4})");
  push("social", R"({"v":1,"kind":"changed","scopes":["blocked"],"screens":["friends"]})");

  // Unreadable chat and room items are dropped; the others reach the chat
  // sync in their order, after the social change's screens.
  auto room = f.next_chat_sync();
  ASSERT_TRUE(std::holds_alternative<MirrorRoomEvent>(room));
  EXPECT_EQ(std::get<MirrorRoomEvent>(room).event.room_id, "r1");
  EXPECT_TRUE(std::holds_alternative<RoomRemoved>(std::get<MirrorRoomEvent>(room).event.change));
  auto chat = f.next_chat_sync();
  ASSERT_TRUE(std::holds_alternative<MirrorChatEvent>(chat));
  EXPECT_EQ(*std::get<MirrorChatEvent>(chat).event.get("seq"), json::JsonValue::from_number(4));
  EXPECT_TRUE(std::holds_alternative<MirrorScreensChanged>(f.next_chat_sync()));
  EXPECT_TRUE(std::holds_alternative<MirrorSocialChanged>(f.next_chat_sync()));
  // The usage reached the session values, the social change the relations.
  ASSERT_TRUE((*values.borrow())->credits.has_value());
  EXPECT_EQ((*values.borrow())->credits->remaining, 7u);
  EXPECT_EQ(parts.relations->take_refreshes(), kRelationBlocked);
}

TEST(AccountOpening, ForeignStateFolderlessIdsAndSerials) {
  OpeningFixture f;
  write_text(f.account_folder("bob") / "cache" / "values.json",
             R"({"account.state":{"user_id":"alice"},"account.submissions":{"kind":"birthday"}})");
  auto bob = f.open("bob");
  EXPECT_FALSE(bob->parts()->stored.answer.has_value());
  EXPECT_TRUE(bob->parts()->stored.submissions.empty());

  // An id that names no folder opens fully, keeping nothing on disk.
  auto odd = f.open("not/a folder");
  ASSERT_TRUE(odd && odd->parts());
  EXPECT_FALSE(odd->parts()->files.folder.has_value());
  EXPECT_FALSE(odd->parts()->chat_files->folder.has_value());
  EXPECT_FALSE(odd->parts()->link_preview_images.has_value());
  // The distribution, the relation table and the scope's follower.
  EXPECT_EQ(odd->tasks().size(), 3u);

  auto third = f.open("bob");
  EXPECT_EQ(odd->parts()->serial, bob->parts()->serial + 1);
  EXPECT_EQ(third->parts()->serial, bob->parts()->serial + 2);
}

TEST(AccountOpening, ScopeStartsLastAndFollowsTheStream) {
  OpeningFixture f;
  auto services = std::make_shared<CountingScope>();
  AccountRequestContext context;
  context.scope_services = services;
  auto account = f.open("alice", context);
  ASSERT_TRUE(account && account->parts() && account->parts()->scope);
  const AccountParts& parts = *account->parts();

  // The start loads the document once; the account is then ready, and the
  // scope wrote what it loaded.
  runtime::testing::spin_until([&] { return services->asked.load() == 1; });
  services->answer();
  runtime::testing::spin_until([&] { return stored_revision(*account) == 11; });
  EXPECT_EQ(services->fetches.load(), 1);
  auto ready = account->watch_ready();
  runtime::testing::spin_until([&] { return *ready.borrow(); });

  // A resumed stream asks the scope for a pass.
  auto budget = StreamBudget::create();
  ASSERT_TRUE(parts.stream_outlet->send(StreamItem{StreamOpened{1}, budget->take(1)}));
  runtime::testing::spin_until([&] { return services->asked.load() == 2; });
  services->answer();
  runtime::testing::spin_until([&] { return stored_revision(*account) == 12; });
  EXPECT_EQ(services->fetches.load(), 2);

  // A pushed answer of a newer revision is adopted without a fetch; an older
  // one and another account's are not.
  for (const char* text : {R"({"user_id":"alice","account_rev":20,"entry":"session","onboarding":{}})",
                           R"({"user_id":"alice","account_rev":15,"entry":"session","onboarding":{}})",
                           R"({"user_id":"bob","account_rev":30,"entry":"session","onboarding":{}})"}) {
    const auto value = *json::parse(text);
    ASSERT_TRUE(parts.stream_outlet->send(StreamItem{*AccountAnswer::from_json(&value), budget->take(1)}));
  }
  runtime::testing::spin_until([&] { return stored_revision(*account) == 20; });
  // The last item went through the same queue: once a later marker arrives,
  // the others were handled. The seat is taken first: a vacant seat drops
  // what it is given.
  auto events = parts.event_seat->take();
  ASSERT_TRUE(events.has_value());
  ASSERT_TRUE(parts.stream_outlet->send(StreamItem{StreamEventItem{"sync", R"({"v":1,"rev":4})"}, budget->take(1)}));
  f.rt.run([](runtime::UnboundedReceiver<SeatedAccountEvent>& receiver) -> runtime::Async<void> {
    for (;;) {
      auto next = co_await receiver.recv();
      if (!next || std::holds_alternative<EventSync>(next->event.value)) co_return;
    }
  }(*events));
  EXPECT_EQ(stored_revision(*account), 20u);
  EXPECT_EQ(services->fetches.load(), 2);
}

TEST(AccountOpening, TheEventStreamRunsWhileTheAccountIsReady) {
  auto backend = tests::loopback::start_backend("127.0.0.47");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  NetworkSettings settings;
  ServerTrustPorts trust;
  trust.roots = std::make_shared<PemRootStore>(std::vector<std::string>{});
  settings.trust = std::make_shared<ServerTrust>(std::move(trust));
  auto network = Network::create(std::move(settings));
  ASSERT_TRUE(network.has_value());
  const std::string origin = "http://" + backend->authority();
  OpeningFixture f;
  // The stream's first connection pushes one sync event after the account.
  HttpRequest plan;
  plan.url = origin + "/_test/events_plan?event=sync&data=%7B%22v%22%3A1%2C%22rev%22%3A4%7D";
  const auto planned = f.rt.run((*network)->send(std::move(plan), BodyBound{"test", 1024, BoundKind::bounded_named}));
  ASSERT_TRUE(planned.has_value() && planned->head.status == 200);

  auto services = std::make_shared<CountingScope>();
  AccountRequestContext context;
  context.scope_services = services;
  EnvironmentRecord record;
  record.api_origin = origin;
  context.environment = ActiveEnvironment::fixed(std::make_shared<const EnvironmentRecord>(record));
  context.stream_authorizer = std::make_shared<TransportStreamAuthorizer>(*network);
  auto account = f.open("alice", context);
  ASSERT_TRUE(account && account->parts() && account->parts()->stream_client);
  const AccountParts& parts = *account->parts();
  auto events = parts.event_seat->take();
  ASSERT_TRUE(events.has_value());
  // Once the account is ready the stream opens, and what it pushes reaches
  // the account's seat.
  runtime::testing::spin_until([&] { return services->asked.load() == 1; });
  services->answer();
  const bool synced =
      f.rt.run([](runtime::UnboundedReceiver<SeatedAccountEvent>& receiver) -> runtime::Async<bool> {
        bool resynced = false;
        for (;;) {
          auto next = co_await receiver.recv();
          if (!next) co_return false;
          if (std::holds_alternative<EventResync>(next->event.value)) resynced = true;
          if (std::holds_alternative<EventSync>(next->event.value)) co_return resynced;
        }
      }(*events));
  EXPECT_TRUE(synced);
  EXPECT_TRUE(parts.stream_client->is_live());

  // Stopping the account's clients closes the stream.
  stop_account_clients(account->parts());
  EXPECT_FALSE(parts.stream_client->is_live());
}

TEST(AccountAnswerDocument, ReadsIdLineageAndRevision) {
  struct Case {
    const char* text;
    std::optional<std::string> account_id;
    std::optional<std::uint64_t> epoch;
    std::uint64_t revision;
  };
  const Case cases[] = {
      {R"({"user_id":"a","account_lineage":3,"account_rev":7,"entry":"session","onboarding":{}})", "a", 3, 7},
      {R"({"user_id":"a","account_lineage":-1,"account_rev":1.5,"entry":"session","onboarding":{}})", "a",
       std::nullopt, 1},
      // Not an account answer: what the scope is handed is read by the
      // account answer's own rules.
      {R"({"user_id":"a"})", std::nullopt, std::nullopt, 0},
      {R"({"user_id":4,"account_rev":2,"entry":"session","onboarding":{}})", std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto value = *json::parse(c.text);
    const auto document = AccountAnswer::from_json(&value)->scope_document();
    ASSERT_EQ(document.has_value(), c.account_id.has_value()) << c.text;
    if (!document) continue;
    EXPECT_EQ(document->account_id, *c.account_id) << c.text;
    EXPECT_EQ(document->epoch, c.epoch) << c.text;
    EXPECT_EQ(document->revision, c.revision) << c.text;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
