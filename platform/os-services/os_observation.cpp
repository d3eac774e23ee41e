#include "platform/os-services/os_observation.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace tavrin::platform {

struct ObservationStop::State {
  std::mutex mutex;
  GMainContext* context = nullptr;  // guarded by mutex: the running loop's
  GMainLoop* loop = nullptr;        // guarded by mutex
  bool quit = false;                // guarded by mutex
};

ObservationStop::ObservationStop() : state_(std::make_unique<State>()) {}
ObservationStop::~ObservationStop() = default;

namespace {

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// A source on the loop's own context quits it from inside, so a quit made
// before the loop began to run is never lost.
void post_quit(GMainContext* context, GMainLoop* loop) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, quit_loop, g_main_loop_ref(loop), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace

void ObservationStop::quit() {
  std::lock_guard lock(state_->mutex);
  state_->quit = true;
  if (state_->loop != nullptr) post_quit(state_->context, state_->loop);
}

namespace {

struct Watch {
  const std::function<void(const OsEvent&)>* event = nullptr;
  // The network monitor is a process-wide object that reports in the
  // context that made it first, which may be another thread's.
  std::atomic<int> network{-1};

  void tell(OsEvent::Kind kind, bool flag = false, double number = 0) const {
    (*event)(OsEvent{kind, flag, number});
  }
};

bool boolean_of(GVariant* parameters) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return false;
  gboolean value = FALSE;
  g_variant_get(parameters, "(b)", &value);
  return value != FALSE;
}

void on_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/, const gchar* interface_name,
               const gchar* signal_name, GVariant* parameters, gpointer data) {
  const auto& watch = *static_cast<const Watch*>(data);
  const std::string_view interface(interface_name);
  const std::string_view signal(signal_name);
  if (interface == "org.freedesktop.login1.Manager" && signal == "PrepareForSleep") {
    watch.tell(boolean_of(parameters) ? OsEvent::Kind::will_sleep : OsEvent::Kind::did_wake);
  } else if (interface == "org.freedesktop.login1.Manager" && signal == "PrepareForShutdown") {
    watch.tell(OsEvent::Kind::shutting_down, boolean_of(parameters));
  } else if (interface == "org.freedesktop.login1.Session" && (signal == "Lock" || signal == "Unlock")) {
    watch.tell(OsEvent::Kind::session_locked, signal == "Lock");
  } else if (interface == "org.gnome.ScreenSaver" && signal == "ActiveChanged") {
    watch.tell(OsEvent::Kind::session_locked, boolean_of(parameters));
  } else if (interface == "org.freedesktop.LowMemoryMonitor" && signal == "LowMemoryWarning") {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(y)"))) return;
    guint8 level = 0;
    g_variant_get(parameters, "(y)", &level);
    watch.tell(OsEvent::Kind::memory_low, false, level);
  } else if (interface == "org.freedesktop.DBus.Properties" && signal == "PropertiesChanged") {
    // Filtered to timedate1's own properties: the zone or the clock changed.
    watch.tell(OsEvent::Kind::time_zone_changed);
  } else if (interface == "org.freedesktop.portal.Settings" && signal == "SettingChanged") {
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    const std::string_view name_space(space);
    const std::string_view name(key);
    if (name_space == "org.freedesktop.appearance" && name == "color-scheme" &&
        g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      watch.tell(OsEvent::Kind::dark_scheme, g_variant_get_uint32(value) == 1);
    } else if (name_space == "org.gnome.desktop.interface" && name == "enable-animations" &&
               g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      watch.tell(OsEvent::Kind::animations_enabled, g_variant_get_boolean(value) != FALSE);
    } else if (name_space == "org.gnome.desktop.interface" && name == "text-scaling-factor" &&
               g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
      watch.tell(OsEvent::Kind::text_scale, false, g_variant_get_double(value));
    }
    g_variant_unref(value);
  }
}

void on_setting(GSettings* settings, const gchar* key, gpointer data) {
  const auto& watch = *static_cast<const Watch*>(data);
  const std::string_view name(key);
  if (name == "enable-animations") {
    watch.tell(OsEvent::Kind::animations_enabled, g_settings_get_boolean(settings, key) != FALSE);
  } else if (name == "text-scaling-factor") {
    watch.tell(OsEvent::Kind::text_scale, false, g_settings_get_double(settings, key));
  } else if (name == "color-scheme") {
    gchar* scheme = g_settings_get_string(settings, key);
    watch.tell(OsEvent::Kind::dark_scheme, std::strcmp(scheme, "prefer-dark") == 0);
    g_free(scheme);
  }
}

void on_network(GNetworkMonitor* /*monitor*/, gboolean available, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const int now = available != FALSE ? 1 : 0;
  // GIO repeats the signal for every route change; only the flag's changes count.
  if (watch.network.exchange(now) == now) return;
  watch.tell(OsEvent::Kind::network_available, now == 1);
}

// The object path of this process's login session, when logind knows it;
// none means every session's lock signals are taken.
std::optional<std::string> own_session_path(GDBusConnection* system) {
  const char* id = std::getenv("XDG_SESSION_ID");
  if (id == nullptr || id[0] == '\0') return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                "org.freedesktop.login1.Manager", "GetSession", g_variant_new("(s)", id),
                                                G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr,
                                                &error);
  g_clear_error(&error);
  if (reply == nullptr) return std::nullopt;
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  std::string found(path);
  g_variant_unref(reply);
  return found;
}

struct Subscription {
  GDBusConnection* bus;
  guint id;
};

void subscribe(std::vector<Subscription>& made, GDBusConnection* bus, const char* interface, const char* member,
               const char* path, const char* arg0, Watch& watch) {
  const guint id = g_dbus_connection_signal_subscribe(bus, nullptr, interface, member, path, arg0,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, &watch, nullptr);
  made.push_back({bus, id});
}

GDBusConnection* bus_or_none(GBusType type) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(type, nullptr, &error);
  g_clear_error(&error);
  return bus;
}

}  // namespace

void observe_os(const std::function<void(const OsEvent&)>& event, const std::function<void(ObservationStood)>& stood,
                ObservationStop& stop) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Watch watch;
  watch.event = &event;
  ObservationStood standing;
  std::vector<Subscription> subscriptions;

  GDBusConnection* system = bus_or_none(G_BUS_TYPE_SYSTEM);
  if (system != nullptr) {
    standing.system_bus = true;
    const auto session_path = own_session_path(system);
    subscribe(subscriptions, system, "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1",
              nullptr, watch);
    subscribe(subscriptions, system, "org.freedesktop.login1.Manager", "PrepareForShutdown",
              "/org/freedesktop/login1", nullptr, watch);
    subscribe(subscriptions, system, "org.freedesktop.login1.Session", "Lock",
              session_path ? session_path->c_str() : nullptr, nullptr, watch);
    subscribe(subscriptions, system, "org.freedesktop.login1.Session", "Unlock",
              session_path ? session_path->c_str() : nullptr, nullptr, watch);
    subscribe(subscriptions, system, "org.freedesktop.LowMemoryMonitor", "LowMemoryWarning",
              "/org/freedesktop/LowMemoryMonitor", nullptr, watch);
    subscribe(subscriptions, system, "org.freedesktop.DBus.Properties", "PropertiesChanged",
              "/org/freedesktop/timedate1", "org.freedesktop.timedate1", watch);
  }
  GDBusConnection* session = bus_or_none(G_BUS_TYPE_SESSION);
  if (session != nullptr) {
    standing.session_bus = true;
    subscribe(subscriptions, session, "org.gnome.ScreenSaver", "ActiveChanged", "/org/gnome/ScreenSaver", nullptr,
              watch);
    subscribe(subscriptions, session, "org.freedesktop.portal.Settings", "SettingChanged",
              "/org/freedesktop/portal/desktop", nullptr, watch);
  }

  // The desktop interface's settings, when their schema is installed
  // (opening a missing schema would end the process).
  GSettings* settings = nullptr;
  std::vector<gulong> setting_handlers;
  if (GSettingsSchemaSource* source = g_settings_schema_source_get_default(); source != nullptr) {
    if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)) {
      settings = g_settings_new_full(schema, nullptr, nullptr);
      for (const char* key : {"enable-animations", "text-scaling-factor", "color-scheme"}) {
        if (!g_settings_schema_has_key(schema, key)) continue;
        const std::string signal = std::string("changed::") + key;
        setting_handlers.push_back(g_signal_connect(settings, signal.c_str(), G_CALLBACK(on_setting), &watch));
      }
      // Reading a key makes the backend watch it.
      for (const char* key : {"enable-animations", "text-scaling-factor"}) {
        if (g_settings_schema_has_key(schema, key)) g_variant_unref(g_settings_get_value(settings, key));
      }
      g_settings_schema_unref(schema);
      standing.interface_settings = true;
    }
  }

  GNetworkMonitor* network = g_network_monitor_get_default();
  g_object_ref(network);
  watch.network.store(g_network_monitor_get_network_available(network) != FALSE ? 1 : 0);
  const gulong network_handler = g_signal_connect(network, "network-changed", G_CALLBACK(on_network), &watch);

  GMainLoop* loop = g_main_loop_new(context, FALSE);
  bool run = false;
  {
    auto& state = stop.state();
    std::lock_guard lock(state.mutex);
    if (!state.quit) {
      state.context = context;
      state.loop = loop;
      run = true;
    }
  }
  stood(standing);
  if (run) g_main_loop_run(loop);
  {
    auto& state = stop.state();
    std::lock_guard lock(state.mutex);
    state.loop = nullptr;
    state.context = nullptr;
  }

  g_signal_handler_disconnect(network, network_handler);
  g_object_unref(network);
  if (settings != nullptr) {
    for (const gulong handler : setting_handlers) g_signal_handler_disconnect(settings, handler);
    g_object_unref(settings);
  }
  for (const auto& made : subscriptions) g_dbus_connection_signal_unsubscribe(made.bus, made.id);
  if (system != nullptr) g_object_unref(system);
  if (session != nullptr) g_object_unref(session);
  g_main_loop_unref(loop);
  g_main_context_pop_thread_default(context);
  // Sources still queued for the watch (signals that arrived meanwhile) go
  // with the context, undispatched.
  g_main_context_unref(context);
}

}  // namespace tavrin::platform
