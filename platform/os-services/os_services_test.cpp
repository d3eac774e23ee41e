// The OS services against real peers: programs started from an argument
// vector, and an X server with the openbox window manager (the test runs
// under run-with-display), whose stacking order `xprop` would show.

#include "platform/os-services/os_services.h"

#include <gtest/gtest.h>

// After the test framework: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tavrin::platform {
namespace {

TEST(RunProgram, StatusesAndStartFailures) {
  EXPECT_EQ(run_program({"true"}), 0);
  EXPECT_EQ(run_program({"false"}), 1);
  EXPECT_EQ(run_program({"tavrin-no-such-program"}), -ENOENT);
  EXPECT_EQ(run_program({}), -EINVAL);
  // Arguments reach the program unchanged, never through a shell.
  char folder[] = "/tmp/run-program-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string target = std::string(folder) + "/a b;$(x)";
  EXPECT_EQ(run_program({"touch", target}), 0);
  EXPECT_TRUE(std::ifstream(target).good());
  std::filesystem::remove_all(folder);
}

TEST(ScreenReader, OffWithoutAnAccessibilityBus) {
  // No accessibility bus answers in the test's session.
  EXPECT_FALSE(screen_reader_enabled());
}

// Two mapped top-level windows of this test's own connection.
class XWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no display";
    for (Window& window : windows_) {
      window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 120, 80, 0, 0, 0);
      XMapWindow(display_, window);
    }
    XSync(display_, False);
    // The window manager lists them once it has managed them.
    ASSERT_TRUE(wait_until([this] { return position(windows_[0]) >= 0 && position(windows_[1]) >= 0; }));
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  // The window's place in the stacking order from the bottom, or -1.
  int position(Window window) const {
    const auto order = x_stacking_order();
    const auto found = std::find(order.begin(), order.end(), window);
    return found == order.end() ? -1 : static_cast<int>(found - order.begin());
  }
  template <class F>
  static bool wait_until(F condition) {
    for (int i = 0; i < 200; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }
  Display* display_ = nullptr;
  Window windows_[2] = {};
};

TEST_F(XWindowsTest, RaisingBringsAWindowToTheTop) {
  const Window lower = position(windows_[0]) < position(windows_[1]) ? windows_[0] : windows_[1];
  const Window upper = lower == windows_[0] ? windows_[1] : windows_[0];
  EXPECT_EQ(raise_x_window(lower), RaiseOutcome::in_front);
  EXPECT_TRUE(wait_until([&] { return position(lower) > position(upper); }));
  // A window the server does not know is refused, and nothing ends.
  EXPECT_EQ(raise_x_window(0x7fffff0), RaiseOutcome::refused);
}

TEST_F(XWindowsTest, AnUnmappedWindowIsNotShown) {
  auto viewable = [](Window window) {
    const auto order = x_viewable_stacking_order();
    return std::find(order.begin(), order.end(), window) != order.end();
  };
  EXPECT_TRUE(wait_until([&] { return viewable(windows_[0]); }));
  XUnmapWindow(display_, windows_[0]);
  XSync(display_, False);
  EXPECT_TRUE(wait_until([&] { return !viewable(windows_[0]); }));
  EXPECT_TRUE(viewable(windows_[1]));
}

TEST(XIdle, TheServerCountsIdleTime) {
  const auto idle = x_idle_milliseconds();
  ASSERT_TRUE(idle);
  EXPECT_LT(*idle, 24u * 3600 * 1000);
}

}  // namespace
}  // namespace tavrin::platform
