// The OS observation against real peers on private buses (the test runs
// under with-buses): python3-dbusmock's logind, timedated, low-memory
// monitor and screen saver, the bus itself for the settings portal's signal,
// and GSettings' memory backend for the desktop interface's settings.

#include "platform/os-services/os_observation.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::platform {
namespace {

using Kind = OsEvent::Kind;

// Calls a method of a bus peer; the test fails when it answers an error.
void call(GBusType type, const char* name, const char* path, const char* interface, const char* method,
          GVariant* arguments) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(type, nullptr, &error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "no bus");
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, arguments, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  EXPECT_NE(reply, nullptr) << method << ": " << (error ? error->message : "");
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
}

class OsObservationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two sessions of the mock logind, made once per bus; this process
    // belongs to "c1".
    static bool sessions_made = false;
    if (!sessions_made) {
      call(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
           "AddSession", g_variant_new("(ssusb)", "c1", "seat0", 1000U, "user", TRUE));
      call(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
           "AddSession", g_variant_new("(ssusb)", "c2", "seat0", 1001U, "other", TRUE));
      sessions_made = true;
    }
    ::setenv("XDG_SESSION_ID", "c1", 1);
    thread_ = std::thread([this] {
      observe_os(
          [this](const OsEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
            changed_.notify_all();
          },
          [this](ObservationStood stood) {
            std::lock_guard lock(mutex_);
            stood_ = stood;
            changed_.notify_all();
          },
          stop_);
    });
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [this] { return stood_.has_value(); }));
  }
  void TearDown() override {
    stop_.quit();
    thread_.join();
    ::unsetenv("XDG_SESSION_ID");
  }

  // Waits (bounded) until `count` events came, and answers them.
  std::vector<OsEvent> events(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
    return events_;
  }

  ObservationStop stop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<OsEvent> events_;
  std::optional<ObservationStood> stood_;
};

TEST_F(OsObservationTest, SystemAndSessionPeersBecomeEvents) {
  EXPECT_TRUE(stood_->system_bus);
  EXPECT_TRUE(stood_->session_bus);
  const char* login = "org.freedesktop.login1";
  // Another session's lock is not this one's; then this session locks and unlocks.
  call(G_BUS_TYPE_SYSTEM, login, "/org/freedesktop/login1/session/c2", "org.freedesktop.login1.Session", "Lock",
       nullptr);
  call(G_BUS_TYPE_SYSTEM, login, "/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session", "Lock",
       nullptr);
  call(G_BUS_TYPE_SYSTEM, login, "/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session", "Unlock",
       nullptr);
  // Sleep and wake as logind announces them.
  for (const bool sleeping : {true, false}) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&args, "v", g_variant_new_boolean(sleeping ? TRUE : FALSE));
    call(G_BUS_TYPE_SYSTEM, login, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "EmitSignal",
         g_variant_new("(sssav)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", &args));
  }
  call(G_BUS_TYPE_SYSTEM, "org.freedesktop.LowMemoryMonitor", "/org/freedesktop/LowMemoryMonitor",
       "org.freedesktop.DBus.Mock", "EmitWarning", g_variant_new("(y)", 255));
  call(G_BUS_TYPE_SYSTEM, "org.freedesktop.timedate1", "/org/freedesktop/timedate1", "org.freedesktop.timedate1",
       "SetTimezone", g_variant_new("(sb)", "Europe/Berlin", FALSE));
  call(G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "SetActive",
       g_variant_new("(b)", TRUE));

  const auto seen = events(7);
  ASSERT_EQ(seen.size(), 7U);
  const std::vector<std::pair<Kind, bool>> expected = {
      {Kind::session_locked, true}, {Kind::session_locked, false}, {Kind::will_sleep, false},
      {Kind::did_wake, false},      {Kind::memory_low, false},     {Kind::time_zone_changed, false},
      {Kind::session_locked, true},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].kind, expected[i].first) << i;
    EXPECT_EQ(seen[i].flag, expected[i].second) << i;
  }
  EXPECT_EQ(seen[4].number, 255);
}

TEST_F(OsObservationTest, InterfaceSettingsFromThePortalAndGSettings) {
  // The settings portal's signal, as the desktop portal sends it.
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(session, nullptr);
  const auto portal = [&](const char* name_space, const char* key, GVariant* value) {
    EXPECT_TRUE(g_dbus_connection_emit_signal(session, nullptr, "/org/freedesktop/portal/desktop",
                                              "org.freedesktop.portal.Settings", "SettingChanged",
                                              g_variant_new("(ssv)", name_space, key, value), nullptr));
  };
  portal("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
  portal("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
  portal("org.freedesktop.appearance", "accent-color", g_variant_new_uint32(1));  // not watched
  portal("org.gnome.desktop.interface", "text-scaling-factor", g_variant_new_double(1.5));
  g_dbus_connection_flush_sync(session, nullptr, nullptr);
  g_object_unref(session);
  ASSERT_EQ(events(3).size(), 3U);
  // The same settings changed through GSettings itself.
  ASSERT_TRUE(stood_->interface_settings) << "the desktop interface schema is not installed";
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  g_settings_set_boolean(settings, "enable-animations", FALSE);
  g_settings_set_double(settings, "text-scaling-factor", 1.25);
  g_settings_sync();
  const auto seen = events(5);
  g_object_unref(settings);
  ASSERT_EQ(seen.size(), 5U);
  EXPECT_EQ(seen[0].kind, Kind::dark_scheme);
  EXPECT_TRUE(seen[0].flag);
  EXPECT_EQ(seen[1].kind, Kind::dark_scheme);
  EXPECT_FALSE(seen[1].flag);
  EXPECT_EQ(seen[2].kind, Kind::text_scale);
  EXPECT_EQ(seen[2].number, 1.5);
  EXPECT_EQ(seen[3].kind, Kind::animations_enabled);
  EXPECT_FALSE(seen[3].flag);
  EXPECT_EQ(seen[4].kind, Kind::text_scale);
  EXPECT_EQ(seen[4].number, 1.25);
}

TEST(OsObservationStop, AQuitBeforeTheLoopRanStillEndsIt) {
  ObservationStop stop;
  stop.quit();
  bool stood = false;
  observe_os([](const OsEvent&) {}, [&](ObservationStood) { stood = true; }, stop);
  EXPECT_TRUE(stood);
}

}  // namespace
}  // namespace tavrin::platform
