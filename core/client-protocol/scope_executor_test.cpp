#include "core/client-protocol/scope_executor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>

#include "core/base/json_text.h"
#include "core/client-protocol/account_answer.h"
#include "core/client-protocol/account_files.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;
namespace as = account_scope;

json::JsonValue json_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : json::JsonValue{};
}

as::AccountDocument document(std::string account_id, std::uint64_t revision, std::string_view body) {
  as::AccountDocument doc;
  doc.account_id = std::move(account_id);
  doc.revision = revision;
  doc.body = json_of(body);
  return doc;
}

TEST(ScopeRecordsTest, PersistedFormsKeepTheirOrderAndSkipWhatDoesNotRead) {
  auto doc = document("u1", 7, R"({"market":"kr","entry":"session","x":1,"onboarding":{"step":2}})");
  doc.epoch = 3;
  EXPECT_EQ(json::to_text(account_state_json(doc)),
            R"({"user_id":"u1","account_lineage":3,"account_rev":7,"entry":"session","onboarding":{"step":2},"market":"kr"})");

  const auto queue = submissions_from_json(json_of(
      R"([{"kind":"birthday","value":"2000-01-01","target":"me"},{"kind":"Birthday","value":"v","target":"t"},)"
      R"({"kind":"display_name","value":1,"target":"t"},{"kind":"character_name","value":"Rin","target":"c"}])"));
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0], (as::Submission{"2000-01-01", "me", as::SubmissionKind::birthday}));
  EXPECT_EQ(queue[1], (as::Submission{"Rin", "c", as::SubmissionKind::character_name}));
  EXPECT_TRUE(submissions_from_json(json_of(R"({"kind":"birthday"})")).empty());
  EXPECT_TRUE(submissions_from_json(std::nullopt).empty());
}

// Services that answer from what the test queued.
class QueuedServices final : public ScopeServices {
 public:
  runtime::Async<Fetched> fetch_account() override {
    std::lock_guard lock(mutex_);
    if (fetches_.empty()) co_return Refused{};
    Fetched next = std::move(fetches_.front());
    fetches_.erase(fetches_.begin());
    co_return next;
  }
  runtime::Async<Expected<std::optional<as::AccountDocument>, as::SubmissionFailure>> send_submission(
      as::Submission submission) override {
    bool hold = false;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(std::move(submission));
      hold = hold_;
      sent_changed_.notify_all();
    }
    // A held submission never finishes: only the scope's end stops it.
    if (hold) co_await runtime::pending();
    co_return std::optional<as::AccountDocument>();
  }
  void hold_submissions() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  // Waits (real time, bounded) until `count` submissions were sent.
  bool wait_sent(std::size_t count) {
    std::unique_lock lock(mutex_);
    return sent_changed_.wait_for(lock, 20s, [&] { return sent_.size() >= count; });
  }
  void queue(Fetched fetched) {
    std::lock_guard lock(mutex_);
    fetches_.push_back(std::move(fetched));
  }
  std::vector<as::Submission> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable sent_changed_;
  std::vector<Fetched> fetches_;
  std::vector<as::Submission> sent_;
  bool hold_ = false;
};

// Records the order in which participants end and with which reason.
class RecordingParticipant final : public ScopeParticipant {
 public:
  RecordingParticipant(std::string name, std::shared_ptr<std::vector<std::string>> ended)
      : name_(std::move(name)), ended_(std::move(ended)) {}
  runtime::Async<void> end(AccountCloseReason reason) override {
    ended_->push_back(name_ + ":" + std::to_string(static_cast<int>(reason)));
    co_return;
  }

 private:
  std::string name_;
  std::shared_ptr<std::vector<std::string>> ended_;
};

class ScopeExecutorTest : public ::testing::Test {
 protected:
  // With `values`, the scope's values live in that store instead of the
  // account's cache folder.
  std::shared_ptr<ScopeExecutor> open_scope(std::string account_id,
                                            std::shared_ptr<storage::KeyedValues> values = nullptr) {
    auto files = runtime_.run(client_runtime::AccountFiles::open(dir_.path(), account_id, [](std::string) {}));
    folder_ = files.folder;
    if (values) files.values = std::move(values);
    ScopeSettings settings{.account_id = std::move(account_id),
                           .runtime = runtime_.handle(),
                           .tasks = tasks_,
                           .random = std::make_shared<OsRandomZero>(),
                           .services = services_,
                           .folder = files.folder,
                           .values = files.values,
                           .records = files.records,
                           .events = std::nullopt};
    return ScopeExecutor::create(std::move(settings));
  }

  // Waits until the closing ran.
  void wait_closed(const std::shared_ptr<ScopeExecutor>& scope) {
    auto closed = [](runtime::WatchReceiver<bool> receiver) -> Async<bool> {
      while (!*receiver.borrow()) {
        const bool alive = co_await receiver.changed();
        if (!alive) co_return false;
      }
      co_return true;
    };
    EXPECT_TRUE(runtime_.run(closed(scope->closed())));
  }

  class OsRandomZero final : public RandomSource {
   public:
    void fill(std::span<std::uint8_t> buffer) override {
      for (auto& b : buffer) b = 0;
    }
  };

  runtime::testing::TestRuntime runtime_;
  testing::TempDir dir_;
  Tasks tasks_;
  std::shared_ptr<QueuedServices> services_ = std::make_shared<QueuedServices>();
  std::optional<std::filesystem::path> folder_;
};

TEST_F(ScopeExecutorTest, AFetchedDocumentIsPublishedAndPersisted) {
  // Loading starts a pass; the wait joins it or starts the next one.
  for (int i = 0; i < 2; ++i) {
    services_->queue(ScopeServices::Loaded{document("u1", 4, R"({"entry":"flow:intro","character_room_id":"r9"})")});
  }
  auto values = std::make_shared<storage::KeyedValues>(
      runtime_.run(storage::KeyedValues::open(dir_.path() / "scope-values.json")));
  auto scope = open_scope("u1", values);
  scope->start();
  auto fetched = runtime_.run(scope->fetch_and_wait());
  ASSERT_TRUE(fetched.has_value());
  EXPECT_EQ(fetched->revision, 4u);
  EXPECT_EQ(scope->state().borrow()->character_room_id, "r9");
  EXPECT_TRUE(scope->state().borrow()->is_live());

  // Another account's document is not adopted.
  EXPECT_FALSE(scope->run_input(document("u2", 9, "{}")));
  EXPECT_TRUE(scope->run_input(document("u1", 5, R"({"entry":"session"})")));

  scope->end(AccountCloseReason::signed_out);
  wait_closed(scope);
  // Every write was on disk before the store gave up its file; signing out
  // keeps the account folder and removes only its cache.
  std::ifstream file(dir_.path() / "scope-values.json");
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find(R"("account.state")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"user_id":"u1","account_rev":5,"entry":"session"})"), std::string::npos) << text;
  EXPECT_EQ(text.find("account.submissions"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(*folder_));
  EXPECT_FALSE(std::filesystem::exists(*folder_ / "cache"));
}

TEST_F(ScopeExecutorTest, EndingClosesParticipantsInOrderAndRemovesByReason) {
  auto ended = std::make_shared<std::vector<std::string>>();
  auto scope = open_scope("u1");
  const auto end_condition = scope->end_condition();
  scope->attach(std::make_shared<RecordingParticipant>("push", ended));
  scope->attach(std::make_shared<RecordingParticipant>("telemetry", ended));
  std::ofstream(*folder_ / "keep.txt") << "x";
  EXPECT_FALSE(end_condition->is_stopped());
  scope->end(AccountCloseReason::deleted);
  EXPECT_TRUE(end_condition->is_stopped());
  EXPECT_TRUE(scope->has_ended());
  wait_closed(scope);
  EXPECT_EQ(*ended, (std::vector<std::string>{"push:1", "telemetry:1"}));
  EXPECT_FALSE(std::filesystem::exists(*folder_));

  // After the end a participant is released without being called.
  scope->attach(std::make_shared<RecordingParticipant>("late", ended));
  EXPECT_EQ(ended->size(), 2u);
  EXPECT_EQ(runtime_.run(scope->fetch_and_wait()), std::nullopt);
}

TEST(AccountAnswerFieldsTest, RequiredFieldsDecideAndOptionalOnesAreKeptWhenTheyRead) {
  struct Case {
    std::string body;
    std::string expected;  // "-" when not read
  };
  auto describe = [](const std::string& body) -> std::string {
    auto parsed = json::parse(body);
    if (!parsed) return "-";
    auto fields = AccountAnswerFields::from_json(&*parsed);
    if (!fields) return "-";
    return fields->user_id + " rev" + std::to_string(fields->account_rev) + " lineage" +
           (fields->account_lineage ? std::to_string(*fields->account_lineage) : "-") + " " + fields->entry +
           " market=" + fields->market.value_or("-") + " room=" + fields->character_room_id.value_or("-");
  };
  const std::string base = R"("user_id":"u","entry":"session","onboarding":{})";
  const Case cases[] = {
      {"{" + base + R"(,"account_rev":3})", "u rev3 lineage- session market=- room=-"},
      {"{" + base + R"(,"account_rev":12.9,"account_lineage":-0.5,"market":"","character_room_id":""})",
       "u rev12 lineage0 session market= room=-"},
      {"{" + base + R"(,"account_rev":1,"account_lineage":-2,"market":7,"character_room_id":"r"})",
       "u rev1 lineage- session market=- room=r"},
      {R"({"user_id":"u","entry":"flow:intro","onboarding":{},"account_rev":0})", "u rev0 lineage- flow:intro market=- room=-"},
      {R"({"user_id":"u","entry":"flow:","onboarding":{},"account_rev":0})", "-"},
      {R"({"user_id":"u","entry":"Session","onboarding":{},"account_rev":0})", "-"},
      {R"({"user_id":"","entry":"session","onboarding":{},"account_rev":0})", "-"},
      {R"({"user_id":"u","entry":"session","onboarding":[],"account_rev":0})", "-"},
      {"{" + base + R"(,"account_rev":-1})", "-"},
      {"{" + base + R"(,"account_rev":9223372036854775808})", "-"},
      {"{" + base + R"(,"account_rev":"3"})", "-"},
      {"{" + base + "}", "-"},
      {"[]", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.body), c.expected) << c.body;
}

TEST_F(ScopeExecutorTest, AnAnswerCarriedByARequestIsAdoptedWhileTheScopeLives) {
  auto scope = open_scope("u1");
  auto body = [](std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  const auto newer = body(R"({"user_id":"u1","account_rev":7,"entry":"session","onboarding":{},"character_room_id":"r7"})");
  EXPECT_TRUE(adopt_account_answer(newer, scope));
  EXPECT_EQ(scope->state().borrow()->character_room_id, "r7");
  // Not newer, another account's, or no account answer at all: nothing.
  EXPECT_FALSE(adopt_account_answer(newer, scope));
  EXPECT_FALSE(adopt_account_answer(body(R"({"user_id":"u2","account_rev":9,"entry":"session","onboarding":{}})"), scope));
  EXPECT_FALSE(adopt_account_answer(body(R"({"status":"ok"})"), scope));
  EXPECT_FALSE(adopt_account_answer(body("not json"), scope));
  std::weak_ptr<ScopeExecutor> gone;
  {
    auto other = open_scope("u3");
    gone = other;
    other->end(AccountCloseReason::signed_out);
    wait_closed(other);
  }
  EXPECT_FALSE(adopt_account_answer(newer, gone));
  scope->end(AccountCloseReason::signed_out);
  wait_closed(scope);
}

// A wait for a submission kind: at once when none of the kind is queued,
// otherwise until that submission finishes or the scope ends.
TEST_F(ScopeExecutorTest, AWaitForAQueuedKindEndsWithItsSubmissionOrTheScope) {
  using Result = as::KindWaiterResult;
  auto scope = open_scope("u1");
  services_->hold_submissions();
  scope->submit(as::input::Submit{as::Submission{"Mina", "me", as::SubmissionKind::display_name}});
  ASSERT_TRUE(services_->wait_sent(1));
  EXPECT_EQ(runtime_.run(scope->await_submission(as::SubmissionKind::birthday)).kind, Result::Kind::ok);

  auto [sender, receiver] = runtime::oneshot<Result>();
  auto wait = [](std::shared_ptr<ScopeExecutor> scope, runtime::OneshotSender<Result> out) -> Async<void> {
    auto result = co_await scope->await_submission(as::SubmissionKind::display_name);
    (void)std::move(out).send(std::move(result));
  };
  auto task = runtime_.handle().spawn(wait(scope, std::move(sender)));
  // The submission is held for good, so an "ended" answer shows the waiter
  // stayed until the scope's end.
  scope->end(AccountCloseReason::signed_out);
  auto ended = receiver.blocking_recv_for(20s);
  ASSERT_TRUE(ended.has_value() && ended->has_value());
  EXPECT_EQ((*ended)->kind, Result::Kind::ended);
  // After the end every wait is answered at once as ended.
  EXPECT_EQ(runtime_.run(scope->await_submission(as::SubmissionKind::birthday)).kind, Result::Kind::ended);
  wait_closed(scope);
}

TEST_F(ScopeExecutorTest, ARestoredQueueIsSentAndAnotherAccountsFolderStays) {
  {
    auto other = runtime_.run(client_runtime::AccountFiles::open(dir_.path(), "u2", [](std::string) {}));
    runtime_.run(other.values->set("account.state", json_of(R"({"user_id":"u2"})")));
  }
  auto files = runtime_.run(client_runtime::AccountFiles::open(dir_.path(), "u1", [](std::string) {}));
  runtime_.run(files.values->set(
      "account.submissions", json_of(R"([{"kind":"display_name","value":"Mina","target":"me"},{"kind":"x"}])")));
  (void)runtime_.run(files.values->unbind());
  (void)runtime_.run(files.records->unbind());

  auto scope = open_scope("u1");
  scope->start();
  ASSERT_TRUE(services_->wait_sent(1));
  scope->end(AccountCloseReason::deleted);
  wait_closed(scope);
  ASSERT_EQ(services_->sent().size(), 1u);
  EXPECT_EQ(services_->sent()[0].value, "Mina");
  // Only this account's folder went.
  std::size_t folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "accounts")) {
    (void)entry;
    ++folders;
  }
  EXPECT_EQ(folders, 1u);
}

}  // namespace
}  // namespace tavrin::client_protocol
