// The direct entries of `KernelInstanceAccess`: what an instance handle asks
// of the running program beyond the numbered inputs.

#include <utility>

#include "core/interpreter/src/runtime/kernel/instance_access.h"

namespace tavrin::interpreter::kernel {
namespace {

// The answer of a handler run: 3 (reserved name, instance not mounted) is
// "not taken", anything else means the instance's handlers had it.
std::uint8_t taken(std::uint8_t delivered) { return delivered == 3 ? 0 : 1; }

}  // namespace

std::uint8_t KernelInstanceAccess::deliver_event(std::uint64_t instance, std::uint64_t word, instance::Carried event,
                                                 std::uint32_t number) {
  const auto record = std::static_pointer_cast<const InstanceEvent>(std::move(event));
  return kernel_->run_direct(255, [&](Running& running, const InputContext&, InputEffects& effects) -> std::uint8_t {
    if (running.refuses_target(instance, word)) return 2;
    if (!record) return 0;
    InstanceEvent delivered = *record;
    delivered.word = word;
    delivered.number = number;
    return taken(running.deliver_instance_event(delivered, instance, effects));
  });
}

std::uint8_t KernelInstanceAccess::next_page(std::uint64_t instance, std::uint64_t render_id, double first,
                                             double second, std::uint32_t number) {
  // `number` says the scroll is at rest; a page is asked for while it moves
  // as well, so nothing waits for the rest.
  (void)number;
  const std::uint8_t wanted =
      kernel_->run_direct(255, [&](Running& running, const InputContext&, InputEffects&) -> std::uint8_t {
        const auto found = running.instances.find(instance);
        if (found == running.instances.end()) return 0;
        // A page is worth asking for only while less than two visible lengths
        // are left below the visible end.
        if (!(second > 0) || !(first < 2 * second)) return 0;
        // The node must be one the instance holds, once its tree is planned.
        if (found->second.tree && !found->second.tree->holds(render_id)) return 0;
        // TODO: lists with paging entries of their own (their route and
        // flags) page by those once the render tree keeps them; until then
        // the instance's screen data is the one paged list.
        return running.screen_data_pages(instance) ? 1 : 0;
      });
  if (wanted != 1) return wanted;
  return kernel_->take_input(false, KernelInput{in::NextPage{instance, {}}});
}

bool KernelInstanceAccess::runtime_path_check(std::uint64_t instance, std::uint64_t render_id, std::uint8_t slot,
                                              std::uint64_t token) {
  return kernel_->read([&](const Running* running) {
    if (!running) return false;
    const auto found = running->instances.find(instance);
    if (found == running->instances.end()) return false;
    const auto path = found->second.runtime_paths.find({render_id, slot});
    return path != found->second.runtime_paths.end() && path->second.state == 2 && path->second.token == token;
  });
}

std::optional<std::uint64_t> KernelInstanceAccess::attach_source(std::uint64_t instance, instance::Carried source,
                                                                 std::string description) {
  std::optional<std::uint64_t> registration;
  kernel_->run_direct(255, [&](Running& running, const InputContext&, InputEffects&) -> std::uint8_t {
    const auto found = running.instances.find(instance);
    if (found == running.instances.end()) return 0;
    auto& mounted = found->second;
    registration = mounted.next_source++;
    mounted.sources.emplace(*registration, std::make_pair(std::move(source), std::move(description)));
    return 1;
  });
  return registration;
}

std::optional<std::uint64_t> KernelInstanceAccess::window_of(std::uint64_t instance) {
  return kernel_->read([&](const Running* running) -> std::optional<std::uint64_t> {
    if (!running || !running->instances.contains(instance)) return std::nullopt;
    return running->window_of_node(instance);
  });
}

std::optional<json::JsonValue> KernelInstanceAccess::get_local(std::uint64_t instance, const std::string& name) {
  return kernel_->instance_local(instance, name);
}

std::uint8_t KernelInstanceAccess::offer_to(std::uint64_t instance, std::string item, json::JsonValue value) {
  return kernel_->run_direct(255, [&](Running& running, const InputContext&, InputEffects& effects) -> std::uint8_t {
    const InstanceEvent offered{std::move(item), std::move(value), 0, std::nullopt};
    return taken(running.deliver_instance_event(offered, instance, effects));
  });
}

std::uint8_t KernelInstanceAccess::answer_record(instance::DispatchAnswer answer) {
  const auto record = std::static_pointer_cast<const DispatchRecord>(std::move(answer.record));
  const std::uint64_t kind = record ? record->kind : 0;
  std::string name = record ? record->name : std::string();
  const std::uint64_t instance = answer.instance;
  const std::uint64_t value = answer.word;

  // 253 no program, 254 refused, else what the instance's handlers gave
  // (255 when they answered with changes).
  const std::uint8_t delivered =
      kernel_->run_direct(253, [&](Running& running, const InputContext&, InputEffects& effects) -> std::uint8_t {
        if (running.refuses_target(instance, value)) return 254;
        return running.deliver_instance_event(InstanceEvent{name, {}, value, std::nullopt}, instance, effects);
      });
  if (delivered == 255) return 4;
  std::uint8_t result = delivered;
  if (delivered == 254) result = 0;
  if (delivered == 253) result = 3;

  if (auto* records = kernel_->records_listener()) {
    auto screen = kernel_->read([&](const Running* running) -> std::optional<std::string> {
      if (!running) return std::nullopt;
      const auto found = running->instances.find(instance);
      if (found == running->instances.end()) return std::nullopt;
      return found->second.screen;
    });
    records->answered(std::make_shared<const AnsweredRecord>(
        AnsweredRecord{std::move(name), std::move(screen), instance, value, kind, result}));
  }
  if (result == 4) return 6;
  if (result >= 5) return 7;
  return result;
}

}  // namespace tavrin::interpreter::kernel
