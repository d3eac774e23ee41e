#include "core/client-protocol/event_stream_machine.h"

#include <cmath>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

double renew_delay(double expires_in) {
  const double delay = expires_in - EventStreamMachine::kRenewLeadSeconds;
  return delay > 0 ? delay : 0.0;
}

}  // namespace

EventStreamMachine::Live::Live() = default;

RetrySchedule EventStreamMachine::standard_schedule() {
  return RetrySchedule({1, 2, 4, 8, 15, 30}, 30);
}

EventStreamMachine::EventStreamMachine(RetrySchedule schedule) : schedule_(std::move(schedule)) {}

EventStreamMachine::State EventStreamMachine::state() const {
  switch (phase_) {
    case Phase::closed: return State::closed;
    case Phase::connecting: return State::connecting;
    case Phase::backing_off: return State::backing_off;
    case Phase::live: return live_->decoder.retry_hint() ? State::live_with_hint : State::live;
  }
  return State::closed;
}

const std::optional<std::string>& EventStreamMachine::stream_id() const {
  static const std::optional<std::string> kNone;
  return live_ ? live_->stream_id : kNone;
}

// Leaving a live state: the connection goes, then the timers it had armed.
void EventStreamMachine::leave_live(Effects& out) {
  out.push_back(stream_effect::Disconnect{});
  if (live_->stable_pending) out.push_back(stream_effect::CancelTimer{StreamTimer::stable});
  if (live_->stream_id && !live_->renewing) {
    out.push_back(stream_effect::CancelTimer{StreamTimer::renew});
  }
  live_.reset();
}

void EventStreamMachine::close(Effects& out) {
  switch (phase_) {
    case Phase::closed:
      return;
    case Phase::connecting:
      out.push_back(stream_effect::Disconnect{});
      break;
    case Phase::live:
      leave_live(out);
      break;
    case Phase::backing_off:
      out.push_back(stream_effect::CancelTimer{StreamTimer::retry});
      break;
  }
  ++generation_;
  phase_ = Phase::closed;
}

void EventStreamMachine::connect(Effects& out) {
  ++generation_;
  phase_ = Phase::connecting;
  out.push_back(stream_effect::Connect{generation_});
}

void EventStreamMachine::back_off(double jitter, Effects& out) {
  const double wanted = std::fmax(hint_wait_, answer_wait_);
  answer_wait_ = 0;
  const double s = server_wait(wanted, kServerWaitCap, jitter);
  const double n = schedule_.next_delay(jitter);
  const double delay = std::isnan(s) ? n : std::fmax(n, s);
  server_decided_ = s > 0 && !(delay > s);
  phase_ = Phase::backing_off;
  out.push_back(stream_effect::ArmTimer{delay, StreamTimer::retry});
}

void EventStreamMachine::stream_ended(double jitter, Effects& out) {
  if (phase_ != Phase::live) return;
  if (const auto& hint = live_->decoder.retry_hint()) hint_wait_ = *hint > 0 ? *hint : 0.0;
  leave_live(out);
  back_off(jitter, out);
}

void EventStreamMachine::take_event(StreamEvent event, Effects& out) {
  if (event.name == "stream") {
    const auto parsed = json::parse(event.data);
    if (!parsed || !parsed->is_object()) return;
    const json::JsonValue* id = parsed->get("stream_id");
    const json::JsonValue* expires = parsed->get("expires_in");
    if (id == nullptr || !id->is_string() || expires == nullptr || !expires->is_number()) return;
    live_->stream_id = std::string(*id->as_str());
    live_->renewing = false;
    out.push_back(stream_effect::ArmTimer{renew_delay(*expires->as_number()), StreamTimer::renew});
    return;
  }
  if (event.name == "account") {
    const auto parsed = json::parse(event.data);
    auto answer = AccountAnswer::from_json(parsed ? &*parsed : nullptr);
    if (answer) out.push_back(stream_effect::Answer{std::move(*answer)});
    return;
  }
  out.push_back(stream_effect::Event{std::move(event.name), std::move(event.data)});
}

void EventStreamMachine::receive(const std::vector<std::uint8_t>& bytes, double jitter, Effects& out) {
  for (const std::uint8_t byte : bytes) {
    DecodeResult result = live_->decoder.push_byte(byte);
    if (std::holds_alternative<StreamFault>(result)) {
      // The rest of the chunk is dropped with the stream.
      stream_ended(jitter, out);
      return;
    }
    if (auto* event = std::get_if<StreamEvent>(&result)) take_event(std::move(*event), out);
  }
}

std::vector<StreamEffect> EventStreamMachine::step(StreamInput input, double jitter) {
  Effects out;
  const auto current = [this](std::uint64_t generation) { return generation == generation_; };
  std::visit(
      Overloaded{
          [&](const stream_input::Open&) {
            if (phase_ != Phase::closed) return;
            schedule_.restart();
            connect(out);
          },
          [&](const stream_input::Close&) { close(out); },
          [&](const stream_input::Reopen&) {
            if (phase_ == Phase::closed) return;
            close(out);
            schedule_.restart();
            connect(out);
          },
          [&](const stream_input::Resume&) {
            if (phase_ != Phase::backing_off || server_decided_) return;
            out.push_back(stream_effect::CancelTimer{StreamTimer::retry});
            connect(out);
          },
          [&](const stream_input::ConnectAnswered& in) {
            if (!current(in.generation) || phase_ != Phase::connecting) return;
            if (in.status == 200) {
              phase_ = Phase::live;
              live_.emplace();
              out.push_back(stream_effect::Opened{});
              out.push_back(stream_effect::ArmTimer{kStableSeconds, StreamTimer::stable});
              return;
            }
            answer_wait_ = in.requested_wait;
            out.push_back(stream_effect::Disconnect{});
            back_off(jitter, out);
          },
          [&](const stream_input::ConnectFailed& in) {
            if (!current(in.generation) || phase_ != Phase::connecting) return;
            back_off(jitter, out);
          },
          [&](const stream_input::Received& in) {
            if (!current(in.generation) || phase_ != Phase::live) return;
            receive(in.bytes, jitter, out);
          },
          [&](const stream_input::Ended& in) {
            if (!current(in.generation)) return;
            stream_ended(jitter, out);
          },
          [&](const stream_input::StreamAuthorized& in) {
            if (!current(in.generation) || phase_ != Phase::live) return;
            if (!live_->stream_id || !live_->renewing || *live_->stream_id != in.stream_id) return;
            if (!(in.expires_in > kRenewLeadSeconds)) {
              // No further renewal until the next "stream" event.
              live_->stream_id.reset();
              live_->renewing = false;
              return;
            }
            live_->renewing = false;
            out.push_back(stream_effect::ArmTimer{renew_delay(in.expires_in), StreamTimer::renew});
          },
          [&](const stream_input::AuthorizationFailed& in) {
            if (!current(in.generation) || phase_ != Phase::live) return;
            if (!live_->stream_id || !live_->renewing || *live_->stream_id != in.stream_id) return;
            live_->stream_id.reset();
            live_->renewing = false;
          },
          [&](const stream_input::TimerFired& in) {
            switch (in.timer) {
              case StreamTimer::retry:
                if (phase_ == Phase::backing_off) connect(out);
                return;
              case StreamTimer::stable:
                if (phase_ == Phase::live && live_->stable_pending) {
                  live_->stable_pending = false;
                  schedule_.restart();
                }
                return;
              case StreamTimer::renew:
                if (phase_ == Phase::live && live_->stream_id && !live_->renewing) {
                  live_->renewing = true;
                  out.push_back(stream_effect::Authorize{*live_->stream_id, generation_});
                }
                return;
            }
          },
      },
      input);
  return out;
}

}  // namespace tavrin::client_protocol
