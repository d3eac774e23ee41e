#include "core/client-protocol/action_machine.h"

#include <gtest/gtest.h>

#include <string_view>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

namespace in = action_input;
namespace fx = action_effect;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One line per effect: "send a 0", "query a probe", "timer retry a 1.6",
// "cancel deadline a", "playout a 3.5", "complete a ok {...}" or
// "complete a fail <code>", "abort".
std::vector<std::string> describe(const std::vector<ActionEffect>& effects) {
  std::vector<std::string> out;
  for (const auto& effect : effects) {
    if (const auto* s = std::get_if<fx::Send>(&effect)) {
      out.push_back("send " + s->id + " " + std::to_string(s->attempt));
    } else if (const auto* q = std::get_if<fx::Query>(&effect)) {
      out.push_back("query " + q->id + (q->probe ? " probe" : " final"));
    } else if (const auto* t = std::get_if<fx::StartTimer>(&effect)) {
      char delay[32];
      std::snprintf(delay, sizeof delay, "%g", t->delay);
      out.push_back(std::string("timer ") + (t->timer == ActionTimer::retry ? "retry " : "deadline ") + t->id + " " +
                    delay);
    } else if (const auto* c = std::get_if<fx::CancelTimer>(&effect)) {
      out.push_back(std::string("cancel ") + (c->timer == ActionTimer::retry ? "retry " : "deadline ") + c->id);
    } else if (const auto* p = std::get_if<fx::Playout>(&effect)) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", p->seconds);
      out.push_back("playout " + p->id + " " + seconds);
    } else if (const auto* done = std::get_if<fx::Complete>(&effect)) {
      if (const auto* failure = std::get_if<RequestFailure>(&done->result)) {
        out.push_back("complete " + done->id + " fail " + failure->code);
      } else {
        const auto& data = std::get<std::optional<json::JsonValue>>(done->result);
        out.push_back("complete " + done->id + " ok " + (data ? json::to_text(*data) : std::string("-")));
      }
    } else {
      out.push_back("abort");
    }
  }
  return out;
}

using Lines = std::vector<std::string>;

class ActionMachineTest : public ::testing::Test {
 protected:
  Lines step(ActionInput input, double jitter = 1.0) { return describe(step_actions(state_, std::move(input), jitter)); }
  void submit(const std::string& id) { (void)step(in::Submit{id, action_kind::ChargeEnergy{}}); }

  ActionState state_;
};

TEST_F(ActionMachineTest, AnAcceptedActionEndsByItsEventOrItsDeadlineQuery) {
  EXPECT_EQ(step(in::Submit{"a", action_kind::ChargeEnergy{}}), Lines{"send a 0"});
  EXPECT_EQ(step(in::SendAnswered{"a", bytes(R"({"status":"accepted"})"), 0}), Lines{"timer deadline a 60"});
  // A cue reaches the listener; an unknown action's cue does nothing.
  EXPECT_EQ(step(in::Event{bytes(R"({"v":1,"action_id":"a","status":"cue","playout_s":3.5})")}),
            Lines{"playout a 3.5"});
  EXPECT_EQ(step(in::Event{bytes(R"({"v":1,"action_id":"zz","status":"cue","playout_s":1})")}), Lines{});
  // Events of another version or without an id are dropped.
  EXPECT_EQ(step(in::Event{bytes(R"({"v":2,"action_id":"a","status":"ok"})")}), Lines{});
  EXPECT_EQ(step(in::Event{bytes(R"({"v":1,"status":"ok"})")}), Lines{});
  EXPECT_EQ(step(in::Event{bytes(R"({"v":1,"action_id":"a","status":"ok","data":{"x":1}})")}),
            Lines{"complete a ok {\"x\":1}"});

  submit("b");
  EXPECT_EQ(step(in::SendAnswered{"b", bytes(R"({"status":"running","timeout_ms":2500})"), 0}),
            Lines{"timer deadline b 2.5"});
  EXPECT_EQ(step(in::Resync{}), Lines{"query b probe"});
  EXPECT_EQ(step(in::QueryAnswered{"b", bytes(R"({"status":"running"})"), true}), Lines{});
  EXPECT_EQ(step(in::TimerFired{ActionTimer::deadline, "b"}), Lines{"query b final"});
  EXPECT_EQ(step(in::QueryAnswered{"b", bytes(R"({"status":"running"})"), false}), Lines{"complete b fail timeout"});

  submit("c");
  EXPECT_EQ(step(in::SendAnswered{"c", bytes(R"({"status":"accepted","timeout_ms":-1})"), 0}),
            Lines{"timer deadline c 60"});
  (void)step(in::TimerFired{ActionTimer::deadline, "c"});
  EXPECT_EQ(step(in::QueryFailed{ApiError(ApiError::Rejected{"not_found", 404}), "c", false}),
            Lines{"complete c fail not_found"});
  submit("d");
  (void)step(in::SendAnswered{"d", bytes(R"({"status":"accepted","timeout_ms":"x"})"), 0});
  (void)step(in::TimerFired{ActionTimer::deadline, "d"});
  EXPECT_EQ(step(in::QueryFailed{ApiError(ApiError::Authorization{"connection"}), "d", false}),
            Lines{"complete d fail timeout"});
}

TEST_F(ActionMachineTest, AFinalEventDuringThePostIsKeptForItsAcceptance) {
  submit("a");
  EXPECT_EQ(step(in::Event{bytes(R"({"v":1.0,"action_id":"a","status":"error","error":"busy"})")}), Lines{});
  EXPECT_EQ(step(in::SendAnswered{"a", bytes(R"({"status":"accepted"})"), 0}), Lines{"complete a fail busy"});
  submit("b");
  EXPECT_EQ(step(in::SendAnswered{"b", bytes("not json"), 0}), Lines{"complete b fail invalid_response"});
  submit("c");
  EXPECT_EQ(step(in::SendAnswered{"c", bytes(R"({"status":"lost"})"), 0}), Lines{"complete c fail lost"});
}

TEST_F(ActionMachineTest, PostFailuresRetryOnTheirScheduleAndOnlyTheCurrentAttemptCounts) {
  submit("a");
  const auto unavailable = [] { return ApiError(ApiError::Rejected{"core_busy", 503}); };
  EXPECT_EQ(step(in::SendFailed{unavailable(), "a", 0, 0}, 0.8), Lines{"timer retry a 0.8"});
  // An answer while the retry waits, or of an older attempt, is ignored.
  EXPECT_EQ(step(in::SendAnswered{"a", bytes(R"({"status":"ok"})"), 0}), Lines{});
  EXPECT_EQ(step(in::TimerFired{ActionTimer::retry, "a"}), Lines{"send a 1"});
  EXPECT_EQ(step(in::SendAnswered{"a", bytes(R"({"status":"ok"})"), 0}), Lines{});
  EXPECT_EQ(step(in::SendFailed{ApiError(ApiError::Rejected{"slow", 429}), "a", 1, 10}, 0.8),
            Lines{"timer retry a 10"});
  (void)step(in::TimerFired{ActionTimer::retry, "a"});
  EXPECT_EQ(step(in::SendFailed{unavailable(), "a", 2, 1000}, 1.19), Lines{"timer retry a 417"});
  (void)step(in::TimerFired{ActionTimer::retry, "a"});
  // The fourth failure is final.
  EXPECT_EQ(step(in::SendFailed{unavailable(), "a", 3, 0}), Lines{"complete a fail core_busy"});

  struct Case {
    ApiError error;
    bool retried;
  };
  const Case cases[] = {
      {ApiError(ApiError::Rejected{"bad", 400}), false},
      {ApiError(ApiError::Authorization{"session_ended"}), false},
      {ApiError(ApiError::Authorization{"user_confirmation_cancelled"}), false},
      {ApiError(ApiError::BodyOverBound{200}), false},
      {ApiError(ApiError::Rejected{"gateway", 502}), true},
      {ApiError(ApiError::Authorization{"timed_out"}), true},
      {ApiError(ApiError::Local{"invalid_response"}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_retryable_post_failure(c.error), c.retried) << c.error.code();
}

TEST_F(ActionMachineTest, CloseCancelsEveryActionInOrderAndLaterSubmits) {
  submit("c");
  submit("a");
  (void)step(in::SendAnswered{"a", bytes(R"({"status":"accepted"})"), 0});
  submit("b");
  (void)step(in::SendFailed{ApiError(ApiError::Rejected{"x", 503}), "b", 0, 0});
  EXPECT_EQ(step(in::Close{}), (Lines{"cancel deadline a", "complete a fail cancelled", "cancel retry b",
                                      "complete b fail cancelled", "complete c fail cancelled", "abort"}));
  EXPECT_EQ(step(in::Submit{"d", action_kind::ChargeEnergy{}}), Lines{"complete d fail cancelled"});
  EXPECT_EQ(step(in::Resync{}), Lines{});
}

}  // namespace
}  // namespace tavrin::client_protocol
