#include "core/interpreter/src/runtime/confirmations.h"

#include <gtest/gtest.h>

namespace tavrin::interpreter::runtime {
namespace {

using Paths = std::vector<ArmedPath>;

TEST(InstanceConfirmations, StartArmAndResetFollowTheirGenerations) {
  ConfirmationTable table;
  table.declare("delete_sheet");
  EXPECT_EQ(table.start("menu", Instant{1, 0}), std::nullopt);
  const auto started = table.start("delete_sheet", Instant{10, 0});
  ASSERT_TRUE(started);
  EXPECT_EQ(started->second, 1u);
  // A second start changes nothing.
  EXPECT_EQ(table.start("delete_sheet", Instant{11, 0}), std::nullopt);
  EXPECT_EQ(table.find("delete_sheet")->generation, 1u);
  EXPECT_TRUE(table.take_changes().empty());

  EXPECT_FALSE(table.arm("delete_sheet", 0));
  EXPECT_TRUE(table.arm("delete_sheet", 1));
  EXPECT_FALSE(table.arm("delete_sheet", 1));
  EXPECT_TRUE(table.armed("delete_sheet"));
  EXPECT_EQ(table.take_changes(), (Paths{{"overlay", "delete_sheet", "armed"}}));

  // Leaving the foreground disarms; the old timer arms nothing.
  EXPECT_EQ(table.reset(), std::vector<std::string>{"delete_sheet"});
  EXPECT_FALSE(table.armed("delete_sheet"));
  EXPECT_TRUE(table.find("delete_sheet")->interrupted);
  EXPECT_EQ(table.take_changes(), (Paths{{"overlay", "delete_sheet", "armed"}}));
  EXPECT_FALSE(table.arm("delete_sheet", 1));

  // A press the handling reports as new is answered with its generation.
  const auto raised = table.press([](Confirmation& confirmation) {
    confirmation.press_state = 1;
    return std::optional<std::uint64_t>(++confirmation.generation);
  });
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].second, 3u);
  EXPECT_TRUE(table.armed("delete_sheet"));
  EXPECT_FALSE(table.find("delete_sheet")->interrupted);
}

TEST(InstanceConfirmations, PresetCountsEveryConfirmationAsArmed) {
  ConfirmationTable table(true);
  table.declare("a");
  table.declare("b");
  (void)table.start("b", Instant{1, 0});
  EXPECT_TRUE(table.armed("b"));
  EXPECT_FALSE(table.armed("a"));  // Not recomputed yet.
  (void)table.reset();
  EXPECT_TRUE(table.armed("a"));
  EXPECT_TRUE(table.armed("b"));
}

TEST(InstanceConfirmations, DispatchChecksPressTokens) {
  ConfirmationTable table;
  table.declare("sheet");
  (void)table.start("sheet", Instant{10, 500});
  const std::uint8_t allowed = dispatch_status::allowed;
  const std::uint8_t refused = dispatch_status::confirmation_refused;

  // Without a token the confirming node refuses even when armed.
  (void)table.arm("sheet", 1);
  EXPECT_EQ(table.check("sheet", true, false, std::nullopt, allowed), refused);

  // The recorded press runs once; the same token again is refused.
  (void)table.press([](Confirmation& confirmation) {
    confirmation.press_state = 2;
    confirmation.press_instant = Instant{12, 7};
    return std::optional<std::uint64_t>();
  });
  EXPECT_EQ(table.check("sheet", true, false, Instant{12, 8}, allowed), refused);
  EXPECT_EQ(table.check("sheet", true, false, Instant{12, 7}, allowed), allowed);
  EXPECT_EQ(table.check("sheet", true, false, Instant{12, 7}, allowed), refused);

  // A disabled confirming node with a matching press is disabled.
  (void)table.press([](Confirmation& confirmation) {
    confirmation.press_state = 2;
    confirmation.press_instant = Instant{13, 0};
    return std::optional<std::uint64_t>();
  });
  EXPECT_EQ(table.check("sheet", true, true, Instant{13, 0}, allowed), dispatch_status::disabled);

  // Other nodes of the overlay: tokens before the start are refused.
  EXPECT_EQ(table.check("sheet", false, false, Instant{10, 499}, allowed), refused);
  EXPECT_EQ(table.check("sheet", false, false, Instant{10, 500}, allowed), allowed);
  EXPECT_EQ(table.check("sheet", false, false, std::nullopt, allowed), allowed);
  EXPECT_EQ(table.check("other", false, false, Instant{0, 0}, allowed), allowed);
}

}  // namespace
}  // namespace tavrin::interpreter::runtime
