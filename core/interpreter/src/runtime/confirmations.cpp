#include "core/interpreter/src/runtime/confirmations.h"

#include <limits>

#include "core/base/panic.h"

namespace tavrin::interpreter::runtime {

void ConfirmationTable::declare(std::string name) { confirmations_.try_emplace(std::move(name)); }

const Confirmation* ConfirmationTable::find(std::string_view name) const {
  auto it = confirmations_.find(name);
  return it == confirmations_.end() ? nullptr : &it->second;
}

void ConfirmationTable::raise(Confirmation& confirmation) {
  TAVRIN_CHECK(confirmation.generation != std::numeric_limits<std::uint64_t>::max());
  ++confirmation.generation;
}

void ConfirmationTable::recompute(const std::string& name) {
  const auto it = confirmations_.find(name);
  if (it == confirmations_.end()) return;
  const bool effective = preset_ || it->second.armed || it->second.press_state == 1;
  const bool changed = effective ? armed_names_.insert(name).second : armed_names_.erase(name) != 0;
  if (changed) changes_.push_back(ArmedPath{"overlay", name, "armed"});
}

std::optional<std::pair<std::string, std::uint64_t>> ConfirmationTable::start(std::string_view name, Instant now) {
  auto it = confirmations_.find(name);
  if (it == confirmations_.end() || it->second.start) return std::nullopt;
  Confirmation& confirmation = it->second;
  confirmation.start = now;
  confirmation.interrupted = false;
  confirmation.armed = false;
  raise(confirmation);
  recompute(it->first);
  return std::make_pair(it->first, confirmation.generation);
}

std::vector<std::pair<std::string, std::uint64_t>> ConfirmationTable::press(
    const std::function<std::optional<std::uint64_t>(Confirmation&)>& handling) {
  std::vector<std::pair<std::string, std::uint64_t>> raised;
  for (auto& [name, confirmation] : confirmations_) {
    const auto generation = handling(confirmation);
    confirmation.interrupted = false;
    recompute(name);
    if (generation) raised.emplace_back(name, *generation);
  }
  return raised;
}

bool ConfirmationTable::arm(std::string_view name, std::uint64_t generation) {
  auto it = confirmations_.find(name);
  if (it == confirmations_.end() || it->second.generation != generation || it->second.armed) return false;
  it->second.armed = true;
  recompute(it->first);
  return true;
}

std::vector<std::string> ConfirmationTable::reset() {
  std::vector<std::string> names;
  for (auto& [name, confirmation] : confirmations_) {
    confirmation.interrupted = true;
    confirmation.armed = false;
    confirmation.press_state = 0;
    raise(confirmation);
    names.push_back(name);
  }
  for (const auto& name : names) recompute(name);
  return names;
}

std::uint8_t ConfirmationTable::check(std::string_view name, bool confirming, bool confirming_disabled,
                                      const PressToken& token, std::uint8_t status) {
  auto it = confirmations_.find(name);
  if (it == confirmations_.end()) return status;
  Confirmation& confirmation = it->second;
  if (confirming) {
    if (!token) return dispatch_status::confirmation_refused;
    status = confirming_disabled ? dispatch_status::disabled : dispatch_status::allowed;
    if (confirmation.press_state != 0 && confirmation.press_instant == *token) {
      // The press is consumed: the same token never confirms twice.
      confirmation.press_state = 0;
    } else {
      status = dispatch_status::confirmation_refused;
    }
    recompute(it->first);
    return status;
  }
  if (!token) return status;
  if (confirmation.start && *token >= *confirmation.start) return status;
  return dispatch_status::confirmation_refused;
}

std::vector<ArmedPath> ConfirmationTable::take_changes() {
  std::vector<ArmedPath> taken;
  taken.swap(changes_);
  return taken;
}

}  // namespace tavrin::interpreter::runtime
