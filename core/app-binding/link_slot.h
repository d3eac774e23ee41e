#pragma once

// The app core's holder of one pending link: a received link is read, and a
// readable one waits here until a shell window opens it; a newer link
// replaces it.
//
// Any thread; the slot has its own mutex, never held while the log sink or
// the kernel is called.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app-binding/app_links.h"

namespace tavrin::app_binding {

class LinkSlot {
 public:
  using Log = std::function<void(std::string)>;
  // `further_scheme`: the program's own callback scheme, read besides
  // "tavrin" (empty: none).
  LinkSlot(Log log, std::string further_scheme) : log_(std::move(log)), further_scheme_(std::move(further_scheme)) {}

  enum class Received : std::uint8_t { unread, held };
  // Reads the link: an unreadable one logs "link unread" and changes
  // nothing; a readable one becomes the pending link.
  // TODO: with a shell window standing, the link is offered to its program
  // at once (and answers opened) once the interpreter kernel takes offers;
  // until then it is held for the next window that places the root.
  Received receive(std::string_view link, std::optional<std::uint64_t> shell_window);

  // Takes the pending link out, leaving the slot empty.
  [[nodiscard]] std::optional<links::AppLink> take_pending();

 private:
  Log log_;
  std::string further_scheme_;
  std::mutex mutex_;
  std::optional<links::AppLink> pending_;  // guarded by mutex_
};

}  // namespace tavrin::app_binding
