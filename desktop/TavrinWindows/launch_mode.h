#pragma once

// The launch arguments read into one of four launch modes, on the raw
// arguments before GTK sees them. Comparisons are byte-exact prefix tests;
// the first matching row of the table wins.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::desktop::windows {

// The arguments of the process, in order, without the program's own path.
class LaunchArguments {
 public:
  explicit LaunchArguments(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  static LaunchArguments of_main(int argc, char** argv);

  bool first_begins_with(std::string_view prefix) const;
  bool holds_one_that_begins_with(std::string_view prefix) const;
  const std::vector<std::string>& all() const { return arguments_; }

 private:
  std::vector<std::string> arguments_;
};

namespace launch_mode {
struct Product {
  bool operator==(const Product&) const = default;
};
struct PushStart {
  bool operator==(const PushStart&) const = default;
};
struct AnswerStart {
  bool operator==(const AnswerStart&) const = default;
};
struct Refused {
  std::string complaint;
  bool operator==(const Refused&) const = default;
};
}  // namespace launch_mode

using LaunchMode =
    std::variant<launch_mode::Product, launch_mode::PushStart, launch_mode::AnswerStart, launch_mode::Refused>;

inline constexpr std::string_view kPushServerPrefix = "----WindowsAppRuntimePushServer:";
inline constexpr std::string_view kNotificationPrefix = "----AppNotificationActivated:";

LaunchMode read_launch_mode(const LaunchArguments& arguments);

// Exit codes of the process.
inline constexpr int kExitStood = 0;
inline constexpr int kExitStartRefused = 1;
inline constexpr int kExitArgumentsRefused = 2;

}  // namespace tavrin::desktop::windows
