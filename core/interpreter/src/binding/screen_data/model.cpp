#include "core/interpreter/src/binding/screen_data/model.h"

#include <limits>
#include <utility>

namespace tavrin::interpreter::screen_data {

using json::JsonValue;

namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// `later - earlier`; zero when `later` is not later.
Instant elapsed(Instant earlier, Instant later) {
  if (later <= earlier) return {};
  if (later.nanoseconds >= earlier.nanoseconds) {
    return {later.seconds - earlier.seconds, later.nanoseconds - earlier.nanoseconds};
  }
  return {later.seconds - earlier.seconds - 1, later.nanoseconds + kNanosPerSecond - earlier.nanoseconds};
}

Instant saturating_sum(Instant a, Instant b) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint32_t nanos = a.nanoseconds + b.nanoseconds;
  std::uint64_t carry = 0;
  if (nanos >= kNanosPerSecond) {
    nanos -= kNanosPerSecond;
    carry = 1;
  }
  if (a.seconds > kMost - b.seconds || a.seconds + b.seconds > kMost - carry) return {kMost, kNanosPerSecond - 1};
  return {a.seconds + b.seconds + carry, nanos};
}

}  // namespace

void SourceSlot::open_waiting(Instant now) {
  if (!waiting_since) waiting_since = now;
}

void SourceSlot::close_waiting(Instant now) {
  if (!waiting_since) return;
  waiting_total = saturating_sum(waiting_total, elapsed(*waiting_since, now));
  waiting_since.reset();
}

void SourceSlot::confirm() {
  unsettled = false;
  if (settle == kSettleWatching) settle = kSettleConfirmed;
}

bool SourceSlot::set_binding(SlotBinding next) {
  if (binding && *binding == next) return false;
  binding = std::move(next);
  ++binding_revision;
  return true;
}

void SourceSlot::touch(Instant now) {
  ++epoch;
  ++change_count;
  if (mark == 2) mark = 0;
  if (std::holds_alternative<slot_state::Waiting>(shown)) {
    open_waiting(now);
  } else {
    close_waiting(now);
  }
}

void SourceSlot::begin_load(std::string key, Instant now) {
  value_key = std::move(key);
  if (std::holds_alternative<slot_state::Waiting>(shown)) {
    shown = slot_state::Loading{false};
  } else if (std::holds_alternative<slot_state::Idle>(shown)) {
    shown = slot_state::Loading{true};
  } else {
    return;
  }
  ++change_count;
  close_waiting(now);
}

void SourceSlot::end_load(Instant now) {
  const auto* loading = std::get_if<slot_state::Loading>(&shown);
  if (!loading) return;
  if (loading->then_idle) {
    shown = slot_state::Idle{};
    close_waiting(now);
  } else {
    shown = slot_state::Waiting{};
    open_waiting(now);
  }
  ++change_count;
}

void SourceSlot::stop_waiting(Instant now) {
  if (std::holds_alternative<slot_state::Waiting>(shown)) {
    shown = slot_state::Idle{};
  } else if (auto* loading = std::get_if<slot_state::Loading>(&shown); loading && !loading->then_idle) {
    loading->then_idle = true;
  } else {
    return;
  }
  ++change_count;
  close_waiting(now);
}

void SourceSlot::accept_value(std::optional<JsonValue> value, std::uint32_t for_epoch, bool count) {
  if (value && for_epoch == epoch) shown = std::move(*value);
  if (count) ++delivered_count;
  mark = 0;
  ++change_count;
}

void SourceSlot::clear(bool keep_count, Instant now) {
  source_value.reset();
  if (unsettled) {
    if (!keep_count) ++replaced_count;
    confirm();
  }
  shown = slot_state::Idle{};
  touch(now);
}

std::optional<VersionedValue> SourceSlot::set_source_value(std::string key, std::optional<VersionedValue> cached,
                                                           Instant now) {
  value_key = std::move(key);
  if (cached) {
    source_value = cached->value;
    shown = cached->value;
    version = cached->version;
  } else {
    source_value.reset();
    shown = slot_state::Waiting{};
  }
  if (unsettled) confirm();
  touch(now);
  return cached;
}

void SourceSlot::set_provisional_value(JsonValue value, std::string key, std::uint64_t at_version, Instant now) {
  value_key = std::move(key);
  source_value = value;
  shown = std::move(value);
  version = at_version;
  unsettled = true;
  value_revision = binding_revision;
  touch(now);
}

void SourceSlot::replace_source_value(JsonValue value, bool keep_count, Instant now) {
  source_value = value;
  const bool was_unsettled = unsettled;
  if (const auto* current = std::get_if<JsonValue>(&shown)) {
    const bool equal = *current == value;
    if (unsettled) {
      unsettled = false;
      if (settle == kSettleWatching) settle = equal ? kSettleConfirmed : kSettleContradicted;
    }
    if (equal) return;
  } else if (!unsettled) {
    shown = std::move(value);
    touch(now);
    return;
  } else {
    unsettled = false;
    if (settle == kSettleWatching) settle = kSettleContradicted;
  }
  if (was_unsettled && !keep_count) ++replaced_count;
  shown = std::move(value);
  touch(now);
}

bool SourceSlot::offer_value(JsonValue value, std::uint64_t at_version, bool force, bool keep_count, Instant now) {
  if (at_version > version) version = at_version;
  if (!force && source_value && *source_value == value) {
    if (unsettled) confirm();
    return false;
  }
  replace_source_value(std::move(value), keep_count, now);
  return true;
}

void SourceSlot::reapply_overlays(const std::vector<SourceOverlay>& overlays, Instant now) {
  if (overlays.empty()) return;
  version = overlays.back().version;
  const auto apply = [&](JsonValue value) {
    for (const SourceOverlay& overlay : overlays) {
      if (overlay.transform) value = (*overlay.transform)(value);
    }
    return value;
  };
  if (source_value) source_value = apply(*source_value);
  const auto* current = std::get_if<JsonValue>(&shown);
  if (!current) return;
  JsonValue result = apply(*current);
  if (result == *current) return;
  shown = std::move(result);
  ++change_count;
  close_waiting(now);
}

std::vector<std::uint64_t> SourceSlot::acknowledge_revision(std::uint32_t word) {
  acknowledged_revision = binding_revision;
  acknowledged_word = word;
  std::vector<std::uint64_t> tokens;
  std::vector<SlotWaiter> kept;
  for (const SlotWaiter& waiter : waiters) {
    if (waiter.revision < binding_revision) {
      tokens.push_back(waiter.token);
    } else {
      kept.push_back(waiter);
    }
  }
  waiters = std::move(kept);
  return tokens;
}

}  // namespace tavrin::interpreter::screen_data
