#include "platform/os-services/x_errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tavrin::platform {
namespace {

std::mutex g_mutex;
XErrorHandler g_previous = nullptr;  // guarded by g_mutex

// The quiet connections, guarded by g_mutex. Made at first use (never while
// the library loads) and kept to the process's end: the handler may run on
// any thread until then.
std::vector<Display*>& quiet() {
  static auto* connections = new std::vector<Display*>;
  return *connections;
}

int chained_handler(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_mutex);
    if (std::find(quiet().begin(), quiet().end(), display) != quiet().end()) return 0;
    previous = g_previous;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void quiet_x_errors(Display* display) {
  static std::once_flag once;
  std::call_once(once, [] {
    const XErrorHandler previous = XSetErrorHandler(chained_handler);
    std::lock_guard lock(g_mutex);
    g_previous = previous;
  });
  std::lock_guard lock(g_mutex);
  quiet().push_back(display);
}

void unquiet_x_errors(Display* display) {
  std::lock_guard lock(g_mutex);
  quiet().erase(std::remove(quiet().begin(), quiet().end(), display), quiet().end());
}

}  // namespace tavrin::platform
