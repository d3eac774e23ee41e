#include "core/interpreter/src/runtime/kernel/program_signals.h"

#include <algorithm>

namespace tavrin::interpreter::kernel {

std::vector<ProgramSignal> ProgramSignals::collect(SignalMemory& memory, const ProgramSignalInputs& program) {
  std::vector<ProgramSignal> signals;
  auto emit = [&](std::uint8_t code) { signals.push_back(ProgramSignal{code, 0}); };
  const auto& shells = program.shells;

  // 1. The first stacked or single-route shell, once per memory.
  const bool routed = std::any_of(shells.begin(), shells.end(), [](ShellKind kind) {
    return kind == ShellKind::Stacked || kind == ShellKind::SingleRoute;
  });
  if (routed && memory[0] == 0) {
    memory[0] = 1;
    emit(2);
  }

  // 2. Some shell other than plain.
  const bool non_plain =
      std::any_of(shells.begin(), shells.end(), [](ShellKind kind) { return kind != ShellKind::Plain; });
  if (non_plain) {
    if (memory[1] == 0) emit(3);
    memory[1] = 1;
  } else {
    memory[1] = 0;
  }

  // 3. The stack test turning true.
  if (program.stack_test && memory[2] == 0) emit(4);
  memory[2] = program.stack_test ? 1 : 0;

  // 4. The phase step: busy while instances stand and the phase byte is not
  // 1; idle otherwise, towards a target.
  const bool has_instances = !shells.empty();
  const bool busy = has_instances && program.phase_byte != 1;
  std::uint8_t& phase = memory[4];
  if (busy) {
    if (phase == 5) {
      emit(6);
    } else if (phase != 4) {
      emit(5);
    }
    phase = 4;
  } else {
    const std::uint8_t target = program.phase_byte == 1 ? (has_instances ? 2 : 0) : 1;
    if (phase == 4) {
      phase = 5;
      emit(7);
    } else if (phase < 4) {
      if (non_plain) {
        phase = 5;
      } else if (phase == 0) {
        phase = target;
      } else if (phase == target && phase != 3) {
        // Phases 1 and 2 stay while their target holds.
      } else {
        phase = 5;
        emit(7);
      }
    }
  }

  // 5. The standing condition changing.
  const std::uint8_t standing = program.standing ? 1 : 0;
  if (standing != memory[3]) {
    memory[3] = standing;
    signals.push_back(ProgramSignal{standing, static_cast<std::uint8_t>(busy ? 0 : 1)});
  }
  return signals;
}

}  // namespace tavrin::interpreter::kernel
