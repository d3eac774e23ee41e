// The window event hook on a display of its own with the openbox window
// manager (the test runs under run-with-display): windows of this process
// and of another, shown and hidden by the test's own connection.

#include "native/host/window_event_hook.h"

#include <gtest/gtest.h>

// After the test framework: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/testing/log_capture.h"

namespace tavrin::native_host {
namespace {

class WindowEventHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no display";
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // A top-level window naming `process` as its owner.
  Window window_of(std::uint32_t process) {
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 80, 60, 0, 0, 0);
    const unsigned long pid = process;
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    return window;
  }

  // Dispatches the hook's events until `done` holds or 10 s passed.
  void pump(WindowEventHook& hook, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
      pollfd ready{hook.descriptor(), POLLIN, 0};
      (void)::poll(&ready, 1, 100);
      hook.dispatch();
    }
  }

  Display* display_ = nullptr;
};

TEST_F(WindowEventHookTest, TheProcessesWindowsInTheRangeOnly) {
  test_support::LogCapture capture;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
  const auto process = static_cast<std::uint32_t>(::getpid());
  auto hook = set_window_event_hook(kWindowShown, kWindowHidden, process,
                                    [&](std::uint32_t event, std::uint64_t window) { seen.emplace_back(event, window); });
  ASSERT_NE(hook, nullptr);
  const Window ours = window_of(process);
  const Window theirs = window_of(process + 1);
  XMapWindow(display_, theirs);
  XMapWindow(display_, ours);
  XFlush(display_);
  pump(*hook, [&] { return !seen.empty(); });
  XUnmapWindow(display_, ours);
  XFlush(display_);
  pump(*hook, [&] { return seen.size() >= 2; });
  // Only this process's window, shown then hidden; moves and creations lie
  // outside the range.
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0], (std::pair<std::uint32_t, std::uint64_t>{kWindowShown, ours}));
  EXPECT_EQ(seen[1], (std::pair<std::uint32_t, std::uint64_t>{kWindowHidden, ours}));
  hook.reset();
  const std::string log = capture.finish();
  EXPECT_NE(log.find("tavrin native window_cover hook_set first=0x8002 last=0x8003 process=" + std::to_string(process) +
                     "\n"),
            std::string::npos)
      << log;
}

TEST(WindowEventHookWithoutADisplay, IsNotSet) {
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display != nullptr ? display : "";
  ::unsetenv("DISPLAY");
  test_support::LogCapture capture;
  auto hook = set_window_event_hook(kWindowCreated, kWindowMoved, 42, [](std::uint32_t, std::uint64_t) {});
  const std::string log = capture.finish();
  if (!kept.empty()) ::setenv("DISPLAY", kept.c_str(), 1);
  EXPECT_EQ(hook, nullptr);
  EXPECT_NE(log.find("tavrin native window_cover hook_not_set first=0x8000 last=0x800b process=42\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace tavrin::native_host
