#pragma once

// The model of one screen-data source bound by a screen instance: the
// binding the instance asked for, the value that arrived (before and after
// local overlays), whether the instance waits, loads or is idle, how long
// it has waited in total, and the counters by which the renderer and the
// binding notice changes. The screen-data session decides when each
// transition runs; counters never decrease.
//
// Owner: the kernel's thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/binding/screen_data/cache.h"
#include "core/interpreter/src/runtime/confirmation.h"

namespace tavrin::interpreter::screen_data {

using runtime::Instant;

namespace slot_state {
// No value yet; waiting time is counted.
struct Waiting {
  friend bool operator==(const Waiting&, const Waiting&) = default;
};
// A load is in progress; with `then_idle` the slot becomes idle (not
// waiting) when the load ends without a value.
struct Loading {
  bool then_idle = false;
  friend bool operator==(const Loading&, const Loading&) = default;
};
// No value and no longer waiting.
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
}  // namespace slot_state
using SlotState = std::variant<json::JsonValue, slot_state::Waiting, slot_state::Loading, slot_state::Idle>;

struct SlotBinding {
  std::string key;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint32_t third = 0;
  friend bool operator==(const SlotBinding&, const SlotBinding&) = default;
};

struct SlotWaiter {
  std::uint32_t revision = 0;
  std::uint64_t token = 0;
};

class SourceSlot {
 public:
  // Settle marks of a value shown before a real answer confirmed it.
  static constexpr std::uint8_t kSettleWatching = 1;
  static constexpr std::uint8_t kSettleContradicted = 2;
  static constexpr std::uint8_t kSettleConfirmed = 3;

  // False (and no change) when equal to the current binding.
  bool set_binding(SlotBinding binding);
  void touch(Instant now);
  void begin_load(std::string key, Instant now);
  void end_load(Instant now);
  void stop_waiting(Instant now);
  // A value for another epoch is dropped; the mark is cleared either way.
  void accept_value(std::optional<json::JsonValue> value, std::uint32_t epoch, bool count);
  void clear(bool keep_count, Instant now);
  std::optional<VersionedValue> set_source_value(std::string key, std::optional<VersionedValue> cached, Instant now);
  void set_provisional_value(json::JsonValue value, std::string key, std::uint64_t version, Instant now);
  void replace_source_value(json::JsonValue value, bool keep_count, Instant now);
  // True when the slot changed.
  bool offer_value(json::JsonValue value, std::uint64_t version, bool force, bool keep_count, Instant now);
  void reapply_overlays(const std::vector<SourceOverlay>& overlays, Instant now);
  // The tokens of the waiters registered before the current binding
  // revision, in order; the rest stay.
  std::vector<std::uint64_t> acknowledge_revision(std::uint32_t word);

  std::vector<SlotWaiter> waiters;
  std::optional<std::string> value_key;
  std::optional<SlotBinding> binding;
  std::optional<std::uint32_t> value_revision;
  Instant waiting_total{};
  std::optional<Instant> waiting_since;
  std::uint32_t acknowledged_revision = 0;
  std::uint32_t acknowledged_word = 0;
  std::optional<json::JsonValue> source_value;
  SlotState shown = slot_state::Waiting{};
  std::uint64_t version = 0;
  std::uint64_t change_count = 0;
  std::uint32_t delivered_count = 0;
  std::uint32_t epoch = 0;
  std::uint32_t replaced_count = 0;
  std::uint32_t binding_revision = 0;
  bool unsettled = false;
  std::uint8_t mark = 0;
  std::uint8_t settle = 0;

 private:
  void open_waiting(Instant now);
  void close_waiting(Instant now);
  void confirm();
};

}  // namespace tavrin::interpreter::screen_data
