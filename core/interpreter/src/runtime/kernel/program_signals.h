#pragma once

// The program-level signals the kernel emits after it handled an input and
// planned its instances: short codes found by comparing the running
// program's state with a five-byte memory kept from the previous call. What
// each code causes is the kernel's business; this owns the comparison and
// the memory's moves.
//
// Owner: the interpreter kernel's thread.

#include <array>
#include <cstdint>
#include <vector>

namespace tavrin::interpreter::kernel {

// All zero at start: the first-shell latch, the non-plain latch, the last
// stack test, the last standing condition, and the phase (0 to 3 early, 4
// busy, 5 idle).
using SignalMemory = std::array<std::uint8_t, 5>;

// Codes 2 to 7 use the first byte alone; the pair code is (the new standing
// condition, 1 on the idle road or 0 on the busy one).
struct ProgramSignal {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  friend bool operator==(const ProgramSignal&, const ProgramSignal&) = default;
};

// The kinds of a mounted instance's navigation shell.
// TODO: the navigation shell state of a mounted instance owns this kind; it
// moves there when the shell lands.
enum class ShellKind : std::uint8_t { Plain, Stacked, SingleRoute, SingleSurface };

// What the signals read of the running program.
struct ProgramSignalInputs {
  // The shell of every mounted instance, in id order.
  std::vector<ShellKind> shells;
  // The running program's test over its stacked instances.
  bool stack_test = false;
  // Only the value 1 is tested.
  std::uint8_t phase_byte = 0;
  // The running program has its standing record and the record's flag is 0.
  bool standing = false;
};

struct ProgramSignals {
  // Updates the memory in place; the signals in emission order.
  [[nodiscard]] static std::vector<ProgramSignal> collect(SignalMemory& memory, const ProgramSignalInputs& program);
};

}  // namespace tavrin::interpreter::kernel
