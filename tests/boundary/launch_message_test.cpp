// The program's launch message read back by the core's launch reader: the
// wake eventfd arrives whole, also when its number needs more than one byte.

#include "desktop/TavrinWindows/launch_message.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/app-binding/drawing_wire/launch.h"
#include "core/app-binding/drawing_wire/to_core.h"

namespace tavrin {
namespace {

std::optional<int> carried(int fd) {
  const auto bytes = desktop::encode_launch(fd);
  if (!bytes) {
    ADD_FAILURE() << "the launch refused " << fd;
    return std::nullopt;
  }
  auto decoded = drawing_wire::decode_message(*bytes);
  if (!decoded) {
    ADD_FAILURE() << decoded.error().display_text();
    return std::nullopt;
  }
  const auto* launch = decoded->get_if<drawing_wire::Launch>();
  if (launch == nullptr) return std::nullopt;
  EXPECT_EQ(launch->wake_message, desktop::kWakeMessage);
  EXPECT_EQ(launch->app_activity, drawing_wire::AppActivity::inactive);
  return drawing_wire::wake_descriptor(*launch);
}

TEST(LaunchMessage, EveryDescriptorWidthTravelsWhole) {
  for (int fd : {1, 23, 24, 255, 256, 300, 65535, 65536, 1 << 24, 2147483647}) {
    EXPECT_EQ(carried(fd), fd) << fd;
  }
}

TEST(LaunchMessage, AWakeEventfdAbove255IsTheOneTheCoreNames) {
  const int low = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(low, 0);
  const int high = fcntl(low, F_DUPFD_CLOEXEC, 300);
  ASSERT_GE(high, 300);
  EXPECT_EQ(carried(high), high);
  const int pinned = 4097;
  ASSERT_EQ(dup2(low, pinned), pinned);
  EXPECT_EQ(carried(pinned), pinned);
  close(pinned);
  close(high);
  close(low);
}

TEST(LaunchMessage, DescriptorsTheWireCannotNameAreRefused) {
  for (int fd : {0, -1, -2147483647 - 1}) EXPECT_EQ(desktop::encode_launch(fd), std::nullopt) << fd;
}

}  // namespace
}  // namespace tavrin
