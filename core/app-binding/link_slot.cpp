#include "core/app-binding/link_slot.h"

#include <utility>

namespace tavrin::app_binding {

LinkSlot::Received LinkSlot::receive(std::string_view link, std::optional<std::uint64_t> shell_window) {
  auto read = links::parse(link, further_scheme_);
  if (!read) {
    log_("link unread");
    return Received::unread;
  }
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(read);
  }
  log_(shell_window ? "link held window=" + std::to_string(*shell_window) + " offer=not_taken" : "link held");
  return Received::held;
}

std::optional<links::AppLink> LinkSlot::take_pending() {
  std::lock_guard lock(mutex_);
  std::optional<links::AppLink> taken;
  taken.swap(pending_);
  return taken;
}

}  // namespace tavrin::app_binding
