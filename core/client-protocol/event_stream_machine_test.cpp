#include "core/client-protocol/event_stream_machine.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

using namespace stream_effect;
using State = EventStreamMachine::State;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Opens the stream and answers the connection with 200.
void open_live(EventStreamMachine& machine) {
  (void)machine.step(stream_input::Open{}, 1.0);
  (void)machine.step(stream_input::ConnectAnswered{machine.generation(), 200, 0}, 1.0);
  ASSERT_TRUE(machine.is_live());
}

template <class T>
const T& effect(const std::vector<StreamEffect>& effects, std::size_t i) {
  EXPECT_LT(i, effects.size());
  return std::get<T>(effects.at(i));
}

TEST(EventStreamMachine, OpenConnectsAndTwoHundredGoesLive) {
  EventStreamMachine machine;
  auto out = machine.step(stream_input::Open{}, 1.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(effect<Connect>(out, 0).generation, 1u);
  EXPECT_EQ(machine.state(), State::connecting);

  out = machine.step(stream_input::ConnectAnswered{1, 200, 0}, 1.0);
  ASSERT_EQ(out.size(), 2u);
  (void)effect<Opened>(out, 0);
  EXPECT_EQ(effect<ArmTimer>(out, 1), (ArmTimer{30, StreamTimer::stable}));
  EXPECT_EQ(machine.state(), State::live);

  // Open in any state but closed does nothing.
  EXPECT_TRUE(machine.step(stream_input::Open{}, 1.0).empty());
}

TEST(EventStreamMachine, RefusedConnectionBacksOffByTheServerWait) {
  EventStreamMachine machine;
  (void)machine.step(stream_input::Open{}, 1.0);
  auto out = machine.step(stream_input::ConnectAnswered{1, 503, 10}, 1.0);
  ASSERT_EQ(out.size(), 2u);
  (void)effect<Disconnect>(out, 0);
  EXPECT_EQ(effect<ArmTimer>(out, 1).timer, StreamTimer::retry);
  EXPECT_DOUBLE_EQ(effect<ArmTimer>(out, 1).delay, 12.0);
  EXPECT_TRUE(machine.server_decided());
  // A server-decided wait is not cut short.
  EXPECT_TRUE(machine.step(stream_input::Resume{}, 1.0).empty());

  out = machine.step(stream_input::TimerFired{StreamTimer::retry}, 1.0);
  EXPECT_EQ(effect<Connect>(out, 0).generation, 2u);
  out = machine.step(stream_input::ConnectFailed{2}, 1.0);
  // The schedule alone now: its second delay.
  EXPECT_DOUBLE_EQ(effect<ArmTimer>(out, 0).delay, 2.0);
  EXPECT_FALSE(machine.server_decided());
  out = machine.step(stream_input::Resume{}, 1.0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(effect<CancelTimer>(out, 0).timer, StreamTimer::retry);
  EXPECT_EQ(effect<Connect>(out, 1).generation, 3u);
  EXPECT_EQ(machine.schedule().attempt(), 2u);
}

TEST(EventStreamMachine, HugeServerWaitIsCapped) {
  EventStreamMachine machine;
  (void)machine.step(stream_input::Open{}, 1.0);
  auto out = machine.step(stream_input::ConnectAnswered{1, 429, 1e300}, 0.8);
  EXPECT_DOUBLE_EQ(effect<ArmTimer>(out, 1).delay, 300.0);
}

TEST(EventStreamMachine, OldGenerationsChangeNothing) {
  EventStreamMachine machine;
  open_live(machine);
  (void)machine.step(stream_input::Reopen{}, 1.0);
  const auto generation = machine.generation();
  EXPECT_EQ(generation, 3u);  // open, close, connect
  EXPECT_TRUE(machine.step(stream_input::ConnectAnswered{1, 200, 0}, 1.0).empty());
  EXPECT_TRUE(machine.step(stream_input::ConnectFailed{1}, 1.0).empty());
  EXPECT_TRUE(machine.step(stream_input::Ended{1}, 1.0).empty());
  EXPECT_TRUE(machine.step(stream_input::Received{1, bytes("event: a\ndata: x\n\n")}, 1.0).empty());
  EXPECT_EQ(machine.state(), State::connecting);
  EXPECT_EQ(machine.generation(), generation);
}

TEST(EventStreamMachine, ReopenAndCloseInEachState) {
  EventStreamMachine machine;
  EXPECT_TRUE(machine.step(stream_input::Reopen{}, 1.0).empty());
  EXPECT_TRUE(machine.step(stream_input::Close{}, 1.0).empty());
  EXPECT_EQ(machine.generation(), 0u);

  open_live(machine);
  auto out = machine.step(stream_input::Close{}, 1.0);
  ASSERT_EQ(out.size(), 2u);
  (void)effect<Disconnect>(out, 0);
  EXPECT_EQ(effect<CancelTimer>(out, 1).timer, StreamTimer::stable);
  EXPECT_EQ(machine.state(), State::closed);
  EXPECT_EQ(machine.generation(), 2u);

  (void)machine.step(stream_input::Open{}, 1.0);
  (void)machine.step(stream_input::ConnectFailed{3}, 1.0);
  out = machine.step(stream_input::Close{}, 1.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(effect<CancelTimer>(out, 0).timer, StreamTimer::retry);
}

TEST(EventStreamMachine, EventsAreSortedIntoAnswersAndOthers) {
  EventStreamMachine machine;
  open_live(machine);
  const auto g = machine.generation();
  auto out = machine.step(
      stream_input::Received{g, bytes("event: account\ndata: {\"account_rev\":3}\n\n"
                                      "event: account\ndata: [1]\n\n"
                                      "event: account\ndata: nope\n\n"
                                      "event: chat\ndata: {\"x\":1}\n\n")},
      1.0);
  ASSERT_EQ(out.size(), 2u);
  const auto& answer = effect<Answer>(out, 0);
  EXPECT_EQ(answer.answer.document.get("account_rev")->as_number(), 3.0);
  EXPECT_EQ(effect<Event>(out, 1), (Event{"chat", "{\"x\":1}"}));
}

TEST(EventStreamMachine, StreamIdIsRenewedBeforeItExpires) {
  EventStreamMachine machine;
  open_live(machine);
  const auto g = machine.generation();
  auto out = machine.step(
      stream_input::Received{g, bytes("event: stream\ndata: {\"stream_id\":\"s1\",\"expires_in\":100}\n\n")}, 1.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(effect<ArmTimer>(out, 0), (ArmTimer{75, StreamTimer::renew}));
  EXPECT_EQ(machine.stream_id(), "s1");

  out = machine.step(stream_input::TimerFired{StreamTimer::renew}, 1.0);
  EXPECT_EQ(effect<Authorize>(out, 0), (Authorize{"s1", g}));
  EXPECT_TRUE(machine.renewing());
  // While renewing, a second firing does nothing; a stale id is ignored.
  EXPECT_TRUE(machine.step(stream_input::TimerFired{StreamTimer::renew}, 1.0).empty());
  EXPECT_TRUE(machine.step(stream_input::StreamAuthorized{"other", g, 100}, 1.0).empty());

  out = machine.step(stream_input::StreamAuthorized{"s1", g, 60}, 1.0);
  EXPECT_EQ(effect<ArmTimer>(out, 0), (ArmTimer{35, StreamTimer::renew}));
  EXPECT_FALSE(machine.renewing());

  (void)machine.step(stream_input::TimerFired{StreamTimer::renew}, 1.0);
  out = machine.step(stream_input::StreamAuthorized{"s1", g, 20}, 1.0);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(machine.stream_id());
  // No renewal until the next "stream" event; close cancels no renew timer.
  EXPECT_TRUE(machine.step(stream_input::TimerFired{StreamTimer::renew}, 1.0).empty());
}

TEST(EventStreamMachine, ShortLivedStreamIdArmsAtOnceAndBadStreamEventsAreDropped) {
  EventStreamMachine machine;
  open_live(machine);
  const auto g = machine.generation();
  auto out = machine.step(
      stream_input::Received{g, bytes("event: stream\ndata: {\"stream_id\":\"s\",\"expires_in\":20}\n\n"
                                      "event: stream\ndata: {\"stream_id\":5,\"expires_in\":20}\n\n"
                                      "event: stream\ndata: {\"stream_id\":\"t\"}\n\n")},
      1.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(effect<ArmTimer>(out, 0), (ArmTimer{0, StreamTimer::renew}));
  (void)machine.step(stream_input::TimerFired{StreamTimer::renew}, 1.0);
  out = machine.step(stream_input::AuthorizationFailed{"s", g}, 1.0);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(machine.stream_id());
}

TEST(EventStreamMachine, RetryHintLengthensEveryLaterBackOff) {
  EventStreamMachine machine;
  open_live(machine);
  auto g = machine.generation();
  (void)machine.step(stream_input::Received{g, bytes("retry: 5000\n")}, 1.0);
  EXPECT_EQ(machine.state(), State::live_with_hint);
  auto out = machine.step(stream_input::Ended{g}, 1.0);
  ASSERT_EQ(out.size(), 3u);
  (void)effect<Disconnect>(out, 0);
  EXPECT_EQ(effect<CancelTimer>(out, 1).timer, StreamTimer::stable);
  EXPECT_DOUBLE_EQ(effect<ArmTimer>(out, 2).delay, 6.0);
  EXPECT_DOUBLE_EQ(machine.hint_wait(), 5.0);

  (void)machine.step(stream_input::TimerFired{StreamTimer::retry}, 1.0);
  out = machine.step(stream_input::ConnectFailed{machine.generation()}, 1.0);
  EXPECT_DOUBLE_EQ(effect<ArmTimer>(out, 0).delay, 6.0);
}

TEST(EventStreamMachine, StableTimerStartsTheScheduleOver) {
  EventStreamMachine machine;
  (void)machine.step(stream_input::Open{}, 1.0);
  (void)machine.step(stream_input::ConnectFailed{1}, 1.0);
  (void)machine.step(stream_input::TimerFired{StreamTimer::retry}, 1.0);
  (void)machine.step(stream_input::ConnectAnswered{2, 200, 0}, 1.0);
  EXPECT_EQ(machine.schedule().attempt(), 1u);
  EXPECT_TRUE(machine.step(stream_input::TimerFired{StreamTimer::stable}, 1.0).empty());
  EXPECT_EQ(machine.schedule().attempt(), 0u);
  // Ending after the stable timer fired cancels no stable timer.
  auto out = machine.step(stream_input::Ended{2}, 1.0);
  ASSERT_EQ(out.size(), 2u);
  (void)effect<Disconnect>(out, 0);
  EXPECT_DOUBLE_EQ(effect<ArmTimer>(out, 1).delay, 1.0);
}

TEST(EventStreamMachine, DecoderFaultDropsTheRestOfTheChunk) {
  EventStreamMachine machine;
  open_live(machine);
  const auto g = machine.generation();
  std::string chunk = "event: a\ndata: 1\n\n";
  chunk += std::string(kEventStreamMaxLineBytes + 1, 'x');
  chunk += "\nevent: b\ndata: 2\n\n";
  auto out = machine.step(stream_input::Received{g, bytes(chunk)}, 1.0);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(effect<Event>(out, 0), (Event{"a", "1"}));
  (void)effect<Disconnect>(out, 1);
  EXPECT_EQ(effect<CancelTimer>(out, 2).timer, StreamTimer::stable);
  EXPECT_EQ(effect<ArmTimer>(out, 3).timer, StreamTimer::retry);
  EXPECT_EQ(machine.state(), State::backing_off);
}

}  // namespace
}  // namespace tavrin::client_protocol
