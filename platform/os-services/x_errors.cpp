#include "platform/os-services/x_errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tavrin::platform {
namespace {

std::mutex g_mutex;
std::vector<Display*>* g_quiet = new std::vector<Display*>;  // guarded by g_mutex; lives to the process's end
XErrorHandler g_previous = nullptr;

int chained_handler(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_mutex);
    if (std::find(g_quiet->begin(), g_quiet->end(), display) != g_quiet->end()) return 0;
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
  g_quiet->push_back(display);
}

void unquiet_x_errors(Display* display) {
  std::lock_guard lock(g_mutex);
  g_quiet->erase(std::remove(g_quiet->begin(), g_quiet->end(), display), g_quiet->end());
}

}  // namespace tavrin::platform
