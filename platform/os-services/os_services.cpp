#include "platform/os-services/os_services.h"

#include "platform/os-services/x_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

extern char** environ;

namespace tavrin::platform {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle open_display() { return DisplayHandle(XOpenDisplay(nullptr)); }

// While it lives, X errors of the connection (a window that vanished
// meanwhile) are ignored instead of ending the process; they are flushed
// before it goes.
class IgnoredErrors {
 public:
  explicit IgnoredErrors(Display* display) : display_(display) { quiet_x_errors(display); }
  IgnoredErrors(const IgnoredErrors&) = delete;
  IgnoredErrors& operator=(const IgnoredErrors&) = delete;
  ~IgnoredErrors() {
    XSync(display_, False);
    unquiet_x_errors(display_);
  }

 private:
  Display* display_;
};

// The window list property of the root, or none when it is not set.
std::optional<std::vector<std::uint64_t>> window_list_property(Display* display, const char* name) {
  const Atom property = XInternAtom(display, name, True);
  if (property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1L << 16, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  if (status != Success || type != XA_WINDOW || format != 32 || data == nullptr) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  std::vector<std::uint64_t> windows;
  const auto* ids = reinterpret_cast<const unsigned long*>(data);
  windows.assign(ids, ids + count);
  XFree(data);
  return windows;
}

}  // namespace

int run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return -EINVAL;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  const int error = ::posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) return -error;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -errno;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool screen_reader_enabled() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
  bool enabled = false;
  if (reply != nullptr) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      enabled = g_variant_get_boolean(value) != FALSE;
    }
    if (value != nullptr) g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return enabled;
}

std::optional<std::uint64_t> x_idle_milliseconds() {
  const DisplayHandle display = open_display();
  if (!display) return std::nullopt;
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<std::uint64_t> idle;
  if (XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info) != 0) idle = info->idle;
  XFree(info);
  return idle;
}

RaiseOutcome raise_x_window(std::uint64_t window) {
  const DisplayHandle display = open_display();
  if (!display) return RaiseOutcome::no_display;
  Display* d = display.get();
  const Window target = static_cast<Window>(window);
  const IgnoredErrors ignored(d);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(d, target, &attributes) == 0) return RaiseOutcome::refused;
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
  if (active != None && window_list_property(d, "_NET_CLIENT_LIST")) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    // Source 2: a request on the user's behalf, which window managers
    // honour without their focus-stealing checks.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XMapRaised(d, target);
    if (attributes.map_state == IsViewable) XSetInputFocus(d, target, RevertToParent, CurrentTime);
  }
  XSync(d, False);
  return RaiseOutcome::in_front;
}

std::vector<std::uint64_t> x_stacking_order() {
  const DisplayHandle display = open_display();
  if (!display) return {};
  if (auto stacking = window_list_property(display.get(), "_NET_CLIENT_LIST_STACKING")) return *stacking;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<std::uint64_t> windows;
  if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count) != 0) {
    windows.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

std::vector<std::uint64_t> x_viewable_stacking_order() {
  const DisplayHandle display = open_display();
  if (!display) return {};
  std::vector<std::uint64_t> kept;
  const IgnoredErrors ignored(display.get());
  for (const std::uint64_t window : x_stacking_order()) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display.get(), static_cast<Window>(window), &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      kept.push_back(window);
    }
  }
  return kept;
}

WindowOwner x_window_owner(std::uint64_t window) {
  const DisplayHandle display = open_display();
  if (!display) return WindowOwner::unknown;
  Display* d = display.get();
  const IgnoredErrors ignored(d);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(d, static_cast<Window>(window), &attributes) == 0) return WindowOwner::no_window;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (pid_atom == None) return WindowOwner::this_process;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(d, static_cast<Window>(window), pid_atom, 0, 1, False, XA_CARDINAL, &type,
                                        &format, &count, &after, &data);
  WindowOwner owner = WindowOwner::this_process;
  if (status == Success && data != nullptr && type == XA_CARDINAL && format == 32 && count == 1) {
    const auto pid = *reinterpret_cast<const unsigned long*>(data);
    if (pid != static_cast<unsigned long>(::getpid())) owner = WindowOwner::another_process;
  }
  if (data != nullptr) XFree(data);
  return owner;
}

}  // namespace tavrin::platform
