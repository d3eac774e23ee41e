#pragma once

// The core's one in-memory telemetry queue. Producers on any thread record flat
// events (a name and a few key/value fields, stamped with the telemetry clock);
// the uploader takes them in batches together with the count of events that
// were dropped because the queue was full. Bounded to 4096 events and
// 1,048,576 approximate bytes, both inclusive.
//
// Any thread: every public operation. The mutex is held only for the bound
// check and append, or for a batch's removal.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::client_protocol {

inline constexpr std::size_t kTelemetryMaxEvents = 4096;
inline constexpr std::uint64_t kTelemetryMaxBytes = 1'048'576;

class TelemetryValue {
 public:
  enum class Kind : std::uint8_t { null, text, number, boolean };

  [[nodiscard]] static TelemetryValue text(std::string_view value) {
    TelemetryValue out(Kind::text);
    out.text_ = std::string(value);
    return out;
  }
  [[nodiscard]] static TelemetryValue number(double value) {
    TelemetryValue out(Kind::number);
    out.number_ = value;
    return out;
  }
  [[nodiscard]] static TelemetryValue boolean(bool value) {
    TelemetryValue out(Kind::boolean);
    out.flag_ = value;
    return out;
  }
  [[nodiscard]] static TelemetryValue null() { return TelemetryValue(Kind::null); }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const std::string* as_text() const { return kind_ == Kind::text ? &text_ : nullptr; }
  [[nodiscard]] const double* as_number() const { return kind_ == Kind::number ? &number_ : nullptr; }
  [[nodiscard]] const bool* as_bool() const { return kind_ == Kind::boolean ? &flag_ : nullptr; }
  [[nodiscard]] bool is_null() const { return kind_ == Kind::null; }

  // Text: its length + 2; Number: 8; Bool: 5; Null: 4.
  [[nodiscard]] std::uint64_t approximate_size() const;
  // A string, a number (null when not finite), true or false, or null.
  [[nodiscard]] json::JsonValue to_json() const;

  // Same case and payload; numbers compare as doubles.
  friend bool operator==(const TelemetryValue& a, const TelemetryValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case Kind::text: return a.text_ == b.text_;
      case Kind::number: return a.number_ == b.number_;
      case Kind::boolean: return a.flag_ == b.flag_;
      case Kind::null: return true;
    }
    return false;
  }

 private:
  explicit TelemetryValue(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string text_;
  double number_ = 0;
  bool flag_ = false;
};

struct TelemetryField {
  std::string key;
  TelemetryValue value;

  friend bool operator==(const TelemetryField&, const TelemetryField&) = default;
};

struct TelemetryEvent {
  std::string name;
  std::vector<TelemetryField> fields;  // each key once, in first-given order
  double monotonic_time = 0;

  // 32 + the name's length + each field's key length and value size,
  // saturating.
  [[nodiscard]] std::uint64_t approximate_size() const;
  // {"name", "monotonic_time" (null when not finite), "fields" {key: value...}}.
  [[nodiscard]] json::JsonValue to_json() const;
};

// A monotonic reading; tests hand in a manual clock.
using MonotonicNow = std::function<std::chrono::nanoseconds()>;

// The steady clock's reading.
[[nodiscard]] MonotonicNow steady_now();

// Whole seconds plus nanoseconds / 1e9.
[[nodiscard]] double seconds_of(std::chrono::nanoseconds span);

// Time since it was made, on a monotonic source.
class Stopwatch {
 public:
  explicit Stopwatch(MonotonicNow now);
  // Whole seconds plus nanoseconds / 1e9.
  [[nodiscard]] double elapsed_seconds() const;
  [[nodiscard]] std::chrono::nanoseconds elapsed() const;

 private:
  MonotonicNow now_;
  std::chrono::nanoseconds start_;
};

struct TelemetryBatch {
  std::vector<TelemetryEvent> events;  // oldest first
  std::uint64_t dropped = 0;           // events refused since the last batch
};

class Telemetry {
 public:
  explicit Telemetry(MonotonicNow now = steady_now());

  Telemetry(const Telemetry&) = delete;
  Telemetry& operator=(const Telemetry&) = delete;

  // Seconds on the telemetry clock (since the queue was made).
  [[nodiscard]] double elapsed_seconds() const { return clock_.elapsed_seconds(); }
  [[nodiscard]] const Stopwatch& clock() const { return clock_; }

  // Records one event. A key given twice keeps its first place and last
  // value. A full queue drops the event and counts it.
  void record(std::string_view name, std::vector<TelemetryField> fields, double monotonic_time);

  // Removes up to `max_events` from the front, and hands out and resets the
  // dropped count (also when no event is taken).
  [[nodiscard]] TelemetryBatch take_batch(std::size_t max_events);

  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::uint64_t pending_bytes() const;

 private:
  Stopwatch clock_;
  mutable std::mutex mutex_;
  std::deque<TelemetryEvent> events_;
  std::uint64_t pending_bytes_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace tavrin::client_protocol
