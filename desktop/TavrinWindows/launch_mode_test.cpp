#include "desktop/TavrinWindows/launch_mode.h"

#include <gtest/gtest.h>

#include "desktop/TavrinWindows/main_instance.h"

namespace tavrin::desktop::windows {
namespace {

TEST(LaunchMode, TheFirstMatchingRowWins) {
  namespace m = launch_mode;
  const std::vector<std::pair<std::vector<std::string>, LaunchMode>> cases = {
      {{}, m::Product{}},
      {{"tavrin://open"}, m::Product{}},
      {{"tavrin://open", "----AppNotificationActivated:x"}, m::Product{}},
      {{"-x", "a"}, m::Refused{"This build has no launch mode for the arguments: -x a"}},
      {{"--"}, m::Refused{"This build has no launch mode for the arguments: --"}},
      {{"-", ""}, m::Refused{"This build has no launch mode for the arguments: - "}},
      {{"----WindowsAppRuntimePushServer:z"}, m::PushStart{}},
      {{"-a", "----AppNotificationActivated:y", "----WindowsAppRuntimePushServer:z"}, m::PushStart{}},
      {{"----AppNotificationActivated:y"}, m::AnswerStart{}},
      // Byte-exact: a prefix in other letters is no prefix.
      {{"----windowsappruntimepushserver:z"},
       m::Refused{"This build has no launch mode for the arguments: ----windowsappruntimepushserver:z"}},
  };
  for (const auto& [arguments, mode] : cases) {
    EXPECT_EQ(read_launch_mode(LaunchArguments(arguments)), mode) << (arguments.empty() ? "" : arguments[0]);
  }
}

TEST(ActivationCarried, LinksSharesAndNothing) {
  EXPECT_EQ(carried_by_uris({}), ActivationCarried(carried::Nothing{}));
  EXPECT_EQ(carried_by_uris({"tavrin://x?y=1"}), ActivationCarried(carried::Link{"tavrin://x?y=1"}));
  EXPECT_EQ(carried_by_uris({"file:///tmp/a%20b.txt", "file:///tmp/c"}),
            ActivationCarried(carried::Share{{"/tmp/a b.txt", "/tmp/c"}}));
  EXPECT_EQ(carried_by_arguments(LaunchArguments({"not a uri"})), ActivationCarried(carried::Nothing{}));
  EXPECT_EQ(carried_by_arguments(LaunchArguments({"tavrin:pair"})), ActivationCarried(carried::Link{"tavrin:pair"}));
}

}  // namespace
}  // namespace tavrin::desktop::windows
