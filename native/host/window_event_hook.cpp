#include "native/host/window_event_hook.h"

#include <cstdio>
#include <string>

#include "core/base/diagnostic_log.h"
#include "platform/os-services/x_window_events.h"

namespace tavrin::native_host {
namespace {

// "0x" and four lower-case hexadecimal digits (more when the number needs them).
std::string event_number_text(std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%#06x", static_cast<unsigned>(number));
  // printf's "#" writes no "0x" for zero.
  return number == 0 ? std::string("0x0000") : std::string(text);
}

std::uint32_t event_number(platform::XWindowEvent::Kind kind) {
  switch (kind) {
    case platform::XWindowEvent::Kind::created:
      return kWindowCreated;
    case platform::XWindowEvent::Kind::destroyed:
      return kWindowDestroyed;
    case platform::XWindowEvent::Kind::shown:
      return kWindowShown;
    case platform::XWindowEvent::Kind::hidden:
      return kWindowHidden;
    case platform::XWindowEvent::Kind::moved:
      return kWindowMoved;
  }
  return kWindowMoved;
}

}  // namespace

WindowEventHook::~WindowEventHook() = default;

int WindowEventHook::descriptor() const { return events_->descriptor(); }

void WindowEventHook::dispatch() {
  for (const auto& event : events_->take()) {
    const std::uint32_t number = event_number(event.kind);
    if (number < first_ || number > last_) continue;
    handler_(number, event.window);
  }
}

std::unique_ptr<WindowEventHook> set_window_event_hook(std::uint32_t first, std::uint32_t last, std::uint32_t process,
                                                       WindowEventHandler handler) {
  const std::string fields = "first=" + event_number_text(first) + " last=" + event_number_text(last) +
                             " process=" + std::to_string(process);
  auto events = platform::XWindowEvents::watch(process);
  if (!events) {
    diagnostic_log::log("native", "window_cover hook_not_set " + fields);
    return nullptr;
  }
  auto hook = std::unique_ptr<WindowEventHook>(new WindowEventHook());
  hook->events_ = std::move(events);
  hook->first_ = first;
  hook->last_ = last;
  hook->handler_ = std::move(handler);
  diagnostic_log::log("native", "window_cover hook_set " + fields);
  return hook;
}

}  // namespace tavrin::native_host
