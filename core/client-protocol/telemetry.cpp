#include "core/client-protocol/telemetry.h"

#include <cmath>
#include <limits>

namespace tavrin::client_protocol {
namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

json::JsonValue finite_number(double value) {
  return std::isfinite(value) ? json::JsonValue::from_number(value) : json::JsonValue::null();
}

}  // namespace

std::uint64_t TelemetryValue::approximate_size() const {
  switch (kind_) {
    case Kind::text: return saturating_add(text_.size(), 2);
    case Kind::number: return 8;
    case Kind::boolean: return 5;
    case Kind::null: return 4;
  }
  return 4;
}

json::JsonValue TelemetryValue::to_json() const {
  switch (kind_) {
    case Kind::text: return json::JsonValue::from_str(text_);
    case Kind::number: return finite_number(number_);
    case Kind::boolean: return json::JsonValue::from_bool(flag_);
    case Kind::null: return json::JsonValue::null();
  }
  return json::JsonValue::null();
}

std::uint64_t TelemetryEvent::approximate_size() const {
  std::uint64_t size = saturating_add(32, name.size());
  for (const TelemetryField& field : fields) {
    size = saturating_add(size, field.key.size());
    size = saturating_add(size, field.value.approximate_size());
  }
  return size;
}

json::JsonValue TelemetryEvent::to_json() const {
  json::JsonObject field_object;
  field_object.reserve(fields.size());
  for (const TelemetryField& field : fields) field_object.insert(field.key, field.value.to_json());
  json::JsonObject object;
  object.insert("name", json::JsonValue::from_str(name));
  object.insert("monotonic_time", finite_number(monotonic_time));
  object.insert("fields", json::JsonValue::from_object(std::move(field_object)));
  return json::JsonValue::from_object(std::move(object));
}

MonotonicNow steady_now() {
  return [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  };
}

Stopwatch::Stopwatch(MonotonicNow now) : now_(std::move(now)), start_(now_()) {}

std::chrono::nanoseconds Stopwatch::elapsed() const {
  const auto passed = now_() - start_;
  return passed < std::chrono::nanoseconds::zero() ? std::chrono::nanoseconds::zero() : passed;
}

double seconds_of(std::chrono::nanoseconds span) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(span);
  return static_cast<double>(whole.count()) + static_cast<double>((span - whole).count()) / 1e9;
}

double Stopwatch::elapsed_seconds() const { return seconds_of(elapsed()); }

Telemetry::Telemetry(MonotonicNow now) : clock_(std::move(now)) {}

void Telemetry::record(std::string_view name, std::vector<TelemetryField> fields,
                       double monotonic_time) {
  TelemetryEvent event;
  event.fields.reserve(fields.size());
  for (TelemetryField& field : fields) {
    bool replaced = false;
    for (TelemetryField& kept : event.fields) {
      if (kept.key == field.key) {
        kept.value = std::move(field.value);
        replaced = true;
        break;
      }
    }
    if (!replaced) event.fields.push_back(std::move(field));
  }
  event.name = std::string(name);
  event.monotonic_time = monotonic_time;
  const std::uint64_t size = event.approximate_size();

  std::lock_guard lock(mutex_);
  if (events_.size() < kTelemetryMaxEvents && saturating_add(pending_bytes_, size) <= kTelemetryMaxBytes) {
    pending_bytes_ += size;
    events_.push_back(std::move(event));
  } else if (dropped_ != std::numeric_limits<std::uint64_t>::max()) {
    ++dropped_;
  }
}

TelemetryBatch Telemetry::take_batch(std::size_t max_events) {
  TelemetryBatch batch;
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(max_events, events_.size());
  batch.events.reserve(n);
  std::uint64_t removed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    removed = saturating_add(removed, events_.front().approximate_size());
    batch.events.push_back(std::move(events_.front()));
    events_.pop_front();
  }
  pending_bytes_ = removed >= pending_bytes_ ? 0 : pending_bytes_ - removed;
  batch.dropped = dropped_;
  dropped_ = 0;
  return batch;
}

std::size_t Telemetry::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::uint64_t Telemetry::pending_bytes() const {
  std::lock_guard lock(mutex_);
  return pending_bytes_;
}

}  // namespace tavrin::client_protocol
