#include "core/interpreter/src/binding/screen_data/model.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::interpreter::screen_data {
namespace {

using json::JsonValue;

JsonValue number(double n) { return JsonValue::from_number(n); }

Instant at(std::uint64_t seconds, std::uint32_t nanos = 0) { return Instant{seconds, nanos}; }

bool is_loading(const SourceSlot& slot, bool then_idle) {
  const auto* loading = std::get_if<slot_state::Loading>(&slot.shown);
  return loading && loading->then_idle == then_idle;
}

TEST(SourceSlotLoads, WaitingLoadingIdleAndTheWaitedTime) {
  SourceSlot slot;
  slot.touch(at(10));  // waiting: the period opens
  EXPECT_EQ(slot.waiting_since, at(10));
  slot.begin_load("k", at(12, 500'000'000));
  EXPECT_TRUE(is_loading(slot, false));
  EXPECT_EQ(slot.waiting_total, at(2, 500'000'000));
  EXPECT_EQ(slot.change_count, 2u);

  // Stopping twice during one load changes the slot once.
  slot.stop_waiting(at(13));
  slot.stop_waiting(at(14));
  EXPECT_TRUE(is_loading(slot, true));
  EXPECT_EQ(slot.change_count, 3u);
  slot.end_load(at(15));
  EXPECT_TRUE(std::holds_alternative<slot_state::Idle>(slot.shown));
  EXPECT_EQ(slot.change_count, 4u);

  // From idle a load ends idle again; a load over a value changes only the key.
  slot.begin_load("k2", at(16));
  EXPECT_TRUE(is_loading(slot, true));
  slot.accept_value(number(1), slot.epoch, false);
  const auto changes = slot.change_count;
  slot.begin_load("k3", at(17));
  EXPECT_EQ(slot.value_key, std::optional<std::string>("k3"));
  EXPECT_EQ(slot.change_count, changes);
  EXPECT_EQ(slot.shown, SlotState(number(1)));
}

TEST(SourceSlotLoads, WaitingPeriodsThatRunBackwardsOrOverflow) {
  SourceSlot slot;
  slot.waiting_since = at(20);
  slot.begin_load("k", at(19));
  EXPECT_EQ(slot.waiting_total, at(0));
  EXPECT_FALSE(slot.waiting_since);

  const Instant most{std::numeric_limits<std::uint64_t>::max(), 999'999'999};
  slot.waiting_total = most;
  slot.end_load(at(30));  // back to waiting from the time of the end
  slot.begin_load("k", at(31));
  EXPECT_EQ(slot.waiting_total, most);
}

TEST(SourceSlotDeliveries, OlderEpochsChangeOnlyTheCounters) {
  SourceSlot slot;
  slot.mark = 1;
  slot.accept_value(number(5), slot.epoch + 1, true);
  EXPECT_TRUE(std::holds_alternative<slot_state::Waiting>(slot.shown));
  EXPECT_EQ(slot.mark, 0);
  EXPECT_EQ(slot.change_count, 1u);
  EXPECT_EQ(slot.delivered_count, 1u);
  slot.accept_value(number(5), slot.epoch, false);
  EXPECT_EQ(slot.shown, SlotState(number(5)));
  EXPECT_EQ(slot.delivered_count, 1u);
}

TEST(SourceSlotSettling, ProvisionalValuesAreConfirmedOrContradicted) {
  struct Case {
    JsonValue answer;
    bool keep_count;
    bool changed;
    std::uint8_t settle;
    std::uint32_t replaced;
  };
  const std::vector<Case> cases{
      {number(1), false, false, SourceSlot::kSettleConfirmed, 0},  // equal to the stored source value
      {number(2), false, true, SourceSlot::kSettleContradicted, 1},
      {number(2), true, true, SourceSlot::kSettleContradicted, 0},
  };
  for (const Case& c : cases) {
    SourceSlot slot;
    slot.settle = SourceSlot::kSettleWatching;
    slot.set_provisional_value(number(1), "k", 3, at(1));
    EXPECT_TRUE(slot.unsettled);
    const auto epoch = slot.epoch;
    EXPECT_EQ(slot.offer_value(c.answer, 9, false, c.keep_count, at(2)), c.changed);
    EXPECT_FALSE(slot.unsettled);
    EXPECT_EQ(slot.settle, c.settle);
    EXPECT_EQ(slot.replaced_count, c.replaced);
    EXPECT_EQ(slot.version, 9u);
    EXPECT_EQ(slot.shown, SlotState(c.answer));
    EXPECT_EQ(slot.epoch, c.changed ? epoch + 1 : epoch);
  }

  // A forced equal offer over a settled value shows nothing new.
  SourceSlot slot;
  slot.set_source_value("k", VersionedValue{number(4), 2}, at(1));
  const auto changes = slot.change_count;
  EXPECT_TRUE(slot.offer_value(number(4), 1, true, false, at(2)));
  EXPECT_EQ(slot.change_count, changes);
  EXPECT_EQ(slot.version, 2u);

  // A provisional value cleared counts as replaced and confirmed.
  slot.settle = SourceSlot::kSettleWatching;
  slot.set_provisional_value(number(5), "k", 3, at(3));
  slot.clear(false, at(4));
  EXPECT_EQ(slot.replaced_count, 1u);
  EXPECT_EQ(slot.settle, SourceSlot::kSettleConfirmed);
  EXPECT_TRUE(std::holds_alternative<slot_state::Idle>(slot.shown));
  EXPECT_FALSE(slot.source_value);
}

TEST(SourceSlotBinding, RevisionsOverlaysAndWaiters) {
  SourceSlot slot;
  EXPECT_TRUE(slot.set_binding(SlotBinding{"k", 1, 2, 3}));
  EXPECT_FALSE(slot.set_binding(SlotBinding{"k", 1, 2, 3}));
  EXPECT_TRUE(slot.set_binding(SlotBinding{"k", 1, 2, 4}));
  EXPECT_EQ(slot.binding_revision, 2u);

  slot.waiters = {{1, 10}, {2, 20}, {0, 30}, {3, 40}};
  EXPECT_EQ(slot.acknowledge_revision(7), (std::vector<std::uint64_t>{10, 30}));
  EXPECT_EQ(slot.acknowledged_revision, 2u);
  EXPECT_EQ(slot.acknowledged_word, 7u);
  ASSERT_EQ(slot.waiters.size(), 2u);
  EXPECT_EQ(slot.waiters[0].token, 20u);

  const auto add = [](double amount, std::uint64_t version) {
    return SourceOverlay{std::nullopt, "s",
                         std::make_shared<const SourceTransform>([amount](const JsonValue& v) {
                           return JsonValue::from_number(v.as_number().value_or(0) + amount);
                         }),
                         version};
  };
  slot.set_source_value("k", VersionedValue{number(1), 1}, at(1));
  const auto changes = slot.change_count;
  slot.reapply_overlays({add(1, 5), add(10, 6)}, at(2));
  EXPECT_EQ(slot.shown, SlotState(number(12)));
  EXPECT_EQ(slot.source_value, std::optional<JsonValue>(number(12)));
  EXPECT_EQ(slot.version, 6u);
  EXPECT_EQ(slot.change_count, changes + 1);
  slot.reapply_overlays({add(0, 8)}, at(3));
  EXPECT_EQ(slot.change_count, changes + 1);
  EXPECT_EQ(slot.version, 8u);
}

}  // namespace
}  // namespace tavrin::interpreter::screen_data
