#include "core/client-protocol/action_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/base/json_text.h"
#include "core/client-protocol/authorized_stream.h"
#include "core/client-protocol/call_requests.h"
#include "core/client-protocol/testing/signed_in_fixture.h"
#include "core/runtime/channel.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;

std::string describe(const ActionResult& result) {
  if (const auto* failure = std::get_if<RequestFailure>(&result)) return "fail " + failure->code;
  const auto& data = std::get<std::optional<json::JsonValue>>(result);
  return "ok " + (data ? json::to_text(*data) : std::string("-"));
}


// The account's action transport, telling the test when a post came back, so
// that the only timer left on the clock afterwards is the action's own.
class CountingActionTransport final : public ActionTransport {
 public:
  explicit CountingActionTransport(std::shared_ptr<ActionTransport> inner) : inner_(std::move(inner)) {}
  Async<ActionPost> send_action(std::string id, std::string kind, json::JsonObject payload) override {
    auto inner = inner_;
    auto post = co_await inner->send_action(std::move(id), std::move(kind), std::move(payload));
    {
      std::lock_guard lock(mutex_);
      ++posts_;
    }
    changed_.notify_all();
    co_return post;
  }
  Async<Expected<std::vector<std::uint8_t>, ApiError>> query_action(std::string id) override {
    return inner_->query_action(std::move(id));
  }
  bool wait_for_posts(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return posts_ >= count; });
  }

 private:
  std::shared_ptr<ActionTransport> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int posts_ = 0;
};

class ActionClientTest : public testing::SignedInTest {
 protected:
  void SetUp() override {
    SignedInTest::SetUp();
    if (HasFatalFailure()) return;
    transport_ = account_transport();
    outgoing_ = std::make_shared<Outgoing>();
    actions_ = std::make_shared<CountingActionTransport>(
        std::make_shared<AccountActionTransport>(transport_, [] { return true; }));
    client_ = ActionClient::create(runtime_.handle(), tasks_, std::make_shared<testing::ZeroRandom>(), actions_,
                                   outgoing_);
  }
  void TearDown() override { runtime_.run(tasks_.shutdown()); }

  // Starts an action as its own task.
  runtime::OneshotReceiver<ActionResult> start(AccountActionKind kind) {
    auto [sender, receiver] = runtime::oneshot<ActionResult>();
    auto work = [](std::shared_ptr<ActionClient> client, AccountActionKind k,
                   runtime::OneshotSender<ActionResult> out) -> Async<void> {
      auto result = co_await client->perform(std::move(k), nullptr);
      (void)std::move(out).send(std::move(result));
    };
    tasks_.spawn_on(runtime_.handle(), work(client_, std::move(kind), std::move(sender)));
    return std::move(receiver);
  }

  std::shared_ptr<AccountApiTransport> transport_;
  std::shared_ptr<Outgoing> outgoing_;
  std::shared_ptr<CountingActionTransport> actions_;
  Tasks tasks_;
  std::shared_ptr<ActionClient> client_;
};

// An action is posted, accepted, and completed by the "action" event that the
// account event stream brings.
TEST_F(ActionClientTest, AnActionCompletesByItsEventOnTheStream) {
  auto pending = start(action_kind::CharacterSay{"hi"});
  // The post is accepted: a 30 s deadline waits on the clock.
  ASSERT_TRUE(actions_->wait_for_posts(1));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  EXPECT_EQ(outgoing_->count(), 1u);
  EXPECT_EQ(count_in_log("POST /api/actions "), 1u);

  (void)control("/_test/events_plan?action_done=1");
  auto [sender, receiver] = runtime::unbounded_channel<StreamItem>();
  auto created = StreamClient::create(runtime_.handle(),
                                      std::make_shared<AccountStreamAuthorizer>(authorization_, nullptr),
                                      std::make_shared<testing::FixedOriginSource>(origin()), std::make_shared<testing::ZeroRandom>(),
                                      std::move(sender));
  created.client->submit(stream_input::Open{});
  auto next = [](runtime::UnboundedReceiver<StreamItem>* from) -> Async<std::optional<StreamItem>> {
    auto item = co_await from->recv();
    co_return item;
  };
  for (int i = 0; i < 6; ++i) {
    auto item = runtime_.run(next(&receiver));
    ASSERT_TRUE(item.has_value());
    const auto* event = std::get_if<StreamEventItem>(&item->value);
    if (event == nullptr || event->name != "action") continue;
    client_->submit(action_input::Event{std::vector<std::uint8_t>(event->data.begin(), event->data.end())});
    break;
  }
  auto received = pending.blocking_recv_for(30s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  const std::string result = describe(**received);
  EXPECT_EQ(result.rfind(R"(ok {"done":")", 0), 0u) << result;
  EXPECT_EQ(outgoing_->count(), 0u);
  created.client->close();
}

TEST_F(ActionClientTest, ADeadlineQueryAndAClose) {
  auto pending = start(action_kind::ToggleScheduledAction{"n", true});
  ASSERT_TRUE(actions_->wait_for_posts(1));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime_.clock->advance(30s);
  auto received = pending.blocking_recv_for(30s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  const std::string result = describe(**received);
  EXPECT_EQ(result.rfind(R"(ok {"queried":")", 0), 0u) << result;

  auto second = start(action_kind::ChargeEnergy{});
  ASSERT_TRUE(actions_->wait_for_posts(2));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  client_->submit(action_input::Close{});
  auto cancelled = second.blocking_recv_for(30s);
  ASSERT_TRUE(cancelled.has_value() && cancelled->has_value());
  EXPECT_EQ(describe(**cancelled), "fail cancelled");
  EXPECT_EQ(outgoing_->count(), 0u);
  auto after = start(action_kind::ChargeEnergy{});
  auto refused = after.blocking_recv_for(30s);
  ASSERT_TRUE(refused.has_value() && refused->has_value());
  EXPECT_EQ(describe(**refused), "fail cancelled");
}

TEST_F(ActionClientTest, OperationsAreSentAndTheirAnswersRead) {
  std::vector<std::string> followed;
  OperationFollowUp follow_up;
  follow_up.profile_updated = [&followed](const json::JsonObject& fields) {
    followed.push_back("profile " + json::to_text(json::JsonValue::from_object(fields)));
  };
  follow_up.avatar_removed = [&followed] { followed.emplace_back("avatar"); };
  follow_up.refresh_relations = [&followed] { followed.emplace_back("relations"); };
  auto profile = runtime_.run(perform_operation(
      transport_, operation::UpdateProfile{*json::parse(R"({"display_name":"Mina"})")->as_object()}, follow_up));
  EXPECT_EQ(describe(profile),
            R"(ok {"user_id":"user-p1","account_rev":1,"entry":"session","onboarding":{},"profile":{"display_name":"Mina"}})");
  EXPECT_EQ(followed, (std::vector<std::string>{R"(profile {"display_name":"Mina"})"}));
  // A refused operation sends nothing and is followed by nothing.
  auto refused = runtime_.run(perform_operation(transport_, operation::RevokeLoginSession{".."}, follow_up));
  EXPECT_EQ(describe(refused), "fail invalid_params");
  auto failed = runtime_.run(perform_operation(transport_, operation::CompleteOnboarding{}, follow_up));
  EXPECT_EQ(describe(failed).rfind("fail", 0), 0u);
  EXPECT_EQ(followed.size(), 1u);
}

TEST(CallRequestsTest, StartAnswersAreRead) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"status":"ok","error":"x"})", "ok"},
      {R"({"status":"busy"})", "invalid_response"},
      {R"({"error":"no_credits"})", "no_credits"},
      {"[]", "invalid_response"},
  };
  for (const auto& [body, expected] : cases) {
    const auto read = read_call_start_answer(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    EXPECT_EQ(read ? std::string("ok") : read.error().code, expected) << body;
  }
}

TEST_F(ActionClientTest, CallsStartAndEnd) {
  const CallRequests calls(transport_);
  EXPECT_TRUE(runtime_.run(calls.start("c1", std::nullopt)).has_value());
  EXPECT_TRUE(runtime_.run(calls.end("c 1")).has_value());
  const auto refused = runtime_.run(calls.end(".."));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "invalid_params");
  (void)control("/_test/uploads/plan?status=409&body=%7B%22error%22%3A%22call_busy%22%7D");
  const auto busy = runtime_.run(calls.start("c2", std::string("room-1")));
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().code, "call_busy");
  EXPECT_EQ(count_in_log("DELETE /api/call/c%201 "), 1u);
  EXPECT_EQ(count_in_log("DELETE /api/call/"), 1u);
}

}  // namespace
}  // namespace tavrin::client_protocol
