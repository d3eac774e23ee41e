#pragma once

// The confirmations of one mounted screen instance: one per confirmation
// overlay name. A confirming press counts only when the desktop reports the
// press instant the kernel recorded, and the page can show the confirming
// node as ready through `overlay.<name>.armed`, which turns true one second
// after the confirmation started (at once with the preset configuration).
//
// Owner: the kernel's thread, under the kernel's lock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interpreter/src/runtime/confirmation.h"
#include "core/interpreter/src/runtime/node_events.h"

namespace tavrin::interpreter::runtime {

struct Confirmation {
  // 0 no usable press; 1 or 2 a press the kernel's press handling recorded.
  std::uint64_t press_state = 0;
  Instant press_instant;
  // None until the confirmation's overlay starts.
  std::optional<Instant> start;
  Instant last_event;
  std::uint64_t generation = 0;
  bool interrupted = false;
  bool armed = false;
};

// A binding path whose value changed: ["overlay", name, "armed"].
using ArmedPath = std::vector<std::string>;

class ConfirmationTable {
 public:
  // With the preset configuration every confirmation counts as armed and no
  // arming timer is used.
  explicit ConfirmationTable(bool preset = false) : preset_(preset) {}

  // A confirmation overlay of the screen.
  void declare(std::string name);
  [[nodiscard]] const Confirmation* find(std::string_view name) const;
  [[nodiscard]] bool armed(std::string_view name) const { return armed_names_.contains(std::string(name)); }

  // The overlay `name` started at `now`: (name, generation) for the arming
  // timer; none for an unknown name or a confirmation already started.
  std::optional<std::pair<std::string, std::uint64_t>> start(std::string_view name, Instant now);
  // Applies a press event to every confirmation through the kernel's press
  // handling, which answers the new generation when it raised it; the
  // (name, generation) pairs it raised.
  std::vector<std::pair<std::string, std::uint64_t>> press(
      const std::function<std::optional<std::uint64_t>(Confirmation&)>& handling);
  // The arming timer of (name, generation) fired: true when it armed.
  bool arm(std::string_view name, std::uint64_t generation);
  // The application left the foreground: every confirmation is interrupted;
  // all names.
  std::vector<std::string> reset();

  // The dispatch check of an event inside the overlay of confirmation
  // `name`: `confirming` when it targets the confirming node, with that
  // node's evaluated disabled prop. Answers the new dispatch status.
  std::uint8_t check(std::string_view name, bool confirming, bool confirming_disabled, const PressToken& token,
                     std::uint8_t status);

  // The armed paths changed since the last call.
  std::vector<ArmedPath> take_changes();

 private:
  void recompute(const std::string& name);
  static void raise(Confirmation& confirmation);

  bool preset_ = false;
  std::map<std::string, Confirmation, std::less<>> confirmations_;
  std::set<std::string> armed_names_;
  std::vector<ArmedPath> changes_;
};

}  // namespace tavrin::interpreter::runtime
