#pragma once

// The account event stream as a pure machine: it keeps the stream open, opens
// it again after failures with back-off, renews the authorization of the
// stream id the server hands out 25 s before it expires, and sorts received
// events into account answers and other events. No I/O: the stream client
// applies one input at a time (under its lock, with one jitter factor drawn per
// input) and carries out the returned effects in order.
//
// Inputs of a connection carry its generation and are ignored unless it is the
// current one. Owner: the stream client, under its lock.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/account_answer.h"
#include "core/client-protocol/event_stream_decoder.h"
#include "core/client-protocol/retry_schedule.h"

namespace tavrin::client_protocol {

enum class StreamTimer : std::uint8_t { retry = 0, stable = 1, renew = 2 };

namespace stream_input {
struct Open {};
struct Close {};
struct Reopen {};
struct Resume {};
struct ConnectAnswered {
  std::uint64_t generation = 0;
  std::uint16_t status = 0;
  double requested_wait = 0;  // seconds; 0 none
};
struct ConnectFailed {
  std::uint64_t generation = 0;
};
struct Received {
  std::uint64_t generation = 0;
  std::vector<std::uint8_t> bytes;
};
struct Ended {
  std::uint64_t generation = 0;
};
struct StreamAuthorized {
  std::string stream_id;
  std::uint64_t generation = 0;
  double expires_in = 0;  // seconds
};
struct AuthorizationFailed {
  std::string stream_id;
  std::uint64_t generation = 0;
};
struct TimerFired {
  StreamTimer timer = StreamTimer::retry;
};
}  // namespace stream_input

using StreamInput =
    std::variant<stream_input::Open, stream_input::Close, stream_input::Reopen, stream_input::Resume,
                 stream_input::ConnectAnswered, stream_input::ConnectFailed, stream_input::Received,
                 stream_input::Ended, stream_input::StreamAuthorized,
                 stream_input::AuthorizationFailed, stream_input::TimerFired>;

namespace stream_effect {
struct Connect {
  std::uint64_t generation = 0;
  friend bool operator==(const Connect&, const Connect&) = default;
};
struct Disconnect {
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};
struct Authorize {
  std::string stream_id;
  std::uint64_t generation = 0;
  friend bool operator==(const Authorize&, const Authorize&) = default;
};
// The delay is in seconds and may be very large; the timer converts it with a
// saturating conversion.
struct ArmTimer {
  double delay = 0;
  StreamTimer timer = StreamTimer::retry;
  friend bool operator==(const ArmTimer&, const ArmTimer&) = default;
};
struct CancelTimer {
  StreamTimer timer = StreamTimer::retry;
  friend bool operator==(const CancelTimer&, const CancelTimer&) = default;
};
struct Opened {
  friend bool operator==(const Opened&, const Opened&) = default;
};
struct Answer {
  client_protocol::AccountAnswer answer;
};
struct Event {
  std::string name;
  std::string data;
  friend bool operator==(const Event&, const Event&) = default;
};
}  // namespace stream_effect

using StreamEffect =
    std::variant<stream_effect::Connect, stream_effect::Disconnect, stream_effect::Authorize,
                 stream_effect::ArmTimer, stream_effect::CancelTimer, stream_effect::Opened,
                 stream_effect::Answer, stream_effect::Event>;

class EventStreamMachine {
 public:
  enum class State : std::uint8_t { closed, connecting, backing_off, live, live_with_hint };

  // The cap on a server-requested wait before a reconnection.
  static constexpr double kServerWaitCap = 300.0;
  static constexpr double kStableSeconds = 30.0;
  static constexpr double kRenewLeadSeconds = 25.0;

  // The stream client's schedule: 1, 2, 4, 8, 15, 30 s, then 30 s.
  [[nodiscard]] static RetrySchedule standard_schedule();

  explicit EventStreamMachine(RetrySchedule schedule = standard_schedule());

  [[nodiscard]] std::vector<StreamEffect> step(StreamInput input, double jitter);

  [[nodiscard]] State state() const;
  [[nodiscard]] bool is_live() const { return live_.has_value(); }
  [[nodiscard]] std::uint64_t generation() const { return generation_; }
  [[nodiscard]] const std::optional<std::string>& stream_id() const;
  [[nodiscard]] bool renewing() const { return live_ && live_->renewing; }
  [[nodiscard]] double hint_wait() const { return hint_wait_; }
  [[nodiscard]] double answer_wait() const { return answer_wait_; }
  [[nodiscard]] bool server_decided() const { return server_decided_; }
  [[nodiscard]] const RetrySchedule& schedule() const { return schedule_; }

 private:
  struct Live {
    Live();
    EventStreamDecoder decoder;
    std::optional<std::string> stream_id;
    bool renewing = false;
    bool stable_pending = true;
  };
  enum class Phase : std::uint8_t { closed, connecting, backing_off, live };

  using Effects = std::vector<StreamEffect>;

  void close(Effects& out);
  void connect(Effects& out);
  void back_off(double jitter, Effects& out);
  void leave_live(Effects& out);
  void stream_ended(double jitter, Effects& out);
  void receive(const std::vector<std::uint8_t>& bytes, double jitter, Effects& out);
  void take_event(StreamEvent event, Effects& out);

  Phase phase_ = Phase::closed;
  std::optional<Live> live_;
  RetrySchedule schedule_;
  std::uint64_t generation_ = 0;
  double hint_wait_ = 0;
  double answer_wait_ = 0;
  bool server_decided_ = false;
};

}  // namespace tavrin::client_protocol
