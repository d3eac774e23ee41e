#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {
namespace {

const InputContext kContext{{1'700'000'000'000, 10, 0}, nullptr};

// Expected values from python's decimal: Decimal(x).quantize(Decimal('1e-9'),
// ROUND_HALF_EVEN) on the exact binary value of x.
TEST(KernelHoldDelay, SecondsBecomeExactlyRoundedDelays) {
  struct Row {
    double seconds;
    HoldDelay delay;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Row> rows = {
      {0.25, {0, 250'000'000}},
      {0.1, {0, 100'000'000}},
      {1.0000000005, {1, 1}},
      {0.9999999995, {0, 999'999'999}},
      {2.5e-9, {0, 3}},
      {1.5e-9, {0, 1}},
      {12.3456789015, {12, 345'678'901}},
      {5.0000000025, {5, 3}},
      // Exact binary ties go to the even nanosecond.
      {std::ldexp(1.0, -10), {0, 976'562}},
      {3 * std::ldexp(1.0, -10), {0, 2'929'688}},
      // Rounding up to a whole second carries.
      {0.9999999996, {1, 0}},
      {1.8e19, {18'000'000'000'000'000'000u, 0}},
      {std::ldexp(1.0, -30), {0, 1}},
      // Zero: below 2^-31 s, negative, too large, not a number.
      {std::ldexp(1.0, -31) / 2, {}},
      {-1, {}},
      {std::ldexp(1.0, 64), {}},
      {inf, {}},
      {nan, {}},
  };
  for (const auto& row : rows) {
    const auto delay = hold_delay_of(row.seconds);
    EXPECT_EQ(delay, row.delay) << row.seconds << " gave " << delay.seconds << " s " << delay.nanoseconds << " ns";
  }
}

// A window whose steps the test scripts: each planned step reports the
// given call-card phase; events reaching the shell are recorded.
struct HoldHarness {
  std::vector<std::uint8_t> phases;  // one per planned step, in order
  std::vector<std::pair<std::uint8_t, std::uint8_t>> events;
  Running running{ProgramPorts{}, std::make_shared<DefinitionState>(), 5};
  InputEffects effects;
  PassBudget budget;

  explicit HoldHarness(std::map<std::string, double> fold) {
    auto compiled = std::make_shared<compile::LoadedDefinition>();
    auto atoms = std::make_shared<motion::MotionAtoms>();
    if (!fold.empty()) (*atoms)["call-card-fold"].scalars = std::move(fold);
    compiled->design.motion = atoms;
    running.definition->compiled = compiled;
    running.ports.plan_step = [this](const Running&, std::uint64_t, const WindowState&,
                                     const ShellEvent& event) -> std::optional<ShellStep> {
      events.emplace_back(event.event_case, event.flag);
      if (phases.empty()) return std::nullopt;
      ShellStep step;
      step.call_phase = phases.front();
      phases.erase(phases.begin());
      return step;
    };
    running.windows[1];
  }
  void step_to(std::uint8_t phase) {
    phases.push_back(phase);
    running.send_shell_event(1, ShellEvent{27}, kContext, effects, budget);
  }
  std::vector<std::pair<std::uint64_t, std::uint8_t>> holds() const {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> result;
    for (const auto& [id, entry] : running.timers) {
      if (const auto* hold = std::get_if<timer::WindowHold>(&entry.value)) result.emplace_back(id, hold->phase);
    }
    return result;
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> arms() const {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> result;
    for (const auto& output : effects.outputs) {
      if (const auto* arm = std::get_if<out::TimerArm>(&output.value)) result.emplace_back(arm->seconds, arm->nanoseconds);
    }
    return result;
  }
};

TEST(KernelHoldTimers, EachWindowHoldsItsPhaseWithOneTimer) {
  HoldHarness harness({{"mount_hold", 1.5}, {"expand_hold", 0.25}});
  // Phase 3: the fixed 32 ms short hold; a second step in phase 3 keeps it.
  harness.step_to(3);
  harness.step_to(3);
  EXPECT_EQ(harness.holds(), (std::vector<std::pair<std::uint64_t, std::uint8_t>>{{1, 1}}));
  EXPECT_EQ(harness.arms(), (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{0, 32'000'000}}));
  // Phase 2, then 5: each replaces the hold.
  harness.step_to(2);
  harness.step_to(5);
  EXPECT_EQ(harness.holds(), (std::vector<std::pair<std::uint64_t, std::uint8_t>>{{3, 2}}));
  EXPECT_EQ(harness.arms(), (std::vector<std::pair<std::uint64_t, std::uint32_t>>{
                                {0, 32'000'000}, {1, 500'000'000}, {0, 250'000'000}}));
  // Phase 4 holds nothing and arms nothing.
  harness.step_to(4);
  EXPECT_TRUE(harness.holds().empty());
  EXPECT_EQ(harness.arms().size(), 3u);
  // The fired hold tells the window with its index; a closed window keeps
  // no hold.
  harness.step_to(3);
  ASSERT_EQ(harness.holds().size(), 1u);
  const auto timer = harness.holds().front().first;
  harness.events.clear();
  InputEffects fired;
  EXPECT_EQ(harness.running.apply_input(KernelInput{in::TimerFired{timer}}, kContext, fired), 1);
  EXPECT_EQ(harness.events, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{41, 1}}));
  harness.step_to(2);
  EXPECT_EQ(harness.holds().size(), 1u);
  EXPECT_TRUE(harness.running.close_window(1, harness.effects));
  EXPECT_TRUE(harness.holds().empty());
}

TEST(KernelHoldTimers, AZeroHoldTellsTheWindowAtOnceWithinThePassBudget) {
  // "mount_hold" of -1 s is a zero hold: event 41 with index 0 at once.
  HoldHarness harness({{"mount_hold", -1}});
  harness.step_to(2);
  harness.phases.push_back(4);
  EXPECT_EQ(harness.events, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{27, 0}, {41, 0}}));
  EXPECT_TRUE(harness.holds().empty());

  // A shell that stays in a zero-hold phase stops at the pass budget with
  // the did-not-settle fault instead of recursing without end.
  HoldHarness stuck({});
  stuck.phases.assign(100, 2);
  stuck.step_to(2);
  ASSERT_TRUE(stuck.budget.fault.has_value());
  EXPECT_EQ(stuck.budget.fault->fault_case, 0);
  // The first event, 32 steps that spent a pass each, and the plan that
  // found the budget spent (not applied).
  EXPECT_EQ(stuck.events.size(), 34u);
  EXPECT_EQ(stuck.phases.size(), 100u - 33u);
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
