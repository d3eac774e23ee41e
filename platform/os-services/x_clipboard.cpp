#include "platform/os-services/x_clipboard.h"

#include "platform/os-services/x_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace tavrin::platform {
namespace {

struct Atoms {
  Atom clipboard;
  Atom targets;
  Atom utf8;
  Atom text;
  Atom incr;
  Atom property;  // where answers to our own reads land

  explicit Atoms(Display* display)
      : clipboard(XInternAtom(display, "CLIPBOARD", False)),
        targets(XInternAtom(display, "TARGETS", False)),
        utf8(XInternAtom(display, "UTF8_STRING", False)),
        text(XInternAtom(display, "TEXT", False)),
        incr(XInternAtom(display, "INCR", False)),
        property(XInternAtom(display, "TAVRIN_CLIPBOARD", False)) {}
};

// Answers another program's request for the offered text.
void answer_request(Display* display, const Atoms& atoms, const XSelectionRequestEvent& request,
                    const std::optional<std::string>& offered, std::size_t largest) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // Obsolete clients name no property: the target stands for it.
  const Atom property = request.property != None ? request.property : request.target;
  reply.property = None;
  if (offered && request.selection == atoms.clipboard) {
    if (request.target == atoms.targets) {
      const Atom offered_targets[] = {atoms.targets, atoms.utf8, XA_STRING, atoms.text};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered_targets), 4);
      reply.property = property;
    } else if ((request.target == atoms.utf8 || request.target == XA_STRING || request.target == atoms.text) &&
               offered->size() <= largest) {
      XChangeProperty(display, request.requestor, property, atoms.utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered->data()), static_cast<int>(offered->size()));
      reply.property = property;
    }
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

// The text the owner put on our window's property, removed as it is read;
// none for no text, an incremental answer, or another type.
std::optional<std::string> take_answer(Display* display, Window window, const Atoms& atoms) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, atoms.property, 0, 1L << 24, True, AnyPropertyType, &type,
                                        &format, &count, &after, &data);
  std::optional<std::string> text;
  if (status == Success && data != nullptr && format == 8 && type != atoms.incr &&
      (type == atoms.utf8 || type == XA_STRING)) {
    text.emplace(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

}  // namespace

XClipboard::XClipboard() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

XClipboard::~XClipboard() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void XClipboard::wake() {
  const std::uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
}

void XClipboard::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake();
}

std::optional<std::string> XClipboard::ask(Request request) {
  auto answer = request.answer.get_future();
  {
    std::lock_guard lock(mutex_);
    if (!serving_ || quit_) return std::nullopt;
    requests_.push_back(std::move(request));
  }
  wake();
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

bool XClipboard::write_text(std::string text) {
  Request request;
  request.kind = Request::Kind::write;
  request.text = std::move(text);
  return ask(std::move(request)).has_value();
}

std::optional<std::string> XClipboard::read_text(std::chrono::milliseconds limit) {
  Request request;
  request.kind = Request::Kind::read;
  request.limit = limit;
  return ask(std::move(request));
}

void XClipboard::serve(const std::function<void(Stood)>& stood, const std::function<void(std::string)>& failed) {
  if (wake_fd_ < 0) {
    failed("the clipboard has no wake: " + std::to_string(errno));
    return;
  }
  Display* display = XOpenDisplay(nullptr);
  {
    std::lock_guard lock(mutex_);
    serving_ = true;
  }
  if (display == nullptr) {
    stood(Stood::no_display);
    // Without a display every request answers at once, until the quit.
    for (;;) {
      pollfd wake{wake_fd_, POLLIN, 0};
      (void)::poll(&wake, 1, -1);
      std::uint64_t count = 0;
      (void)!::read(wake_fd_, &count, sizeof count);
      std::deque<Request> taken;
      bool quit = false;
      {
        std::lock_guard lock(mutex_);
        taken.swap(requests_);
        quit = quit_;
        if (quit) serving_ = false;
      }
      for (auto& request : taken) request.answer.set_value(std::nullopt);
      if (quit) return;
    }
  }
  quiet_x_errors(display);
  const Atoms atoms(display);
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  XFlush(display);
  // The largest property one request carries, with room for its header.
  const std::size_t largest = static_cast<std::size_t>(XExtendedMaxRequestSize(display) != 0
                                                           ? XExtendedMaxRequestSize(display)
                                                           : XMaxRequestSize(display)) *
                                  4 -
                              64;
  stood(Stood::window);

  std::optional<std::string> offered;
  // The read waiting for the owner's answer, and when it gives up.
  std::optional<Request> reading;
  std::chrono::steady_clock::time_point reading_until;
  bool quit = false;
  while (!quit) {
    // Requests of other threads.
    std::deque<Request> taken;
    {
      std::lock_guard lock(mutex_);
      quit = quit_;
      if (!reading && !requests_.empty()) {
        taken.push_back(std::move(requests_.front()));
        requests_.pop_front();
      }
    }
    if (quit) break;
    for (auto& request : taken) {
      if (request.kind == Request::Kind::write) {
        offered = std::move(request.text);
        XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
        const bool owned = XGetSelectionOwner(display, atoms.clipboard) == window;
        if (!owned) offered.reset();
        request.answer.set_value(owned ? std::optional<std::string>(std::string()) : std::nullopt);
      } else if (offered && XGetSelectionOwner(display, atoms.clipboard) == window) {
        request.answer.set_value(offered);
      } else {
        XConvertSelection(display, atoms.clipboard, atoms.utf8, atoms.property, window, CurrentTime);
        XFlush(display);
        reading_until = std::chrono::steady_clock::now() + request.limit;
        reading = std::move(request);
      }
    }
    // X events.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) {
        answer_request(display, atoms, event.xselectionrequest, offered, largest);
      } else if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard) {
        offered.reset();
      } else if (event.type == SelectionNotify && reading) {
        std::optional<std::string> text;
        if (event.xselection.property != None) text = take_answer(display, window, atoms);
        reading->answer.set_value(std::move(text));
        reading.reset();
      }
    }
    if (reading && std::chrono::steady_clock::now() >= reading_until) {
      reading->answer.set_value(std::nullopt);
      reading.reset();
    }
    bool more = false;
    {
      std::lock_guard lock(mutex_);
      more = !reading && !requests_.empty();
    }
    if (more) continue;
    // Wait for the display, a request or the read's limit.
    int timeout = -1;
    if (reading) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(reading_until -
                                                                             std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0) + 1);
    }
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    (void)::poll(waits, 2, timeout);
    if ((waits[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      (void)!::read(wake_fd_, &count, sizeof count);
    }
  }
  std::deque<Request> left;
  {
    std::lock_guard lock(mutex_);
    serving_ = false;
    left.swap(requests_);
  }
  if (reading) reading->answer.set_value(std::nullopt);
  for (auto& request : left) request.answer.set_value(std::nullopt);
  XDestroyWindow(display, window);
  unquiet_x_errors(display);
  XCloseDisplay(display);
}

}  // namespace tavrin::platform
