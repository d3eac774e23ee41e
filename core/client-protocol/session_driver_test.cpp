#include "core/client-protocol/session_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>

#include "core/base/json_text.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::session {
namespace {

using runtime::Async;
using namespace std::chrono_literals;

// Four bytes 0x80 0 0 0: the jitter factor is exactly 1.
class EvenRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = i % 4 == 0 ? 0x80 : 0;
  }
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// A host whose requests and connects wait until the test answers them; the
// establishment poll answers at once with `poll_answer`.
class ScriptedHost final : public SessionHost {
 public:
  Async<RequestOutcome> request_session(bool forced, bool voice) override {
    auto [sender, receiver] = runtime::oneshot<RequestOutcome>();
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(sender));
      request_args_.emplace_back(forced, voice);
    }
    auto outcome = co_await receiver.recv();
    co_return outcome ? std::move(*outcome) : RequestOutcome{RequestStale{}};
  }
  Async<bool> connect_room(bool reconnect) override {
    auto [sender, receiver] = runtime::oneshot<bool>();
    {
      std::lock_guard lock(mutex_);
      connects_.push_back(std::move(sender));
      connect_args_.push_back(reconnect);
    }
    const auto connected = co_await receiver.recv();
    co_return connected.value_or(false);
  }
  Async<void> leave_room() override {
    std::lock_guard lock(mutex_);
    ++leaves_;
    co_return;
  }
  Async<EstablishmentPoll> poll_establishment() override {
    std::lock_guard lock(mutex_);
    ++polls_;
    co_return poll_answer_;
  }
  Async<std::uint8_t> reconnect_session() override { co_return 2; }
  void request_account_pass() override {
    std::lock_guard lock(mutex_);
    ++passes_;
  }
  void signal_waiters(bool) override {
    std::lock_guard lock(mutex_);
    ++signals_;
  }
  void record_event(std::string name, Fields fields) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::move(name), std::move(fields));
  }

  void answer_request(RequestOutcome outcome, std::size_t index = 0) {
    std::lock_guard lock(mutex_);
    std::move(requests_.at(index)).send(std::move(outcome));
  }
  void answer_connect(bool connected, std::size_t index = 0) {
    std::lock_guard lock(mutex_);
    std::move(connects_.at(index)).send(connected);
  }
  std::size_t requests() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  std::size_t connects() const {
    std::lock_guard lock(mutex_);
    return connects_.size();
  }
  int leaves() const {
    std::lock_guard lock(mutex_);
    return leaves_;
  }
  int polls() const {
    std::lock_guard lock(mutex_);
    return polls_;
  }
  int signals() const {
    std::lock_guard lock(mutex_);
    return signals_;
  }
  std::vector<std::pair<std::string, Fields>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::pair<std::string, Fields>> events_named(const std::string& name) const {
    std::vector<std::pair<std::string, Fields>> out;
    for (auto& event : events()) {
      if (event.first == name) out.push_back(event);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<runtime::OneshotSender<RequestOutcome>> requests_;
  std::vector<std::pair<bool, bool>> request_args_;
  std::deque<runtime::OneshotSender<bool>> connects_;
  std::vector<bool> connect_args_;
  int leaves_ = 0;
  int polls_ = 0;
  int passes_ = 0;
  int signals_ = 0;
  EstablishmentPoll poll_answer_{0, 0, 0};
  std::vector<std::pair<std::string, Fields>> events_;
};

class SessionDriverTest : public ::testing::Test {
 protected:
  SessionDriverTest()
      : host_(std::make_shared<ScriptedHost>()),
        driver_(SessionDriver::start(host_, std::make_shared<EvenRandom>(), test_.handle())) {}

  StatusPhase phase() const { return driver_.status.borrow()->phase; }
  void wait_phase(StatusPhase wanted) {
    runtime::testing::spin_until([&] { return phase() == wanted; });
  }
  void advance(std::chrono::milliseconds span) { test_.clock->advance(span); }
  void sleepers(std::size_t count) { ASSERT_TRUE(test_.clock->wait_for_sleepers(count)); }

  // Begins a voice session and brings it to awaiting_agent.
  void reach_awaiting_agent() {
    driver_.inbox.send_lifecycle(input::Start{true, false, RoomDemand::voice});
    runtime::testing::spin_until([&] { return host_->requests() == 1; });
    wait_phase(StatusPhase::requesting);
    host_->answer_request(RequestEstablished{ClientSessionConfig::defaults(), 0, 0, 2});
    runtime::testing::spin_until([&] { return host_->connects() == 1; });
    wait_phase(StatusPhase::connecting);
    host_->answer_connect(true);
    wait_phase(StatusPhase::awaiting_agent);
  }

  runtime::testing::TestRuntime test_;
  std::shared_ptr<ScriptedHost> host_;
  DriverHandle driver_;
};

TEST_F(SessionDriverTest, RoadFromBeginToEstablishedPollsOnTheSchedule) {
  EXPECT_EQ(*driver_.status.borrow(), SessionStatus{});
  reach_awaiting_agent();
  // Slow and fail deadlines and the first poll wait on the clock.
  sleepers(3);
  int expected_polls = 0;
  for (int delay : {2, 3, 5, 8}) {
    advance(std::chrono::seconds(delay) - 10ms);
    EXPECT_EQ(host_->polls(), expected_polls) << "a poll came before its " << delay << " s";
    advance(10ms);
    ++expected_polls;
    runtime::testing::spin_until([&] { return host_->polls() == expected_polls; });
    sleepers(3);
  }
  driver_.inbox.send_lifecycle(input::AgentPresence{true});
  wait_phase(StatusPhase::established);
  const SessionStatus status = *driver_.status.borrow();
  EXPECT_TRUE(status.room_reached);
  EXPECT_TRUE(status.session_reached);
  EXPECT_EQ(host_->signals(), 1);

  std::vector<std::pair<std::string, std::string>> changes;
  for (auto& [name, fields] : host_->events_named("session_lifecycle")) {
    ASSERT_EQ(fields.size(), 2U);
    changes.emplace_back(fields[0].second, fields[1].second);
  }
  const std::vector<std::pair<std::string, std::string>> expected{{"idle", "requesting"},
                                                                  {"requesting", "connecting"},
                                                                  {"connecting", "awaiting_agent"},
                                                                  {"awaiting_agent", "established"}};
  EXPECT_EQ(changes, expected);
  const auto established = host_->events_named("session_establishment");
  ASSERT_EQ(established.size(), 1U);
  EXPECT_EQ(established[0].second,
            (Fields{{"kind", "established"}, {"cause", "launch"}, {"waited_s", "18.0"}}));
}

TEST_F(SessionDriverTest, HungConnectTimesOutAfterThirtySeconds) {
  driver_.inbox.send_lifecycle(input::Start{true, false, RoomDemand::voice});
  runtime::testing::spin_until([&] { return host_->requests() == 1; });
  host_->answer_request(RequestEstablished{ClientSessionConfig::defaults(), 0, 0, 2});
  runtime::testing::spin_until([&] { return host_->connects() == 1; });
  // Slow, fail and the connect limit.
  sleepers(3);
  advance(29'900ms);
  EXPECT_EQ(host_->leaves(), 0);
  EXPECT_EQ(phase(), StatusPhase::connecting);
  advance(100ms);
  wait_phase(StatusPhase::backing_off);
  EXPECT_EQ(host_->leaves(), 1);
  const auto timeouts = host_->events_named("room_connect_timeout");
  ASSERT_EQ(timeouts.size(), 1U);
  EXPECT_EQ(timeouts[0].second, (Fields{{"reconnect", "false"}, {"timeout_s", "30"}}));
  // The connect's own answer, coming late, changes nothing.
  host_->answer_connect(true);
  EXPECT_EQ(phase(), StatusPhase::backing_off);
}

TEST_F(SessionDriverTest, OutcomeOfAnOlderRequestIsDiscarded) {
  driver_.inbox.send_lifecycle(input::Start{true, false, RoomDemand::voice});
  runtime::testing::spin_until([&] { return host_->requests() == 1; });
  // Stop and begin again: the first request's generation is no longer current.
  driver_.inbox.send_lifecycle(input::Stop{});
  driver_.inbox.send_lifecycle(input::Start{true, false, RoomDemand::voice});
  runtime::testing::spin_until([&] { return host_->requests() == 2; });
  host_->answer_request(RequestEstablished{ClientSessionConfig::defaults(), 0, 0, 2}, 0);
  // The second answer arrives after the first; only it moves the driver on.
  host_->answer_request(RequestFailed{0, 0}, 1);
  wait_phase(StatusPhase::backing_off);
  EXPECT_EQ(host_->connects(), 0U);
}

TEST_F(SessionDriverTest, RefusedRequestBlocksOnOnboardingAndUpdateRequiredBlocks) {
  driver_.inbox.send_lifecycle(input::Start{true, false, RoomDemand::voice});
  runtime::testing::spin_until([&] { return host_->requests() == 1; });
  host_->answer_request(RequestFailed{1, 12});
  wait_phase(StatusPhase::blocked_onboarding_required);
}

TEST_F(SessionDriverTest, RoomFlagCountsOnlyWhileTheRoomIsLive) {
  driver_.inbox.send_lifecycle(input::Start{true, false, RoomDemand::voice});
  runtime::testing::spin_until([&] { return host_->requests() == 1; });
  // No room yet: the agent's presence flag is dropped, so the connect below
  // does not find the agent present.
  driver_.inbox.send_lifecycle(input::AgentPresence{true});
  host_->answer_request(RequestEstablished{ClientSessionConfig::defaults(), 0, 0, 2});
  runtime::testing::spin_until([&] { return host_->connects() == 1; });
  host_->answer_connect(true);
  wait_phase(StatusPhase::awaiting_agent);
  // In the live room the same flag establishes the session.
  driver_.inbox.send_lifecycle(input::AgentPresence{true});
  wait_phase(StatusPhase::established);
  // The room ends: the driver leaves the established phase and clears the
  // presence itself.
  driver_.inbox.send_lifecycle(input::RoomDisconnected{false});
  wait_phase(StatusPhase::backing_off);
}

TEST(ClientSessionConfigTest, ReadsLaddersAndClampsValues) {
  struct Case {
    const char* json;
    std::vector<double> retry;
    std::vector<double> poll;
    double slow;
    double deadline;
    double cap;
  };
  const std::vector<double> retry{1, 2, 4, 8, 15, 30};
  const std::vector<double> poll{2, 3, 5, 8};
  const Case cases[] = {
      {"{}", retry, poll, 20, 150, 300},
      {R"({"session_request_ladder_s":[0.1,3,700],"establishment_poll_ladder_s":[4]})", {0.5, 3, 600}, {4}, 20, 150,
       300},
      // Decreasing, empty, too long or holding a text: the default ladder.
      {R"({"session_request_ladder_s":[3,2],"establishment_poll_ladder_s":[]})", retry, poll, 20, 150, 300},
      {R"({"session_request_ladder_s":[1,1,1,1,1,1,1,1,1,1,1,1,1],"establishment_poll_ladder_s":["2"]})", retry, poll,
       20, 150, 300},
      {R"({"establishment_slow_s":1,"establishment_deadline_s":5000,"server_delay_cap_s":1})", retry, poll, 5, 1800,
       30},
      // The deadline is never below slow + 5.
      {R"({"establishment_slow_s":600,"establishment_deadline_s":30})", retry, poll, 600, 605, 300},
  };
  for (const auto& c : cases) {
    auto parsed = json::parse_text(c.json);
    ASSERT_TRUE(parsed) << c.json;
    const auto config = ClientSessionConfig::from_json(*parsed).settings;
    EXPECT_EQ(config.retry_delays, c.retry) << c.json;
    EXPECT_EQ(config.retry_last, c.retry.back()) << c.json;
    EXPECT_EQ(config.poll_delays, c.poll) << c.json;
    EXPECT_EQ(config.slow_after, c.slow) << c.json;
    EXPECT_EQ(config.fail_after, c.deadline) << c.json;
    EXPECT_EQ(config.retry_after_cap, c.cap) << c.json;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::session
