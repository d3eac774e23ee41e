#include "platform/os-services/x_window_events.h"

#include "platform/os-services/x_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <map>

namespace tavrin::platform {

struct XWindowEvents::State {
  Display* display = nullptr;
  std::uint32_t process = 0;
  Atom pid_atom = None;
  // The process's windows seen so far, each with the window it stands for
  // (a window manager's frame stands for the client inside it): a destroyed
  // window can no longer tell whose it was.
  std::map<Window, Window> known;
};

namespace {

// The process a window names; none when it names none or is gone. Errors
// on the watch's connection (a window gone meanwhile) are answered by the
// reply's status, as XGetWindowProperty reports BadWindow through it.
std::optional<std::uint32_t> process_of(Display* display, Atom pid_atom, Window window) {
  if (pid_atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data);
  std::optional<std::uint32_t> process;
  if (status == Success && data != nullptr && type == XA_CARDINAL && format == 32 && count == 1) {
    process = static_cast<std::uint32_t>(*reinterpret_cast<const unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return process;
}

// The window itself when it names the process, else the first window
// inside it (down to `depth` levels) that does: a window manager's frame
// holds the client that names its process.
std::optional<Window> client_of(Display* display, Atom pid_atom, Window window, std::uint32_t process, int depth) {
  if (process_of(display, pid_atom, window) == process) return window;
  if (depth == 0) return std::nullopt;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = client_of(display, pid_atom, children[i], process, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

XWindowEvents::XWindowEvents(std::unique_ptr<State> state) : state_(std::move(state)) {}

XWindowEvents::~XWindowEvents() {
  if (state_ && state_->display != nullptr) {
    unquiet_x_errors(state_->display);
    XCloseDisplay(state_->display);
  }
}

std::unique_ptr<XWindowEvents> XWindowEvents::watch(std::uint32_t process) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  state->display = display;
  state->process = process;
  state->pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  // A window that vanished between its event and the property read answers
  // an error, which is not this watch's to report.
  quiet_x_errors(display);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XFlush(display);
  return std::unique_ptr<XWindowEvents>(new XWindowEvents(std::move(state)));
}

int XWindowEvents::descriptor() const { return ConnectionNumber(state_->display); }

std::vector<XWindowEvent> XWindowEvents::take() {
  Display* display = state_->display;
  std::vector<XWindowEvent> events;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    Window window = 0;
    XWindowEvent::Kind kind = XWindowEvent::Kind::created;
    switch (event.type) {
      case CreateNotify:
        window = event.xcreatewindow.window;
        kind = XWindowEvent::Kind::created;
        break;
      case MapNotify:
        window = event.xmap.window;
        kind = XWindowEvent::Kind::shown;
        break;
      case UnmapNotify:
        window = event.xunmap.window;
        kind = XWindowEvent::Kind::hidden;
        break;
      case ConfigureNotify:
        window = event.xconfigure.window;
        kind = XWindowEvent::Kind::moved;
        break;
      case DestroyNotify:
        window = event.xdestroywindow.window;
        kind = XWindowEvent::Kind::destroyed;
        break;
      default:
        continue;
    }
    std::optional<Window> client;
    if (const auto found = state_->known.find(window); found != state_->known.end()) client = found->second;
    if (!client && kind != XWindowEvent::Kind::destroyed) {
      // A window is usually created before its owner names itself on it:
      // it is looked at again at each later event until it does.
      client = client_of(display, state_->pid_atom, window, state_->process, 2);
      if (client) state_->known.emplace(window, *client);
    }
    if (kind == XWindowEvent::Kind::destroyed) state_->known.erase(window);
    if (client) events.push_back({kind, static_cast<std::uint64_t>(*client)});
  }
  return events;
}

}  // namespace tavrin::platform
