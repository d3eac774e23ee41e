#include "desktop/TavrinWindows/launch_mode.h"

namespace tavrin::desktop::windows {

LaunchArguments LaunchArguments::of_main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return LaunchArguments(std::move(arguments));
}

bool LaunchArguments::first_begins_with(std::string_view prefix) const {
  return !arguments_.empty() && arguments_.front().starts_with(prefix);
}

bool LaunchArguments::holds_one_that_begins_with(std::string_view prefix) const {
  for (const std::string& argument : arguments_) {
    if (argument.starts_with(prefix)) return true;
  }
  return false;
}

LaunchMode read_launch_mode(const LaunchArguments& arguments) {
  if (arguments.all().empty() || !arguments.first_begins_with("-")) return launch_mode::Product{};
  if (arguments.holds_one_that_begins_with(kPushServerPrefix)) return launch_mode::PushStart{};
  if (arguments.holds_one_that_begins_with(kNotificationPrefix)) return launch_mode::AnswerStart{};
  std::string complaint = "This build has no launch mode for the arguments:";
  for (const std::string& argument : arguments.all()) complaint += " " + argument;
  return launch_mode::Refused{complaint};
}

}  // namespace tavrin::desktop::windows
