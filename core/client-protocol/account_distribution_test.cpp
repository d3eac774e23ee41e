#include "core/client-protocol/account_distribution.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/client-protocol/client_runtime.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

using runtime::Async;

class RecordingTarget final : public ScreenDataTarget {
 public:
  Async<void> keys_changed_here(std::vector<std::string> keys) override {
    record("here", keys);
    co_return;
  }
  void keys_changed_by_push(std::vector<std::string> keys, StreamTicket) override { record("push", keys); }
  void all_changed() override { record("all", {}); }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(const std::string& what, const std::vector<std::string>& keys) {
    std::string line = what;
    for (const auto& key : keys) line += " " + key;
    std::lock_guard lock(mutex_);
    calls_.push_back(line);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class CountingHandoffs final : public HandoffsRefresh {
 public:
  void trigger() override { ++count; }
  std::atomic<int> count{0};
};

std::string describe(const MirrorSessionInput& input) {
  return std::visit(
      [](const auto& value) -> std::string {
        using Input = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Input, MirrorRefreshed>) {
          return "refreshed";
        } else if constexpr (std::is_same_v<Input, MirrorSyncRevision>) {
          return "sync " + std::to_string(value.rev);
        } else if constexpr (std::is_same_v<Input, MirrorSocialChanged>) {
          return value.scopes ? "social " + std::to_string(value.scopes->size()) : "social none";
        } else if constexpr (std::is_same_v<Input, MirrorScreenNotified>) {
          return "notified " + value.path;
        } else if constexpr (std::is_same_v<Input, MirrorScreensChanged>) {
          std::string line = "screens";
          for (const auto& key : value.keys) line += " " + key;
          return line + " call=" + value.phone_call_id.value_or("-");
        } else if constexpr (std::is_same_v<Input, MirrorPhoneTranscript>) {
          return "transcript " + value.transcript.call_id;
        } else if constexpr (std::is_same_v<Input, MirrorLocalScreensChanged>) {
          return "local";
        } else {
          return "opened";
        }
      },
      input);
}

struct Fixture {
  runtime::testing::TestRuntime rt;
  std::shared_ptr<StreamBudget> budget = StreamBudget::create();
  std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
  std::shared_ptr<ScreenDataChanges> screen_data = std::make_shared<ScreenDataChanges>(target);
  std::shared_ptr<CountingHandoffs> handoffs = std::make_shared<CountingHandoffs>();
  std::shared_ptr<AccountEventSeat> event_seat = std::make_shared<AccountEventSeat>(SeatOrder::ordered);
  std::shared_ptr<WidgetSeat> widget_seat = std::make_shared<WidgetSeat>(SeatOrder::ordered);
  std::mutex mutex;
  std::vector<CallSessionEventInput> call_inputs;
  std::vector<std::string> port_calls;
  std::shared_ptr<RuntimeShared> shared;

  Fixture() {
    RuntimeConfig config;
    // The call session's machine records what the runtime's handle steps.
    class RecordingMachine final : public call_session::CallSessionMachine {
     public:
      explicit RecordingMachine(Fixture& fixture) : fixture_(fixture) {}
      void step(const call_session::CallInput& input, std::uint8_t) override {
        std::lock_guard lock(fixture_.mutex);
        fixture_.call_inputs.push_back(CallSessionEventInput{input.kind, input.call_id, input.text});
      }

     private:
      Fixture& fixture_;
    };
    config.call_machine = std::make_shared<RecordingMachine>(*this);
    shared = std::make_shared<RuntimeShared>(std::move(config), rt.handle());
  }

  DistributionPorts ports() {
    DistributionPorts out;
    auto note = [this](std::string line) {
      std::lock_guard lock(mutex);
      port_calls.push_back(std::move(line));
    };
    out.apply_session_values = [note](std::uint8_t kind, const AccountEvent&, const StreamTicket&) {
      note("values " + std::to_string(kind));
    };
    out.refresh_relations = [note] { note("relations"); };
    out.social_refresh = [note](const EventSocial&) { note("social refresh"); };
    out.resumed = [note](std::uint64_t mark) { note("resumed " + std::to_string(mark)); };
    out.scope_input = [note](AccountAnswer) { note("scope"); };
    out.action_item = [note](std::string body) { note("action " + body); };
    out.chat_item = [note](std::string kind, std::string, StreamTicket) { note("chat " + kind); };
    return out;
  }

  StreamItem pushed(std::string name, std::string data) {
    const std::size_t size = data.size();
    return StreamItem{StreamEventItem{std::move(name), std::move(data)}, budget->take(1024 + size)};
  }
  StreamItem opened(std::uint64_t generation) { return StreamItem{StreamOpened{generation}, budget->take(1024)}; }

  // Runs the distribution over `items` to the end of the input.
  void run(std::vector<StreamItem> items, const std::shared_ptr<AccountRuntime>& account) {
    auto [sender, receiver] = runtime::unbounded_channel<StreamItem>();
    for (auto& item : items) ASSERT_TRUE(sender.send(std::move(item)));
    { auto gone = std::move(sender); }
    rt.run(run_account_distribution(account, std::move(receiver), event_seat, widget_seat, screen_data,
                                    RuntimeLink(shared), ports()));
  }
};

template <class T>
std::vector<T> drain(runtime::UnboundedReceiver<T>& receiver) {
  std::vector<T> out;
  while (auto value = receiver.try_recv()) out.push_back(std::move(*value));
  return out;
}

TEST(AccountDistribution, FansEachEventOutInOrderWithoutWaiting) {
  Fixture f;
  auto account = std::make_shared<AccountRuntime>("acct", AccountRequestContext{});
  auto [mirror_sender, mirror_receiver] = runtime::unbounded_channel<MirrorSessionInput>();
  ASSERT_TRUE(f.screen_data->set_mirror_session(mirror_sender));
  ASSERT_TRUE(f.screen_data->set_handoffs(f.handoffs));
  auto events = f.event_seat->take();
  auto widgets = f.widget_seat->take();
  ASSERT_TRUE(events && widgets);

  std::vector<StreamItem> items;
  items.push_back(f.opened(5));
  items.push_back(f.pushed("notify", R"({"v":1,"path":"phone-calls/abc","kind":"updated",)"
                                     R"("screens":["handoffs","x","handoffs"]})"));
  items.push_back(f.pushed("notify", R"({"v":1,"path":"phone-calls/","kind":"created","screens":["y"]})"));
  items.push_back(f.pushed("social", R"({"v":1,"kind":"changed","screens":["activity"]})"));
  items.push_back(f.pushed("social", R"({"v":1,"kind":"changed","screens":["s"],"scopes":[]})"));
  items.push_back(f.pushed("social", R"({"v":1,"kind":"changed"})"));
  items.push_back(f.pushed("sync", R"({"v":1,"rev":9})"));
  items.push_back(f.pushed("sync", R"({"v":2,"rev":10})"));
  items.push_back(f.pushed("usage", R"({"v":1,"kind":"plan","plan":"plus"})"));
  items.push_back(f.pushed("call", R"({"v":1,"kind":"answered","call_id":"c7"})"));
  items.push_back(f.pushed("widget", R"({"v":1,"widget":"w","kind":"error","code":"e"})"));
  items.push_back(f.pushed("mini_app", "{}"));
  items.push_back(f.pushed("action", "a1"));
  items.push_back(f.pushed("chat", "c"));
  items.push_back(f.pushed("phone_transcript", R"({"v":1,"call_id":"c7","speaker":"me","text":"t","final":false})"));
  items.push_back(f.opened(5));  // the same mark again: neither seat takes its resync
  f.run(std::move(items), account);

  std::vector<std::string> mirror;
  for (const auto& input : drain(mirror_receiver)) mirror.push_back(describe(input));
  EXPECT_EQ(mirror, (std::vector<std::string>{
                        "refreshed",
                        "screens handoffs x handoffs call=abc",
                        "notified phone-calls/abc",
                        "screens y call=-",
                        "notified phone-calls/",
                        "screens activity call=-",
                        "screens s call=-",
                        "social none",
                        "sync 9",
                        "transcript c7",
                        "refreshed",
                    }));
  EXPECT_EQ(f.target->calls(), (std::vector<std::string>{"all", "push handoffs x handoffs", "push y",
                                                          "push activity", "push s", "all"}));
  // Twice for the two resyncs, once for the notify naming "handoffs" twice.
  EXPECT_EQ(f.handoffs->count.load(), 3);
  EXPECT_EQ(f.port_calls, (std::vector<std::string>{"resumed 5", "relations", "social refresh", "social refresh",
                                                    "social refresh", "values 1", "action a1", "chat chat",
                                                    "resumed 5", "relations"}));
  EXPECT_EQ(f.call_inputs, (std::vector<CallSessionEventInput>{
                               {16, "", ""}, {14, "c7", ""}, {16, "", ""}}));

  const auto seated = drain(*events);
  ASSERT_EQ(seated.size(), 11u);  // every event; the repeated resync is refused by its mark
  EXPECT_EQ(seated.front().mark, std::optional<std::uint64_t>(5));
  EXPECT_TRUE(std::holds_alternative<EventSync>(seated[6].event.value));
  const auto widget_messages = drain(*widgets);
  ASSERT_EQ(widget_messages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<WidgetSeatResync>(widget_messages[0].message));
  EXPECT_TRUE(std::holds_alternative<WidgetSeatError>(widget_messages[1].message));
  EXPECT_TRUE(std::holds_alternative<WidgetSeatMiniApp>(widget_messages[2].message));
  EXPECT_GT(f.budget->held(), 0u);  // the delivered messages still hold their tickets
}

TEST(AccountDistribution, SharesGoBackAndAGoneAccountEndsTheTask) {
  Fixture f;
  auto account = std::make_shared<AccountRuntime>("acct", AccountRequestContext{});
  // No mirror outlet yet: the announcement still reaches the target.
  std::vector<StreamItem> items;
  items.push_back(f.pushed("notify", R"({"v":1,"path":"p","kind":"meta","screens":["k"]})"));
  f.run(std::move(items), account);
  EXPECT_EQ(f.target->calls(), (std::vector<std::string>{"push k"}));
  // Nobody sits on the seats and no mirror session listens: every share is back.
  EXPECT_EQ(f.budget->held(), 0u);

  account.reset();
  std::vector<StreamItem> late;
  late.push_back(f.pushed("sync", R"({"v":1,"rev":1})"));
  late.push_back(f.pushed("sync", R"({"v":1,"rev":2})"));
  f.run(std::move(late), nullptr);
  EXPECT_EQ(f.target->calls().size(), 1u);
  EXPECT_EQ(f.budget->held(), 0u);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
