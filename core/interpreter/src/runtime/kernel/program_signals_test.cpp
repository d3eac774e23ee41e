// Program signals over a sequence of kernel turns: each step's state, the
// codes it emits and the phase the memory holds after it.

#include "core/interpreter/src/runtime/kernel/program_signals.h"

#include <gtest/gtest.h>

namespace {

using tavrin::interpreter::kernel::ProgramSignal;
using tavrin::interpreter::kernel::ProgramSignalInputs;
using tavrin::interpreter::kernel::ProgramSignals;
using tavrin::interpreter::kernel::ShellKind;
using tavrin::interpreter::kernel::SignalMemory;
using Signals = std::vector<ProgramSignal>;

struct Step {
  ProgramSignalInputs program;
  Signals signals;
  std::uint8_t phase;
};

void run(const char* name, const std::vector<Step>& steps) {
  SignalMemory memory{};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(ProgramSignals::collect(memory, steps[i].program), steps[i].signals) << name << ", step " << i;
    EXPECT_EQ(memory[4], steps[i].phase) << name << ", step " << i;
  }
}

const ProgramSignalInputs kStacked{{ShellKind::Stacked}, false, 0, false};
const ProgramSignalInputs kNone{{}, false, 0, false};

TEST(ProgramSignals, FirstShellAndBusyIdleRounds) {
  run("one stacked instance comes and goes", {
      {kStacked, {{2, 0}, {3, 0}, {5, 0}}, 4},
      {kStacked, {}, 4},
      // Without instances the non-plain latch opens again.
      {kNone, {{7, 0}}, 5},
      {kStacked, {{3, 0}, {6, 0}}, 4},
  });
  run("the stack test and the standing record", {
      {{{ShellKind::SingleRoute}, true, 0, true}, {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {1, 0}}, 4},
      {{{ShellKind::SingleRoute}, true, 0, true}, {}, 4},
      {{{ShellKind::SingleRoute}, false, 0, true}, {}, 4},
      {{{ShellKind::SingleRoute}, true, 1, false}, {{4, 0}, {7, 0}, {0, 1}}, 5},
  });
  run("plain instances only", {
      {{{ShellKind::Plain}, false, 0, false}, {{5, 0}}, 4},
      {{{ShellKind::SingleSurface}, false, 0, false}, {{3, 0}}, 4},
      {{{ShellKind::Plain}, false, 0, false}, {}, 4},
      {{{ShellKind::SingleSurface}, false, 0, false}, {{3, 0}}, 4},
  });
}

TEST(ProgramSignals, EarlyPhasesTowardsTheirTargets) {
  run("no instances, then the phase byte", {
      {kNone, {}, 1},
      {kNone, {}, 1},
      {{{}, false, 1, false}, {{7, 0}}, 5},
      {{{}, false, 1, false}, {}, 5},
  });
  run("instances under phase byte 1", {
      {{{ShellKind::Plain}, false, 1, false}, {}, 2},
      {{{ShellKind::Plain}, false, 1, false}, {}, 2},
      {{{}, false, 1, false}, {{7, 0}}, 5},
  });
  run("a non-plain instance while idle skips to phase 5 silently", {
      {{{ShellKind::Stacked}, false, 1, false}, {{2, 0}, {3, 0}}, 5},
      {{{ShellKind::Stacked}, false, 0, true}, {{6, 0}, {1, 0}}, 4},
  });
  run("phase 0 stays while its target is 0", {
      {{{}, false, 1, false}, {}, 0},
      {kNone, {}, 1},
  });
}

}  // namespace
