#include "desktop/TavrinWindows/main_instance.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "desktop/DrawingThread/process_ending.h"

namespace tavrin::desktop::windows {
namespace {

bool is_absolute_uri(const std::string& text) {
  g_autofree char* scheme = g_uri_parse_scheme(text.c_str());
  return scheme != nullptr;
}

void write_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

GVariant* platform_data() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (const char* startup = std::getenv("DESKTOP_STARTUP_ID")) {
    g_variant_builder_add(&builder, "{sv}", "desktop-startup-id", g_variant_new_string(startup));
  }
  return g_variant_builder_end(&builder);
}

// The main instance's process id, asked of the bus; the later launch can
// hand no foreground right without it.
void say_when_no_foreground_right(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", MainInstance::kApplicationId), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      MainInstance::kHandOverBoundMs, nullptr, &error);
  if (answer != nullptr) {
    g_variant_unref(answer);
    return;
  }
  write_line(std::string("second_launch_handed_no_foreground_right: ") + error->message);
  g_error_free(error);
}

}  // namespace

ActivationCarried carried_by_uris(const std::vector<std::string>& uris) {
  if (uris.empty()) return carried::Nothing{};
  std::vector<std::string> places;
  for (const std::string& uri : uris) {
    g_autofree char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path != nullptr) places.emplace_back(path);
  }
  if (!places.empty()) return carried::Share{std::move(places)};
  return carried::Link{uris.front()};
}

ActivationCarried carried_by_arguments(const LaunchArguments& arguments) {
  if (arguments.all().empty() || !is_absolute_uri(arguments.all().front())) return carried::Nothing{};
  return carried_by_uris({arguments.all().front()});
}

bool MainInstance::claim(GApplication* application) {
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    // The name could not be asked for: this launch stands alone.
    write_line(std::string("main_instance_unregistered: ") + (error != nullptr ? error->message : "unknown"));
    if (error != nullptr) g_error_free(error);
    return true;
  }
  return !g_application_get_is_remote(application);
}

void MainInstance::hand_the_launch_over(GApplication* application, const LaunchArguments& arguments) {
  write_line("second_launch_yielded");
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (bus == nullptr) return;
  say_when_no_foreground_right(bus);

  const ActivationCarried carried = carried_by_arguments(arguments);
  GVariant* parameters = nullptr;
  const char* method = "Activate";
  if (std::holds_alternative<carried::Nothing>(carried)) {
    parameters = g_variant_new("(@a{sv})", platform_data());
  } else {
    method = "Open";
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", arguments.all().front().c_str());
    parameters = g_variant_new("(as@a{sv})", &uris, platform_data());
  }
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(bus, kApplicationId, kObjectPath, "org.freedesktop.Application",
                                                 method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                 kHandOverBoundMs, nullptr, &error);
  if (answer != nullptr) g_variant_unref(answer);
  if (error != nullptr) {
    write_line(std::string("second_launch_not_handed_over: ") + error->message);
    g_error_free(error);
  }
}

void MainInstance::register_then_read(boundary::ProcessStart start, LaunchArguments arguments,
                                      std::function<void(ActivationCarried)> receiver) {
  std::thread([start, arguments = std::move(arguments), receiver = std::move(receiver)] {
    run_thread_body("the registration at the push service", [&] {
      boundary::CoreBoundary::start_at_the_push_service(start);
      if (start == boundary::ProcessStart::ProductLaunch) receiver(carried_by_arguments(arguments));
    });
  }).detach();
}

}  // namespace tavrin::desktop::windows
