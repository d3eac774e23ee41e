// Window commands: what a command number and argument mean in a window's
// current state (a shell event, a named command of one instance, a tap, or
// nothing), and carrying that out as input 51. The parse reads the program
// only, so the availability question may ask it any number of times.

#include <array>

#include "core/interpreter/src/runtime/kernel/overload.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {

namespace {

// Events the kernel itself gives instances; nobody else may deliver them.
constexpr std::array<std::string_view, 4> kReservedEvents{"seen", "shown", "filled", "mounted"};

WindowCommandRoute shell(std::uint8_t event_case, json::JsonValue value = {}, std::string name = {}) {
  ShellEvent event{event_case};
  event.value = std::move(value);
  event.name = std::move(name);
  return WindowCommandRoute{WindowCommandRoute::Shell{std::move(event)}};
}

WindowCommandRoute instance_command(std::string name, std::uint64_t instance) {
  return WindowCommandRoute{WindowCommandRoute::InstanceCommand{std::move(name), instance}};
}

}  // namespace

WindowCommandRoute Running::parse_window_command(std::uint64_t window, std::uint32_t command,
                                                 std::uint32_t argument) const {
  const auto found = definition ? windows.find(window) : windows.end();
  const WindowState* state = found == windows.end() ? nullptr : &found->second;
  auto handles = [this](std::uint64_t instance, std::string_view name) {
    return instances.contains(instance) && ports.handles_event(*this, instance, name);
  };
  if (state) {
    if (auto reading = ports.command_target(*this, window, *state, command, argument)) {
      switch (reading->kind) {
        case CommandReading::Kind::shell_event_17:
          return shell(17);
        case CommandReading::Kind::refresh:
          return instance_command("refresh", reading->instance);
        case CommandReading::Kind::find: {
          if (handles(reading->instance, "find")) return instance_command("find", reading->instance);
          // The instance the window's help command names may take the find.
          auto help = ports.command_target(*this, window, *state, 7, argument);
          if (help && help->kind == CommandReading::Kind::help && handles(help->instance, "find")) {
            return instance_command("find", help->instance);
          }
          return WindowCommandRoute{};
        }
        case CommandReading::Kind::shell_event_6:
          return shell(6, std::move(reading->payload));
        case CommandReading::Kind::text:
          if (command == 1) return shell(17);
          if (command == 2) return shell(18);
          return shell(5, {}, std::move(reading->text));
        case CommandReading::Kind::help:
          if (handles(reading->instance, "help")) return instance_command("help", reading->instance);
          return WindowCommandRoute{};
        case CommandReading::Kind::other:
          return shell(19);
      }
    }
  }
  // Unread commands 2 to 7 never fall back to a tap.
  if (command >= 2 && command <= 7) return WindowCommandRoute{};
  if (!state) return WindowCommandRoute{};
  auto target = ports.fallback_target(*this, window, *state, command == 0);
  if (!target || !instances.contains(target->instance)) return WindowCommandRoute{};
  auto value = ports.takes_tap(*this, target->instance, target->name);
  if (!value) return WindowCommandRoute{};
  return WindowCommandRoute{WindowCommandRoute::Tap{target->instance, std::move(*value)}};
}

std::uint8_t Running::window_command(std::uint64_t window, std::uint32_t command, std::uint32_t argument,
                                     const InputContext& context, InputEffects& effects) {
  auto route = parse_window_command(window, command, argument);
  PassBudget budget;
  return std::visit(
      Overload{
          [](WindowCommandRoute::Nothing&) -> std::uint8_t { return 0; },
          [&](WindowCommandRoute::Shell& shell_route) -> std::uint8_t {
            return send_shell_event(window, shell_route.event, context, effects, budget) == 9 ? 1 : 0;
          },
          [&](WindowCommandRoute::InstanceCommand& named) -> std::uint8_t {
            return run_instance_command(named.instance, named.name, effects);
          },
          [&](WindowCommandRoute::Tap& tap) -> std::uint8_t {
            if (!instances.contains(tap.instance)) return 0;
            (void)deliver_instance_event(InstanceEvent{"tap", std::move(tap.value), 0, std::nullopt}, tap.instance,
                                         effects);
            return 1;
          },
      },
      route.value);
}

std::uint8_t Running::deliver_instance_event(const InstanceEvent& event, std::uint64_t instance,
                                             InputEffects& effects) {
  for (const auto reserved : kReservedEvents) {
    if (event.name == reserved) return 3;
  }
  if (!instances.contains(instance)) return 3;
  auto changes = ports.deliver_event(*this, instance, event);
  effects.touched_instances.insert(instance);
  if (changes.empty()) return 0;
  push_instance_changes(effects, instance, std::move(changes));
  return 255;
}

std::uint8_t Running::run_instance_command(std::uint64_t instance, std::string_view command, InputEffects& effects) {
  if (!instances.contains(instance)) return 0;
  auto changes = ports.run_command(*this, instance, command);
  effects.touched_instances.insert(instance);
  push_instance_changes(effects, instance, std::move(changes));
  return 1;
}

}  // namespace tavrin::interpreter::kernel
