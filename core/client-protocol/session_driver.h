#pragma once

// The session driver: one long-running task that keeps the backend session of
// the signed-in client alive. Every event that matters to the session comes in
// through one unbounded inbox; the driver feeds it to the session lifecycle
// machine (session_machine.h) with a fresh jitter factor and carries out the
// effects it returns: its own timers, the session requests and the room
// through the `SessionHost`, and telemetry. After every step it publishes the
// `SessionStatus` in a watch.
//
// Stale reports never reach the machine: request outcomes are matched by
// request generation, room reports by room epoch, reconnect results by
// reconnect generation and timers by timer generation.
//
// Owner: the driver task owns its record alone. Any thread: `DriverInbox::send`
// and the status watch.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/session_machine.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::session {

// The session driver's tuning as an established session's answer gives it
// (its `client_session_config` object), in seconds.
struct ClientSessionConfig {
  SessionSettings settings;

  // The defaults: request ladder 1, 2, 4, 8, 15, 30 (then 30), poll ladder
  // 2, 3, 5, 8 (then 8), slow after 20, deadline 150, stable after 30,
  // offline probe 30, server delay cap 300.
  [[nodiscard]] static ClientSessionConfig defaults();
  // Reads the object; every value that does not pass keeps its default.
  // Never fails.
  [[nodiscard]] static ClientSessionConfig from_json(const json::JsonValue& value);
};

// The outcome of one session request.
struct RequestStale {};
struct RequestFailed {
  // 0 ordinary, 1 refused by the account's standing.
  std::uint8_t kind = 0;
  double retry_after = 0;
};
struct RequestEstablished {
  ClientSessionConfig config;
  std::uint8_t update_required = 0;
  std::uint8_t session_app = 0;
  std::uint8_t third = 2;
};
using RequestOutcome = std::variant<RequestStale, RequestFailed, RequestEstablished>;

// The establishment poll's result: state 0 pending, 1 attached, 2 ready,
// 3 failed, 4 unknown.
struct EstablishmentPoll {
  std::uint8_t state = 4;
  double failed_retry = 0;
  double poll_delay = 0;
  friend bool operator==(const EstablishmentPoll&, const EstablishmentPoll&) = default;
};

// What the driver reaches the backend session and the call room through. The
// task bodies run in tasks of the driver's own set.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  // POST /api/session.
  virtual runtime::Async<RequestOutcome> request_session(bool forced, bool voice_demand) = 0;
  // Joins the call room; true when connected.
  virtual runtime::Async<bool> connect_room(bool reconnect) = 0;
  virtual runtime::Async<void> leave_room() = 0;
  // GET /api/session/establishment.
  virtual runtime::Async<EstablishmentPoll> poll_establishment() = 0;
  // POST /api/session/reconnect: 0 superseded, 1 still this client's, 2 no
  // answer to go by.
  virtual runtime::Async<std::uint8_t> reconnect_session() = 0;
  // Hooks of the room; no effect unless a host gives them one.
  virtual void hook() {}
  virtual void flag_hook(bool /*flag*/) {}
  // The account scope gets a pass request.
  virtual void request_account_pass() = 0;
  // Wakes whoever waits for the session to be established.
  virtual void signal_waiters(bool flag) = 0;
  // Records one telemetry event.
  virtual void record_event(std::string name, std::vector<std::pair<std::string, std::string>> fields) = 0;
};

// "launch", "foreground", "agent_lost", "room_disconnected",
// "transport_dead", "user_retry", "world_ready", "room_demand" by cause.
[[nodiscard]] const char* cause_text(AttemptCause cause);

// The published phase numbers.
enum class StatusPhase : std::uint8_t {
  blocked_update_required = 0,
  blocked_onboarding_required = 1,
  idle = 2,
  suspended = 3,
  standby = 4,
  waiting_for_network = 5,
  requesting = 6,
  connecting = 7,
  backing_off = 8,
  awaiting_agent = 9,
  established = 10,
  awaiting_removal_reason = 11,
  superseded = 12,
};
[[nodiscard]] StatusPhase status_phase(SessionPhase phase);

// What the rest of the core follows of the session.
struct SessionStatus {
  // The room was connected in this session.
  bool room_reached = false;
  // A session request finished in this session.
  bool session_reached = false;
  // An attempt is under way and its display is no longer normal.
  bool pending = false;
  bool network_reachable = true;
  // The attempt's display: 0 normal, 1 slow, 2 failed.
  std::uint8_t phase_detail = 0;
  StatusPhase phase = StatusPhase::idle;
  friend bool operator==(const SessionStatus&, const SessionStatus&) = default;
};

// What the inbox carries.
namespace driver_input {
// One lifecycle input from the client runtime (begin, end, demand, host
// facts, restart, build refusal, room texts and flags).
struct Lifecycle {
  SessionInput input;
};
struct SessionAnswered {
  RequestOutcome outcome;
  std::uint64_t generation = 0;
  bool forced = false;
};
struct RoomStarted {
  std::uint64_t epoch = 0;
};
struct RoomFinished {
  std::uint64_t epoch = 0;
  bool reconnect = false;
  bool connected = false;
};
struct EstablishmentPolled {
  EstablishmentPoll poll;
};
struct Reconnected {
  std::uint64_t generation = 0;
  std::uint8_t result = 2;
};
struct TimerFired {
  std::uint64_t generation = 0;
  SessionTimer timer = SessionTimer::Retry;
};
}  // namespace driver_input

using DriverInput = std::variant<driver_input::Lifecycle, driver_input::SessionAnswered,
                                 driver_input::RoomStarted, driver_input::RoomFinished,
                                 driver_input::EstablishmentPolled, driver_input::Reconnected,
                                 driver_input::TimerFired>;

// The sending side of the driver's inbox. Sending after the driver ended
// drops the input.
class DriverInbox {
 public:
  explicit DriverInbox(runtime::UnboundedSender<DriverInput> sender) : sender_(std::move(sender)) {}
  void send(DriverInput input) const { sender_.send(std::move(input)); }
  void send_lifecycle(SessionInput input) const { send(driver_input::Lifecycle{std::move(input)}); }

 private:
  runtime::UnboundedSender<DriverInput> sender_;
};

// The started driver: its inbox, its status and the task set holding the
// driver task. Dropping the last copy of `task` ends the driver and every
// task it started (room runner, requests, timers).
struct DriverHandle {
  DriverInbox inbox;
  runtime::WatchReceiver<SessionStatus> status;
  runtime::TaskSet task;
};

// The room connect limit.
inline constexpr double kRoomConnectLimitSeconds = 30;

class SessionDriver {
 public:
  // Starts the driver on `runtime` in phase idle with the network taken as
  // reachable and the default configuration.
  [[nodiscard]] static DriverHandle start(std::shared_ptr<SessionHost> host, std::shared_ptr<RandomSource> random,
                                          const runtime::RuntimeHandle& runtime);
};

}  // namespace tavrin::client_protocol::session
