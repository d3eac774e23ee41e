#include "core/client-protocol/watched_values.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::client_protocol {
namespace {

TEST(WatchedValuesTest, FlagsWakeEvenWhenUnchanged) {
  runtime::WatchSender<std::uint8_t> flag(0);
  auto watcher = flag.subscribe();
  EXPECT_EQ(set_flag(flag, 0), 0);
  EXPECT_TRUE(watcher.has_changed());
  (void)watcher.borrow_and_update();
  EXPECT_EQ(set_flag(flag, 2), 0);
  EXPECT_EQ(set_flag(flag, 1), 2);
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_EQ(watcher.get_and_update(), 1);
}

TEST(WatchedValuesTest, RunningTaskCountSaturates) {
  runtime::WatchSender<std::uint32_t> count(0);
  auto watcher = count.subscribe();
  running_tasks_lower(count);
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_EQ(watcher.get_and_update(), 0u);
  running_tasks_raise(count);
  running_tasks_raise(count);
  running_tasks_lower(count);
  EXPECT_EQ(watcher.get_and_update(), 1u);

  runtime::WatchSender<std::uint32_t> full(0xFFFFFFFFu);
  auto full_watcher = full.subscribe();
  running_tasks_raise(full);
  EXPECT_TRUE(full_watcher.has_changed());
  EXPECT_EQ(full_watcher.get_and_update(), 0xFFFFFFFFu);
}

TEST(WatchedValuesTest, ClearingAnEmptySlotWakesNobody) {
  runtime::WatchSender<std::shared_ptr<const std::string>> slot(nullptr);
  auto watcher = slot.subscribe();
  EXPECT_FALSE(transcript_slot_clear(slot));
  EXPECT_FALSE(watcher.has_changed());

  auto snapshot = std::make_shared<const std::string>("hello");
  std::weak_ptr<const std::string> weak = snapshot;
  transcript_slot_set(slot, std::move(snapshot));
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_EQ(*watcher.get_and_update(), "hello");
  EXPECT_TRUE(transcript_slot_clear(slot));
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_EQ(watcher.get_and_update(), nullptr);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(transcript_slot_clear(slot));
  EXPECT_FALSE(watcher.has_changed());
}

}  // namespace
}  // namespace tavrin::client_protocol
