#include "core/client-protocol/session_machine.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/clock.h"

namespace tavrin::client_protocol::session {
namespace {

using Effects = std::vector<std::string>;
using D = RoomDemand;

SessionSettings test_settings() {
  SessionSettings s;
  s.retry_delays = {1, 2};
  s.retry_last = 2;
  s.poll_delays = {0.5, 1};
  s.poll_last = 2;
  s.slow_after = 5;
  s.fail_after = 15;
  s.stable_after = 60;
  s.network_wait = 10;
  s.retry_after_cap = 60;
  return s;
}

std::string lifecycle(const char* from, const char* to) {
  return std::string("Telemetry(session_lifecycle,from=") + from + ",to=" + to + ")";
}

class Machine {
 public:
  Machine() : machine(test_settings()) {}
  Effects feed(const SessionInput& in, double jitter = 1.0) {
    Effects out;
    for (const auto& e : machine.step(in, jitter)) out.push_back(describe(e));
    return out;
  }
  void feed_all(std::initializer_list<SessionInput> inputs) {
    for (const auto& in : inputs) feed(in);
  }
  SessionMachine machine;
};

const input::SessionGranted kGrant{false, false, false, std::nullopt};

TEST(SessionMachine, StartRequestsOrWaitsForTheNetwork) {
  Machine up;
  EXPECT_EQ(up.feed(input::Start{true, false, D::voice}),
            (Effects{"MarkAttemptStart", "ArmTimer(5,Slow)", "ArmTimer(15,Fail)", "RequestSession(false,voice)",
                     lifecycle("idle", "requesting")}));
  Machine down;
  EXPECT_EQ(down.feed(input::NetworkChanged{false}), Effects{});
  EXPECT_EQ(down.feed(input::Start{true, false, D::voice}),
            (Effects{"MarkAttemptStart", "ArmTimer(5,Slow)", "ArmTimer(15,Fail)", "ArmTimer(10,Retry)",
                     lifecycle("idle", "waiting_for_network")}));
  // Back on the network the request goes out at once.
  EXPECT_EQ(down.feed(input::NetworkChanged{true}),
            (Effects{"CancelTimer(Retry)", "RequestSession(false,voice)",
                     lifecycle("waiting_for_network", "requesting")}));
  Machine inactive;
  EXPECT_EQ(inactive.feed(input::Start{false, false, D::voice}), (Effects{lifecycle("idle", "suspended")}));
  EXPECT_EQ(inactive.feed(input::Start{true, false, D::voice}), Effects{});
}

TEST(SessionMachine, AGrantWithoutDemandGoesToStandby) {
  Machine m;
  m.feed(input::Start{true, false, D::none});
  EXPECT_EQ(m.feed(kGrant), (Effects{"CancelAllTimers", "AttemptMilestone(standby,0)", "StandbyNotice",
                                     lifecycle("requesting", "standby")}));
  EXPECT_EQ(m.machine.history(), 1);
  // A demand starts an attempt from standby.
  EXPECT_EQ(m.feed(input::DemandChanged{D::voice}),
            (Effects{"MarkAttemptStart", "ArmTimer(5,Slow)", "ArmTimer(15,Fail)", "RequestSession(false,voice)",
                     lifecycle("standby", "requesting")}));
}

TEST(SessionMachine, RefusalsBackOffWithTheServerWaitAndTheSchedule) {
  Machine m;
  m.feed(input::Start{true, false, D::voice});
  EXPECT_EQ(m.feed(input::SessionRefused{false, 0, 30}),
            (Effects{"ArmTimer(36,Retry)", lifecycle("requesting", "backing_off")}));
  EXPECT_EQ(m.feed(input::TimerFired{SessionTimer::Retry}),
            (Effects{"RequestSession(false,voice)", lifecycle("backing_off", "requesting")}));
  EXPECT_EQ(m.feed(input::SessionRefused{false, 0, 0}),
            (Effects{"ArmTimer(2,Retry)", lifecycle("requesting", "backing_off")}));
  // Losing the network replaces the back-off with the network wait; regaining
  // it starts the schedule over and requests at once.
  EXPECT_EQ(m.feed(input::NetworkChanged{false}),
            (Effects{"ArmTimer(10,Retry)", lifecycle("backing_off", "waiting_for_network")}));
  m.feed(input::NetworkChanged{true});
  EXPECT_EQ(m.feed(input::SessionRefused{false, 0, 0}, 1.1),
            (Effects{"ArmTimer(1.1,Retry)", lifecycle("requesting", "backing_off")}));
  // A reconnect answer or a grant outside its state changes nothing.
  EXPECT_EQ(m.feed(kGrant), Effects{});
  EXPECT_EQ(m.feed(input::SessionGranted{true, false, false, std::nullopt}), Effects{});
}

TEST(SessionMachine, TheFailTimerOnlyChangesWhatIsShown) {
  Machine m;
  m.feed(input::Start{true, false, D::voice});
  EXPECT_EQ(m.feed(input::TimerFired{SessionTimer::Fail}), (Effects{"AttemptMilestone(failed,0)"}));
  EXPECT_EQ(m.machine.display(), SessionDisplay::Failed);
  EXPECT_EQ(m.feed(input::TimerFired{SessionTimer::Slow}), Effects{});
  EXPECT_EQ(m.feed(kGrant), (Effects{"ConnectRoom(false)", lifecycle("requesting", "connecting")}));
  EXPECT_EQ(m.feed(input::RoomConnected{true}),
            (Effects{"CancelTimer(Retry)", "CancelTimer(Poll)", "CancelTimer(Retry)", "CancelTimer(Slow)",
                     "CancelTimer(Fail)", "ArmTimer(60,Stable)", "AttemptMilestone(established,0)",
                     "EstablishedNotice(false)", lifecycle("connecting", "established")}));
  EXPECT_EQ(m.machine.display(), SessionDisplay::Normal);
  EXPECT_EQ(m.feed(input::AgentPresence{true}), Effects{});
  EXPECT_EQ(m.feed(input::AgentPresence{true}), Effects{});
  const auto snapshot = m.machine.snapshot();
  EXPECT_TRUE(snapshot.ever_connected && snapshot.ever_bootstrapped && !snapshot.is_reestablishing);
}

// Brings a machine to Established through a grant with the given needs.
void establish(Machine& m, input::SessionGranted grant, bool ready_default = false) {
  m.feed(input::Start{true, ready_default, D::voice});
  m.feed(grant);
  m.feed(input::RoomConnected{true});
  if (m.machine.ready_is_required()) m.feed(input::ReadySignal{});
}

TEST(SessionMachine, EstablishmentWaitsForTextAndReadyOnlyWhenRequired) {
  Machine text;
  text.feed(input::Start{true, false, D::voice});
  text.feed(input::SessionGranted{false, false, true, std::nullopt});
  EXPECT_EQ(text.feed(input::RoomConnected{true}),
            (Effects{"CancelTimer(Retry)", "ArmTimer(0.5,Poll)", lifecycle("connecting", "awaiting_agent")}));
  EXPECT_EQ(text.feed(input::RoomText{"room-a"}),
            (Effects{"RoomReady(false)", "CancelTimer(Poll)", "CancelTimer(Retry)", "CancelTimer(Slow)",
                     "CancelTimer(Fail)", "ArmTimer(60,Stable)", "AttemptMilestone(established,0)",
                     "EstablishedNotice(false)", lifecycle("awaiting_agent", "established")}));
  // The same text again is not handed over twice; a new one is.
  EXPECT_EQ(text.feed(input::RoomText{"room-a"}), Effects{});
  EXPECT_EQ(text.feed(input::RoomText{"room-b"}), Effects{"RoomReady(false)"});

  Machine ready;
  ready.feed(input::Start{true, true, D::voice});
  ready.feed(kGrant);
  EXPECT_EQ(ready.feed(input::RoomConnected{true}),
            (Effects{"CancelTimer(Retry)", "ArmTimer(0.5,Poll)", lifecycle("connecting", "awaiting_agent")}));
  EXPECT_EQ(ready.feed(input::TimerFired{SessionTimer::Poll}), Effects{"RequestEstablishment"});
  EXPECT_EQ(ready.feed(input::ReadySignal{}).back(), lifecycle("awaiting_agent", "established"));

  // A grant's override wins over the default.
  Machine overridden;
  overridden.feed(input::Start{true, true, D::voice});
  overridden.feed(input::SessionGranted{false, false, false, false});
  EXPECT_EQ(overridden.feed(input::RoomConnected{true}).back(), lifecycle("connecting", "established"));
  EXPECT_EQ(overridden.feed(input::ReadySignal{}), Effects{});
}

TEST(SessionMachine, EstablishmentAnswersAskForANewSessionOnce) {
  Machine m;
  m.feed(input::Start{true, true, D::voice});
  m.feed(kGrant);
  m.feed(input::RoomConnected{true});
  EXPECT_EQ(m.feed(input::EstablishmentAnswer{2, 0, 3}),
            (Effects{"RequestSession(true,voice)", "ArmTimer(1,Retry)", "ArmTimer(3.6,Poll)"}));
  // Still pending: no second reconnect request.
  EXPECT_EQ(m.feed(input::EstablishmentAnswer{4, 0, 0}), (Effects{"ArmTimer(2,Poll)"}));
  // Kind 3 waits the larger of its two waits.
  EXPECT_EQ(m.feed(input::EstablishmentAnswer{3, 20, 5}), (Effects{"ArmTimer(24,Poll)"}));
  // A refused reconnect with a server wait re-arms the retry, floored by the
  // schedule's final entry.
  EXPECT_EQ(m.feed(input::SessionRefused{true, 0, 1}), (Effects{"ArmTimer(2,Retry)"}));
  EXPECT_EQ(m.feed(input::SessionRefused{true, 0, 30}), (Effects{"ArmTimer(36,Retry)"}));
  EXPECT_EQ(m.feed(input::SessionRefused{true, 3, 30}), Effects{});
  EXPECT_EQ(m.feed(input::TimerFired{SessionTimer::Retry}), Effects{});
  EXPECT_EQ(m.feed(input::SessionRefused{true, 0, 30}), Effects{}) << "no reconnect pending any more";
  EXPECT_EQ(m.feed(input::EstablishmentAnswer{2, 0, 0}).front(), "RequestSession(true,voice)");
}

TEST(SessionMachine, BlocksAndTheirWayOut) {
  Machine m;
  m.feed(input::Start{true, false, D::voice});
  m.feed(input::TimerFired{SessionTimer::Slow});
  EXPECT_EQ(m.feed(input::SessionRefused{false, 1, 0}),
            (Effects{"AttemptMilestone(abandoned,0)", "CancelAllTimers", "OnboardingNotice",
                     lifecycle("requesting", "blocked_onboarding_required")}));
  EXPECT_EQ(m.machine.display(), SessionDisplay::Slow);
  EXPECT_EQ(m.feed(input::Suspend{}), Effects{});
  EXPECT_EQ(m.feed(input::UpdateRequired{}),
            (Effects{"CancelAllTimers", "DisconnectRoom",
                     lifecycle("blocked_onboarding_required", "blocked_update_required")}));
  EXPECT_EQ(m.machine.display(), SessionDisplay::Slow);
  EXPECT_EQ(m.feed(input::UpdateRequired{}), Effects{});
  EXPECT_EQ(m.feed(input::RetryNow{}),
            (Effects{"CancelTimer(Retry)", "CancelTimer(Poll)", "CancelTimer(Stable)", "MarkAttemptStart",
                     "ArmTimer(5,Slow)", "ArmTimer(15,Fail)", "RequestSession(false,voice)",
                     lifecycle("blocked_update_required", "requesting")}));
  EXPECT_EQ(m.feed(input::RetryNow{}), Effects{}) << "nothing while requesting";
  m.feed(kGrant);
  EXPECT_EQ(m.feed(input::RetryNow{}), Effects{}) << "nothing while connecting";
  EXPECT_EQ(m.feed(input::SessionGranted{false, true, false, std::nullopt}), Effects{});

  Machine update;
  update.feed(input::Start{true, false, D::voice});
  EXPECT_EQ(update.feed(input::SessionGranted{false, true, false, std::nullopt}),
            (Effects{"AttemptMilestone(abandoned,0)", "CancelAllTimers",
                     lifecycle("requesting", "blocked_update_required")}));
  EXPECT_EQ(update.feed(input::Stop{}),
            (Effects{"CancelAllTimers", "DisconnectRoom", lifecycle("blocked_update_required", "idle")}));
  EXPECT_EQ(update.feed(input::UpdateRequired{}), Effects{}) << "nothing in idle";
}

TEST(SessionMachine, RemovalFromTheRoom) {
  Machine m;
  establish(m, kGrant);
  EXPECT_EQ(m.feed(input::RemovedFromRoom{}),
            (Effects{"CancelTimer(Poll)", "CancelTimer(Stable)", "CancelTimer(Retry)", "RequestRemovalReason",
                     "ArmTimer(5,RemovalWait)", lifecycle("established", "awaiting_removal_reason")}));
  EXPECT_EQ(m.feed(input::RemovalReason{2}), Effects{"ArmTimer(1,Retry)"});
  EXPECT_EQ(m.feed(input::TimerFired{SessionTimer::Retry}), Effects{"RequestRemovalReason"});
  // No answer within the wait: as after a dropped established connection.
  EXPECT_EQ(m.feed(input::TimerFired{SessionTimer::RemovalWait}),
            (Effects{"MarkAttemptStart", "ArmTimer(5,Slow)", "ArmTimer(15,Fail)", "ArmTimer(2,Retry)",
                     lifecycle("awaiting_removal_reason", "backing_off")}));
  EXPECT_TRUE(m.machine.snapshot().is_reestablishing);
  EXPECT_EQ(std::get<state::BackingOff>(m.machine.state()).attempt.cause, AttemptCause::Dropped);

  Machine superseded;
  establish(superseded, kGrant);
  superseded.feed(input::RemovedFromRoom{});
  EXPECT_EQ(superseded.feed(input::RemovalReason{0}),
            (Effects{"CancelAllTimers", lifecycle("awaiting_removal_reason", "superseded")}));
  EXPECT_EQ(superseded.feed(input::RetryNow{}).back(), lifecycle("superseded", "requesting"));
}

TEST(SessionMachine, DroppedConnections) {
  Machine established;
  establish(established, kGrant);
  EXPECT_EQ(established.feed(input::RoomDisconnected{false}),
            (Effects{"CancelTimer(Poll)", "CancelTimer(Stable)", "MarkAttemptStart", "ArmTimer(5,Slow)",
                     "ArmTimer(15,Fail)", "ArmTimer(1,Retry)", lifecycle("established", "backing_off")}));
  EXPECT_EQ(std::get<state::BackingOff>(established.machine.state()).attempt.cause, AttemptCause::Dropped);
  // The retry reconnects with a fresh request; the grant reconnects the room.
  established.feed(input::TimerFired{SessionTimer::Retry});
  EXPECT_EQ(established.feed(kGrant), (Effects{"ConnectRoom(true)", lifecycle("requesting", "connecting")}));
  EXPECT_EQ(established.feed(input::RoomConnected{true}).at(7), "EstablishedNotice(true)");

  Machine awaiting;
  awaiting.feed(input::Start{true, true, D::voice});
  awaiting.feed(kGrant);
  awaiting.feed(input::RoomConnected{false});
  EXPECT_EQ(awaiting.feed(input::RoomDisconnected{false}),
            (Effects{"CancelTimer(Poll)", "CancelTimer(Stable)", "ArmTimer(1,Retry)",
                     lifecycle("awaiting_agent", "backing_off")}));
  EXPECT_EQ(std::get<state::BackingOff>(awaiting.machine.state()).attempt.cause, AttemptCause::Start);

  Machine left;
  establish(left, kGrant);
  EXPECT_EQ(left.feed(input::AgentPresence{false}),
            (Effects{"CancelTimer(Stable)", "MarkAttemptStart", "ArmTimer(5,Slow)", "ArmTimer(15,Fail)",
                     "CancelTimer(Retry)", "ArmTimer(0.5,Poll)", lifecycle("established", "awaiting_agent")}));
  EXPECT_EQ(left.feed(input::AgentPresence{true}).back(), lifecycle("awaiting_agent", "established"));
}

TEST(SessionMachine, DemandChanges) {
  Machine m;
  m.feed(input::Start{true, false, D::voice});
  // Before the first grant a demand of none keeps the request going.
  EXPECT_EQ(m.feed(input::DemandChanged{D::none}), (Effects{"CancelTimer(Retry)", "RequestSession(false,none)"}));
  EXPECT_EQ(m.feed(input::DemandChanged{D::none}), Effects{});
  EXPECT_EQ(m.feed(input::DemandChanged{D::motion}), (Effects{"CancelTimer(Retry)", "RequestSession(false,motion)"}));
  m.feed(kGrant);
  EXPECT_EQ(m.feed(input::DemandChanged{D::world}),
            (Effects{"AttemptMilestone(abandoned,0)", "CancelAllTimers", "DisconnectRoom", "MarkAttemptStart",
                     "ArmTimer(5,Slow)", "ArmTimer(15,Fail)", "RequestSession(false,world)",
                     lifecycle("connecting", "requesting")}));
  m.feed(kGrant);
  EXPECT_EQ(m.feed(input::DemandChanged{D::none}),
            (Effects{"AttemptMilestone(abandoned,7)", "CancelAllTimers", "DisconnectRoom", "StandbyNotice",
                     lifecycle("connecting", "standby")}));
}

TEST(SessionMachine, SettingsSuspendResumeAndRenewal) {
  Machine m;
  m.feed(input::Start{true, false, D::voice});
  EXPECT_EQ(m.feed(input::SettingsChanged{test_settings()}), Effects{});
  m.feed(input::TimerFired{SessionTimer::Slow});
  auto changed = test_settings();
  changed.slow_after = 7;
  changed.fail_after = 20;
  changed.retry_last = 9;
  EXPECT_EQ(m.feed(input::SettingsChanged{changed}), Effects{"RearmAttemptTimers(false,7,20)"});
  EXPECT_EQ(m.machine.retry().last(), 2) << "a new last delay alone keeps the running schedule";
  changed.retry_delays = {4};
  m.feed(input::SettingsChanged{changed});
  EXPECT_EQ(m.machine.retry().last(), 9);

  EXPECT_EQ(m.feed(input::Suspend{}), (Effects{"AttemptMilestone(abandoned,0)", "CancelAllTimers", "DisconnectRoom",
                                               lifecycle("requesting", "suspended")}));
  EXPECT_EQ(m.machine.display(), SessionDisplay::Slow);
  EXPECT_EQ(m.feed(input::Resume{true}),
            (Effects{"MarkAttemptStart", "ArmTimer(7,Slow)", "ArmTimer(20,Fail)", "ArmTimer(0.5,Poll)",
                     lifecycle("suspended", "awaiting_agent")}));

  Machine renew;
  establish(renew, kGrant, true);
  ASSERT_EQ(renew.machine.phase(), SessionPhase::Established);
  EXPECT_EQ(renew.feed(input::RenewalRequested{}),
            (Effects{"CancelTimer(Stable)", "MarkAttemptStart", "ArmTimer(5,Slow)", "ArmTimer(15,Fail)",
                     "RequestSession(false,voice)", lifecycle("established", "requesting")}));
  EXPECT_EQ(renew.feed(input::Stop{}),
            (Effects{"AttemptMilestone(abandoned,4)", "CancelAllTimers", "DisconnectRoom",
                     lifecycle("requesting", "idle")}));
  EXPECT_EQ(renew.feed(input::Stop{}), Effects{});
  EXPECT_TRUE(renew.machine.was_established()) << "stop keeps the history";
}

// The driver's side of the machine for random scripts: timers with deadlines
// on a manual clock, each armed timer ending exactly once (fired, cancelled or
// replaced), and the checks every step must pass.
class ScriptDriver {
 public:
  ScriptDriver(std::uint32_t seed, std::set<SessionPhase>& visited)
      : clock_(runtime::ManualClock::create(0)), random_(seed), machine_(test_settings()), visited_(visited) {}

  void run(int steps) {
    for (int i = 0; i < steps; ++i) {
      const auto in = pick_input();
      apply(in);
    }
    // Stop ends everything: nothing may stay armed.
    apply(input::Stop{});
    EXPECT_TRUE(armed_.empty());
    EXPECT_EQ(armings_, endings_);
  }

 private:
  struct Armed {
    std::int64_t deadline_ms;
    std::uint64_t serial;
  };

  SessionInput pick_input() {
    // Half the time, let the earliest armed timer fire on the manual clock.
    if (!armed_.empty() && random_() % 2 == 0) {
      auto earliest = armed_.begin();
      for (auto it = armed_.begin(); it != armed_.end(); ++it) {
        if (it->second.deadline_ms < earliest->second.deadline_ms) earliest = it;
      }
      const auto now = clock_->now_millis();
      if (earliest->second.deadline_ms > now) clock_->advance(std::chrono::milliseconds(earliest->second.deadline_ms - now));
      const SessionTimer timer = earliest->first;
      armed_.erase(earliest);
      ++endings_;
      return input::TimerFired{timer};
    }
    const auto demand = static_cast<RoomDemand>(random_() % 4);
    const bool flag = random_() % 2 == 0;
    switch (random_() % 22) {
      case 0: return input::Start{random_() % 4 != 0, flag, demand};
      case 1: return random_() % 8 == 0 ? SessionInput(input::Stop{}) : SessionInput(input::RetryNow{});
      case 2: return input::DemandChanged{demand};
      case 3: return input::Suspend{};
      case 4: return input::Resume{flag};
      case 5: return input::NetworkChanged{random_() % 3 != 0};
      case 6: return input::ReadyRequired{flag};
      case 7:
      case 8: return input::SessionGranted{random_() % 4 == 0, random_() % 10 == 0, flag,
                                           random_() % 3 == 0 ? std::optional<bool>() : std::optional<bool>(flag)};
      case 9: return input::SessionRefused{random_() % 3 == 0, static_cast<std::uint32_t>(random_() % 3),
                                           static_cast<double>(random_() % 3 == 0 ? random_() % 1000 : 0)};
      case 10:
      case 11: return input::RoomConnected{flag};
      case 12: return input::RoomConnectFailed{};
      case 13: return input::RoomDisconnected{random_() % 5 == 0};
      case 14: return input::RemovedFromRoom{};
      case 15: return input::RemovalReason{static_cast<std::uint8_t>(random_() % 4)};
      case 16: return input::RoomText{random_() % 4 == 0 ? std::optional<std::string>()
                                                         : std::optional<std::string>("t" + std::to_string(random_() % 3))};
      case 17: return input::AgentPresence{random_() % 3 != 0};
      case 18: return input::ReadySignal{};
      case 19: return input::EstablishmentAnswer{static_cast<std::uint8_t>(random_() % 5),
                                                 static_cast<double>(random_() % 50), static_cast<double>(random_() % 5)};
      case 20: {
        auto s = test_settings();
        if (flag) s.slow_after = 1 + random_() % 9;
        return input::SettingsChanged{s};
      }
      default: return random_() % 3 == 0 ? SessionInput(input::RenewalRequested{}) : SessionInput(input::UpdateRequired{});
    }
  }

  void end_timer(SessionTimer timer) {
    if (armed_.erase(timer) != 0) ++endings_;
  }

  void arm(SessionTimer timer, double seconds) {
    ASSERT_TRUE(seconds >= 0) << seconds;
    end_timer(timer);
    armed_[timer] = Armed{clock_->now_millis() + static_cast<std::int64_t>(seconds * 1000), ++armings_};
  }

  void apply(const SessionInput& in) {
    const SessionPhase before = machine_.phase();
    const auto effects = machine_.step(in, 0.8 + 0.4 * static_cast<double>(random_() % 1000) / 1000.0);
    const SessionPhase after = machine_.phase();
    visited_.insert(after);
    std::string trace;
    for (const auto& e : effects) trace += describe(e) + " ";
    SCOPED_TRACE("phase " + std::string(phase_text(before)) + " -> " + phase_text(after) + ": " + trace);

    // The lifecycle telemetry comes last, exactly when the phase changed.
    const bool changed = before != after;
    const auto* telemetry = effects.empty() ? nullptr : std::get_if<effect::Telemetry>(&effects.back());
    ASSERT_EQ(telemetry != nullptr, changed);
    if (telemetry != nullptr) {
      EXPECT_EQ(telemetry->fields[0].second, phase_text(before));
      EXPECT_EQ(telemetry->fields[1].second, phase_text(after));
    }
    std::array<bool, kSessionTimerCount> armed_this_step{};
    for (std::size_t i = 0; i < effects.size(); ++i) {
      const auto& e = effects[i];
      if (i + 1 < effects.size()) {
        EXPECT_FALSE(std::holds_alternative<effect::Telemetry>(e));
      }
      if (const auto* a = std::get_if<effect::ArmTimer>(&e)) {
        arm(a->timer, a->delay);
        armed_this_step[static_cast<int>(a->timer)] = true;
      } else if (const auto* c = std::get_if<effect::CancelTimer>(&e)) {
        // Never cancels what the same step armed.
        EXPECT_FALSE(armed_this_step[static_cast<int>(c->timer)]);
        end_timer(c->timer);
      } else if (std::holds_alternative<effect::CancelAllTimers>(e)) {
        for (bool armed : armed_this_step) EXPECT_FALSE(armed);
        while (!armed_.empty()) end_timer(armed_.begin()->first);
      } else if (const auto* r = std::get_if<effect::RearmAttemptTimers>(&e)) {
        arm(SessionTimer::Fail, r->fail_after);
        if (r->slow) arm(SessionTimer::Slow, r->slow_after);
      } else if (const auto* s = std::get_if<effect::RequestSession>(&e)) {
        if (s->reconnect) {
          const auto* w = std::get_if<state::AwaitingAgent>(&machine_.state());
          EXPECT_TRUE(w != nullptr && w->reconnect_pending);
        } else {
          EXPECT_EQ(after, SessionPhase::Requesting);
        }
      } else if (std::holds_alternative<effect::ConnectRoom>(e)) {
        EXPECT_EQ(after, SessionPhase::Connecting);
      } else if (std::holds_alternative<effect::EstablishedNotice>(e)) {
        EXPECT_EQ(after, SessionPhase::Established);
      }
    }
    // Resting states hold no timers; an established session holds no attempt
    // thresholds.
    switch (after) {
      case SessionPhase::Idle:
      case SessionPhase::Suspended:
      case SessionPhase::Standby:
      case SessionPhase::Superseded:
      case SessionPhase::BlockedUpdateRequired:
      case SessionPhase::BlockedOnboardingRequired:
        EXPECT_TRUE(armed_.empty());
        break;
      case SessionPhase::Established:
        EXPECT_EQ(armed_.count(SessionTimer::Slow) + armed_.count(SessionTimer::Fail), 0u);
        break;
      case SessionPhase::BackingOff:
      case SessionPhase::WaitingForNetwork:
        EXPECT_EQ(armed_.count(SessionTimer::Retry), 1u);
        break;
      default:
        break;
    }
    const auto snapshot = machine_.snapshot();
    EXPECT_EQ(snapshot.phase, after);
    EXPECT_TRUE(!snapshot.ever_connected || snapshot.ever_bootstrapped);
    if (after == SessionPhase::Established) {
      EXPECT_TRUE(machine_.was_established());
    }
  }

  std::shared_ptr<runtime::ManualClock> clock_;
  std::mt19937 random_;
  SessionMachine machine_;
  std::map<SessionTimer, Armed> armed_;
  std::uint64_t armings_ = 0;
  std::uint64_t endings_ = 0;
  std::set<SessionPhase>& visited_;
};

TEST(SessionMachine, RandomScriptsKeepTheInvariants) {
  std::set<SessionPhase> visited;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScriptDriver driver(seed, visited);
    driver.run(400);
    if (::testing::Test::HasFailure()) break;
  }
  // The scripts reach every phase.
  EXPECT_EQ(visited.size(), 13u);
}

}  // namespace
}  // namespace tavrin::client_protocol::session
