#include "core/interpreter/src/runtime/confirmation.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin::interpreter::runtime {
namespace {

struct Step {
  ElementEvent event;
  std::uint64_t level;
  std::optional<std::uint64_t> generation;
};

void run(ConfirmationState state, const std::vector<Step>& steps, const char* name) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(state.observe(steps[i].event), steps[i].generation) << name << " step " << i;
    EXPECT_EQ(state.level, steps[i].level) << name << " step " << i;
  }
}

TEST(InterpreterConfirmation, TimedEventsConfirmAfterAWholeSecondFromTheLaterOfArmingAndTheLatestEvent) {
  ConfirmationState armed;
  armed.armed_at = Instant{10, 500'000'000};
  // 999 ms after arming stays 0; the next measures from that event.
  run(armed,
      {{{{11, 499'000'000}, 0}, 0, 1},
       {{{12, 499'000'000}, 0}, 1, 2},
       {{{12, 600'000'000}, 3}, 0, 3},
       {{{13, 600'000'000}, 5}, 2, 4}},
      "from latest");
  // Exactly one second after arming; type 5 confirms and holds.
  run(armed, {{{{11, 500'000'000}, 5}, 2, 1}}, "one second");
  // Earlier than the arming instant.
  run(armed, {{{{9, 0}, 0}, 0, 1}}, "before arming");
  // The arming instant is later than the latest event: it counts.
  ConfirmationState rearmed = armed;
  rearmed.latest = Instant{5, 0};
  run(rearmed, {{{{11, 0}, 0}, 0, 1}, {{{13, 0}, 0}, 1, 2}}, "later arming");
}

TEST(InterpreterConfirmation, HoldsResetsSuppressionAndUnarmedStates) {
  ConfirmationState armed;
  armed.armed_at = Instant{0, 0};
  run(armed,
      {{{{2, 0}, 2}, 0, 1},  // nothing to hold at level 0
       {{{4, 0}, 0}, 1, 2},
       {{{4, 1}, 4}, 2, 3},             // held
       {{{4, 2}, 1}, 2, std::nullopt},  // ignored, no generation
       {{{4, 3}, 6}, 0, 4}},
      "holds");
  ConfirmationState suppressed = armed;
  suppressed.suppressed = true;
  run(suppressed, {{{{9, 0}, 0}, 0, 1}, {{{11, 0}, 0}, 1, 2}}, "suppressed once");
  // Not armed: the level follows, no generation is answered.
  ConfirmationState unarmed;
  run(unarmed, {{{{9, 0}, 0}, 0, std::nullopt}, {{{9, 0}, 6}, 0, std::nullopt}}, "unarmed");
  ConfirmationState held;
  held.level = 1;
  EXPECT_EQ(held.observe({{1, 0}, 4}), std::nullopt);
  EXPECT_EQ(held.level, 2u);
  EXPECT_EQ(held.latest, (Instant{1, 0}));
}

}  // namespace
}  // namespace tavrin::interpreter::runtime
