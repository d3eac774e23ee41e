#pragma once

// The backend session's lifecycle as one pure machine: a session request, the
// connection to the agent's realtime room, the wait until the agent is
// present, and recovery from every failure on that road. It performs no I/O
// and reads no clock: its driver feeds one input at a time with one jitter
// factor in [0.8, 1.2) drawn for that input, and carries out the effects the
// step returns, in order. A step whose phase changed ends with the
// "session_lifecycle" telemetry effect.
//
// Owner: the session driver's task, alone; no locking of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/client-protocol/retry_schedule.h"

namespace tavrin::client_protocol::session {

enum class RoomDemand : std::uint8_t { none = 0, voice = 1, motion = 2, world = 3 };
// "none", "voice", "motion" or "world", as the session request sends it.
[[nodiscard]] const char* room_demand_text(RoomDemand demand);

struct SessionSettings {
  std::vector<double> retry_delays;
  double retry_last = 0;
  std::vector<double> poll_delays;
  double poll_last = 0;
  double slow_after = 0;
  double fail_after = 0;
  double stable_after = 0;
  double network_wait = 0;
  double retry_after_cap = 0;

  // Field by field; floats by their bits.
  [[nodiscard]] bool same_as(const SessionSettings& other) const;
};

enum class SessionDisplay : std::uint8_t { Normal, Slow, Failed };

enum class AttemptCause : std::uint8_t {
  Start = 0,
  Resume = 1,
  AgentLeft = 2,
  Dropped = 3,
  Renewal = 4,
  RetryNow = 5,
  ReadyRequired = 6,
  DemandChanged = 7,
};

struct Attempt {
  RoomDemand demand = RoomDemand::none;
  // None only while awaiting a removal reason after an established session.
  std::optional<SessionDisplay> display = SessionDisplay::Normal;
  AttemptCause cause = AttemptCause::Start;
  friend bool operator==(const Attempt&, const Attempt&) = default;
};

enum class BlockReason : std::uint8_t { UpdateRequired, OnboardingRequired };

enum class SessionPhase : std::uint8_t {
  Idle,
  Suspended,
  Standby,
  WaitingForNetwork,
  Requesting,
  Connecting,
  BackingOff,
  AwaitingAgent,
  Established,
  AwaitingRemovalReason,
  Superseded,
  BlockedUpdateRequired,
  BlockedOnboardingRequired,
};
// The phase's telemetry text ("idle", ..., "blocked_update_required").
[[nodiscard]] const char* phase_text(SessionPhase phase);

namespace state {
struct Idle {};
struct Suspended {
  SessionDisplay kept = SessionDisplay::Normal;
};
struct Standby {};
struct WaitingForNetwork {
  Attempt attempt;
};
struct Requesting {
  Attempt attempt;
};
struct Connecting {
  Attempt attempt;
  bool reconnect = false;
};
struct BackingOff {
  Attempt attempt;
};
struct AwaitingAgent {
  Attempt attempt;
  bool reconnect_pending = false;
};
struct Established {
  Attempt attempt;
};
struct AwaitingRemovalReason {
  Attempt attempt;
};
struct Superseded {};
struct Blocked {
  BlockReason reason = BlockReason::UpdateRequired;
  SessionDisplay kept = SessionDisplay::Normal;
};
}  // namespace state

using SessionState =
    std::variant<state::Idle, state::Suspended, state::Standby, state::WaitingForNetwork, state::Requesting,
                 state::Connecting, state::BackingOff, state::AwaitingAgent, state::Established,
                 state::AwaitingRemovalReason, state::Superseded, state::Blocked>;

enum class SessionTimer : std::uint8_t { Retry = 0, Poll = 1, Slow = 2, Fail = 3, Stable = 4, RemovalWait = 5 };
inline constexpr int kSessionTimerCount = 6;

enum class Milestone : std::uint8_t { slow = 0, failed = 1, established = 2, abandoned = 3, standby = 4 };
// "slow", "failed", "established", "abandoned" or "standby".
[[nodiscard]] const char* milestone_text(Milestone milestone);

namespace input {
struct Start {
  bool active = false;
  bool ready_default = false;
  RoomDemand demand = RoomDemand::none;
};
struct Stop {};
struct DemandChanged {
  RoomDemand demand = RoomDemand::none;
};
struct Suspend {};
struct Resume {
  bool direct = false;
};
struct NetworkChanged {
  bool available = false;
};
struct ReadyRequired {
  bool on = false;
};
struct SessionGranted {
  bool from_reconnect = false;
  bool update_required = false;
  bool text_required = false;
  std::optional<bool> ready_required;
};
struct SessionRefused {
  bool from_reconnect = false;
  std::uint32_t kind = 0;  // 1: onboarding required
  double retry_after = 0;
};
struct RoomConnected {
  bool agent_present = false;
};
struct RoomConnectFailed {};
struct RoomDisconnected {
  bool superseded = false;
};
struct RemovedFromRoom {};
struct RemovalReason {
  std::uint8_t kind = 0;  // 0 superseded, 1 reconnect, 2 ask again later
};
struct RoomText {
  std::optional<std::string> text;
};
struct AgentPresence {
  bool present = false;
};
struct ReadySignal {};
struct EstablishmentAnswer {
  std::uint8_t kind = 0;  // 0 preparing, 1 attached, 2 or 4 new session needed, 3 failed
  double retry_after = 0;
  double poll_after = 0;
};
struct SettingsChanged {
  SessionSettings settings;
};
struct TimerFired {
  SessionTimer timer = SessionTimer::Retry;
};
struct RenewalRequested {};
struct RetryNow {};
struct UpdateRequired {};
}  // namespace input

using SessionInput =
    std::variant<input::Start, input::Stop, input::DemandChanged, input::Suspend, input::Resume,
                 input::NetworkChanged, input::ReadyRequired, input::SessionGranted, input::SessionRefused,
                 input::RoomConnected, input::RoomConnectFailed, input::RoomDisconnected, input::RemovedFromRoom,
                 input::RemovalReason, input::RoomText, input::AgentPresence, input::ReadySignal,
                 input::EstablishmentAnswer, input::SettingsChanged, input::TimerFired, input::RenewalRequested,
                 input::RetryNow, input::UpdateRequired>;

namespace effect {
struct RequestSession {
  bool reconnect = false;
  RoomDemand demand = RoomDemand::none;
  friend bool operator==(const RequestSession&, const RequestSession&) = default;
};
struct ConnectRoom {
  bool reconnect = false;
  friend bool operator==(const ConnectRoom&, const ConnectRoom&) = default;
};
struct DisconnectRoom {
  friend bool operator==(const DisconnectRoom&, const DisconnectRoom&) = default;
};
struct StandbyNotice {
  friend bool operator==(const StandbyNotice&, const StandbyNotice&) = default;
};
struct RequestEstablishment {
  friend bool operator==(const RequestEstablishment&, const RequestEstablishment&) = default;
};
struct RequestRemovalReason {
  friend bool operator==(const RequestRemovalReason&, const RequestRemovalReason&) = default;
};
struct RoomReady {
  bool reconnected = false;
  friend bool operator==(const RoomReady&, const RoomReady&) = default;
};
struct ArmTimer {
  double delay = 0;
  SessionTimer timer = SessionTimer::Retry;
  friend bool operator==(const ArmTimer&, const ArmTimer&) = default;
};
struct CancelTimer {
  SessionTimer timer = SessionTimer::Retry;
  friend bool operator==(const CancelTimer&, const CancelTimer&) = default;
};
struct CancelAllTimers {
  friend bool operator==(const CancelAllTimers&, const CancelAllTimers&) = default;
};
struct MarkAttemptStart {
  friend bool operator==(const MarkAttemptStart&, const MarkAttemptStart&) = default;
};
struct RearmAttemptTimers {
  bool slow = false;
  double slow_after = 0;
  double fail_after = 0;
  friend bool operator==(const RearmAttemptTimers&, const RearmAttemptTimers&) = default;
};
struct AttemptMilestone {
  Milestone milestone = Milestone::slow;
  AttemptCause cause = AttemptCause::Start;
  friend bool operator==(const AttemptMilestone&, const AttemptMilestone&) = default;
};
struct OnboardingNotice {
  friend bool operator==(const OnboardingNotice&, const OnboardingNotice&) = default;
};
struct EstablishedNotice {
  bool again = false;
  friend bool operator==(const EstablishedNotice&, const EstablishedNotice&) = default;
};
struct Telemetry {
  std::string event;
  std::vector<std::pair<std::string, std::string>> fields;
  friend bool operator==(const Telemetry&, const Telemetry&) = default;
};
}  // namespace effect

using SessionEffect =
    std::variant<effect::RequestSession, effect::ConnectRoom, effect::DisconnectRoom, effect::StandbyNotice,
                 effect::RequestEstablishment, effect::RequestRemovalReason, effect::RoomReady, effect::ArmTimer,
                 effect::CancelTimer, effect::CancelAllTimers, effect::MarkAttemptStart, effect::RearmAttemptTimers,
                 effect::AttemptMilestone, effect::OnboardingNotice, effect::EstablishedNotice, effect::Telemetry>;

// A short text of an effect, such as "ArmTimer(36,Retry)" (logs and tests).
[[nodiscard]] std::string describe(const SessionEffect& effect);

struct SessionLifecycleSnapshot {
  SessionPhase phase = SessionPhase::Idle;
  SessionDisplay display = SessionDisplay::Normal;
  bool ever_connected = false;
  bool ever_bootstrapped = false;
  bool is_reestablishing = false;
  bool network_satisfied = false;
  friend bool operator==(const SessionLifecycleSnapshot&, const SessionLifecycleSnapshot&) = default;
};

class SessionMachine {
 public:
  // Starts in `Idle` with the network taken as available until told
  // otherwise, ready not required by default, and demand none.
  explicit SessionMachine(SessionSettings settings);

  [[nodiscard]] std::vector<SessionEffect> step(const SessionInput& input, double jitter);

  [[nodiscard]] SessionPhase phase() const;
  [[nodiscard]] SessionDisplay display() const;
  [[nodiscard]] SessionLifecycleSnapshot snapshot() const;
  [[nodiscard]] const SessionState& state() const { return state_; }
  [[nodiscard]] const RetrySchedule& retry() const { return retry_; }
  [[nodiscard]] const RetrySchedule& poll() const { return poll_; }
  [[nodiscard]] std::uint8_t history() const { return history_; }
  [[nodiscard]] bool was_established() const { return was_established_; }
  [[nodiscard]] bool agent_present() const { return agent_present_; }
  [[nodiscard]] bool ready_signalled() const { return ready_signalled_; }
  [[nodiscard]] RoomDemand room_demand() const { return room_demand_; }
  [[nodiscard]] bool ready_is_required() const;

 private:
  class Step;
  friend class Step;

  SessionSettings settings_;
  RetrySchedule retry_;
  RetrySchedule poll_;
  std::optional<std::string> room_text_;
  bool agent_present_ = false;
  bool ready_signalled_ = false;
  std::optional<std::string> forwarded_text_;
  std::optional<bool> forward_flag_;
  bool text_required_ = false;
  std::optional<bool> ready_override_;
  bool ready_default_ = false;
  bool network_available_ = true;
  RoomDemand room_demand_ = RoomDemand::none;
  bool was_established_ = false;
  std::uint8_t history_ = 0;
  SessionState state_ = state::Idle{};
};

}  // namespace tavrin::client_protocol::session
