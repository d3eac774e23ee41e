#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {
namespace {

const InputContext kContext{{1'700'000'000'000, 10, 0}, nullptr};

std::shared_ptr<DefinitionState> loaded() { return std::make_shared<DefinitionState>(); }

std::string text_of(const WindowCommandRoute& route) {
  if (const auto* shell = std::get_if<WindowCommandRoute::Shell>(&route.value)) {
    return "shell " + std::to_string(shell->event.event_case) + (shell->event.name.empty() ? "" : " " + shell->event.name);
  }
  if (const auto* command = std::get_if<WindowCommandRoute::InstanceCommand>(&route.value)) {
    return "command " + command->name + " " + std::to_string(command->instance);
  }
  if (const auto* tap = std::get_if<WindowCommandRoute::Tap>(&route.value)) {
    return "tap " + std::to_string(tap->instance) + " " + std::to_string(tap->value.as_number().value_or(-1));
  }
  return "nothing";
}

// A window whose reading of every command but 7 is the row's; command 7
// reads as help on instance 4. Instance 3 handles "help" and takes a tap of
// 1; instance 4 handles "find" and takes the named tap "next" with 2.
struct CommandHarness {
  std::optional<CommandReading> reading;
  std::vector<std::string> delivered;
  Running running{ProgramPorts{}, loaded(), 5};

  CommandHarness() {
    running.ports.command_target = [this](const Running&, std::uint64_t, const WindowState&, std::uint32_t command,
                                          std::uint32_t) -> std::optional<CommandReading> {
      if (command == 7) return CommandReading{CommandReading::Kind::help, 4};
      return reading;
    };
    running.ports.fallback_target = [](const Running&, std::uint64_t, const WindowState&,
                                       bool primary) -> std::optional<FallbackTarget> {
      if (primary) return FallbackTarget{3, std::nullopt};
      return FallbackTarget{4, std::string("next")};
    };
    running.ports.handles_event = [](const Running&, std::uint64_t instance, std::string_view name) {
      return (instance == 3 && name == "help") || (instance == 4 && name == "find");
    };
    running.ports.takes_tap = [](const Running&, std::uint64_t instance,
                                 const std::optional<std::string>& name) -> std::optional<json::JsonValue> {
      if (instance == 3 && !name) return json::JsonValue::from_number(1);
      if (instance == 4 && name == "next") return json::JsonValue::from_number(2);
      return std::nullopt;
    };
    running.ports.deliver_event = [this](Running&, std::uint64_t instance, const InstanceEvent& event) {
      delivered.push_back(event.name + " " + std::to_string(instance));
      return std::vector<InstanceChange::Change>{};
    };
    running.ports.run_command = [this](Running&, std::uint64_t instance, std::string_view command) {
      delivered.push_back(std::string(command) + " " + std::to_string(instance));
      return std::vector<InstanceChange::Change>{};
    };
    running.windows[1];
    running.instances[3];
    running.instances[4];
  }
};

TEST(InterpreterWindowCommands, EachReadingBecomesItsRoute) {
  using Kind = CommandReading::Kind;
  struct Row {
    std::optional<CommandReading> reading;
    std::uint32_t command;
    std::string route;
  };
  const std::vector<Row> rows = {
      {CommandReading{Kind::shell_event_17}, 9, "shell 17"},
      // A refresh is routed without asking the instance, even an unmounted one.
      {CommandReading{Kind::refresh, 9}, 9, "command refresh 9"},
      {CommandReading{Kind::find, 4}, 9, "command find 4"},
      // Instance 3 has no find: the one the window's command 7 names takes it.
      {CommandReading{Kind::find, 3}, 9, "command find 4"},
      {CommandReading{Kind::shell_event_6}, 9, "shell 6"},
      {CommandReading{Kind::text, 0, {}, "search"}, 1, "shell 17"},
      {CommandReading{Kind::text, 0, {}, "search"}, 2, "shell 18"},
      {CommandReading{Kind::text, 0, {}, "search"}, 9, "shell 5 search"},
      {CommandReading{Kind::help, 3}, 9, "command help 3"},
      {CommandReading{Kind::help, 4}, 9, "nothing"},
      {CommandReading{Kind::other}, 9, "shell 19"},
      // Unread: commands 2 to 7 never fall back; 0 taps the primary target,
      // others the named one.
      {std::nullopt, 3, "nothing"},
      {std::nullopt, 0, "tap 3 1.000000"},
      {std::nullopt, 8, "tap 4 2.000000"},
  };
  for (const auto& row : rows) {
    CommandHarness harness;
    harness.reading = row.reading;
    EXPECT_EQ(text_of(harness.running.parse_window_command(1, row.command, 0)), row.route)
        << "command " << row.command << " route " << row.route;
  }
  // No window, or no definition: only the fallback rules apply, and a
  // missing window names no target.
  CommandHarness harness;
  harness.reading = CommandReading{Kind::shell_event_17};
  EXPECT_EQ(text_of(harness.running.parse_window_command(2, 9, 0)), "nothing");
  harness.running.definition.reset();
  EXPECT_EQ(text_of(harness.running.parse_window_command(1, 9, 0)), "nothing");
}

TEST(InterpreterWindowCommands, TheCommandInputTapsRunsOrRefuses) {
  CommandHarness harness;
  InputEffects effects;
  // A tap reaches the instance as the event "tap" and answers 1 whatever the
  // instance answers.
  EXPECT_EQ(harness.running.apply_input(KernelInput{in::WindowCommand{1, 0, 0}}, kContext, effects), 1);
  harness.reading = CommandReading{CommandReading::Kind::help, 3};
  EXPECT_EQ(harness.running.apply_input(KernelInput{in::WindowCommand{1, 9, 0}}, kContext, effects), 1);
  harness.reading = CommandReading{CommandReading::Kind::refresh, 9};
  EXPECT_EQ(harness.running.apply_input(KernelInput{in::WindowCommand{1, 9, 0}}, kContext, effects), 0);
  // A shell event that no step answers with 9 is not taken.
  harness.reading = CommandReading{CommandReading::Kind::other};
  EXPECT_EQ(harness.running.apply_input(KernelInput{in::WindowCommand{1, 9, 0}}, kContext, effects), 0);
  EXPECT_EQ(harness.delivered, (std::vector<std::string>{"tap 3", "help 3"}));
  // Reserved events are never delivered.
  for (const char* name : {"seen", "shown", "filled", "mounted"}) {
    EXPECT_EQ(harness.running.deliver_instance_event(InstanceEvent{name, {}, 0, std::nullopt}, 3, effects), 3);
  }
  EXPECT_EQ(harness.running.deliver_instance_event(InstanceEvent{"tap", {}, 0, std::nullopt}, 8, effects), 3);
  EXPECT_EQ(harness.delivered.size(), 2u);
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
