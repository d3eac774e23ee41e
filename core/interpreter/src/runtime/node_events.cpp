#include "core/interpreter/src/runtime/node_events.h"

namespace tavrin::interpreter::runtime {
namespace {

bool has_tree(const EventTarget& target) { return target.tree != nullptr && !target.closing; }

// The values a repeat bound along the node's scope path: the members of each
// item frame, later frames over earlier ones.
// TODO: the screen-data binding's frame records name their items; until then
// an object frame lends its members.
action::ChainBindings bindings_of(const instance::ScopePath& scope) {
  auto bindings = std::make_shared<std::vector<std::pair<std::string, json::JsonValue>>>();
  for (const auto& entry : scope) {
    const auto* object = entry ? entry->as_object() : nullptr;
    if (object == nullptr) continue;
    for (const auto& member : *object) bindings->emplace_back(member.key, member.value);
  }
  return bindings;
}

}  // namespace

PressToken press_token(std::uint64_t seconds, std::uint32_t nanoseconds) {
  if (nanoseconds == 4294967295u) return std::nullopt;
  return Instant{seconds, nanoseconds};
}

bool is_user_gesture(const EventTarget& target, const NodeEvent& event) {
  if (event.kind != 0) return true;
  if (event.name == "surface_press") return true;
  if (!has_tree(target) || target.vocabulary == nullptr) return false;
  const auto context = target.tree->node_context(event.node);
  if (!context || !context->compiled) return false;
  const auto* atom = target.vocabulary->atoms.find(context->compiled->atom);
  return atom != nullptr && atom->user_gesture.contains(event.name);
}

std::variant<EventRun, std::uint8_t> dispatch_event(const EventTarget& target, const NodeEvent& event,
                                                    const PressToken& token, action::InstanceActions& actions,
                                                    action::ActionHost& host) {
  const bool gesture = !token && is_user_gesture(target, event);
  if (!has_tree(target)) return dispatch_status::closed;
  std::uint8_t status = dispatch_status::allowed;
  // Internal events without a press skip the disabled check.
  if (token || gesture) {
    if (const auto context = target.tree->node_context(event.node)) {
      const json::JsonValue* disabled = context->props.find("disabled");
      if (disabled != nullptr && disabled->as_bool() == true) status = dispatch_status::disabled;
    }
  }
  if (target.confirmation) status = target.confirmation(event.node, token, status);
  if (status != dispatch_status::allowed) return status;
  return run_event(target, event, actions, host);
}

std::variant<EventRun, std::uint8_t> run_event(const EventTarget& target, const NodeEvent& event,
                                               action::InstanceActions& actions, action::ActionHost& host) {
  if (!has_tree(target)) return dispatch_status::closed;
  if (event.kind != 0) {
    if (event.link == nullptr || !target.links_allowed) return dispatch_status::nothing_to_run;
    const auto match = target.tree->inline_target_of(event.link->render_id);
    if (!match || match->target == nullptr) return dispatch_status::nothing_to_run;
    EventRun run;
    run.link = host.check_link(match->target->first_text, 2);
    run.link_node = event.node;
    return run;
  }
  auto found = target.tree->event_action_of(event.node, event.name);
  auto* trigger = std::get_if<instance::EventAction>(&found);
  if (trigger == nullptr || !trigger->actions) return dispatch_status::nothing_to_run;
  EventRun run;
  actions.run_event(event.node, trigger->actions, bindings_of(trigger->scope), host, run.requests);
  return run;
}

}  // namespace tavrin::interpreter::runtime
