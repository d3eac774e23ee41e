#pragma once

// One main instance per session bus: the first launch owns the application's
// D-Bus name; a later launch hands its activation (a link, shared files or
// nothing) to it over org.freedesktop.Application and ends.
//
// Without a session bus GLib registers quietly as a lone instance; every
// launch then runs as a main instance of its own.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/Boundary/core_boundary.h"
#include "desktop/TavrinWindows/launch_mode.h"

namespace tavrin::desktop::windows {

namespace carried {
struct Nothing {
  bool operator==(const Nothing&) const = default;
};
struct Link {
  std::string address;
  bool operator==(const Link&) const = default;
};
struct Share {
  std::vector<std::string> places;
  bool operator==(const Share&) const = default;
};
}  // namespace carried
using ActivationCarried = std::variant<carried::Nothing, carried::Link, carried::Share>;

// What URIs handed to a launch carried: local files are a share of their
// paths, any other absolute URI (our scheme) is a link; none is nothing.
ActivationCarried carried_by_uris(const std::vector<std::string>& uris);
// What a launch's own arguments carried: its first argument when it is an
// absolute URI.
ActivationCarried carried_by_arguments(const LaunchArguments& arguments);

class MainInstance {
 public:
  static constexpr const char* kApplicationId = "app.tavrin.Desktop";
  static constexpr const char* kObjectPath = "/app/tavrin/Desktop";
  static constexpr int kHandOverBoundMs = 5000;

  // Registers the application; true when this process is the main instance.
  static bool claim(GApplication* application);

  // In a later launch: writes "second_launch_yielded", then hands the
  // arguments' activation to the main instance within 5 s.
  static void hand_the_launch_over(GApplication* application, const LaunchArguments& arguments);

  // Starts the thread that registers at the push service through the core
  // and, for a product launch, then reads what this launch carried.
  static void register_then_read(boundary::ProcessStart start, LaunchArguments arguments,
                                 std::function<void(ActivationCarried)> receiver);
};

}  // namespace tavrin::desktop::windows
