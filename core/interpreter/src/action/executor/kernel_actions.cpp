#include "core/interpreter/src/action/executor/kernel_actions.h"

#include "core/interpreter/src/expression/resolution.h"

namespace tavrin::interpreter::action {
namespace {

using kernel::InstanceChange;

constexpr std::string_view kRequestNames[] = {
    "system_action", "server_action", "message",        "answer_card",    "prompt",
    "os",            "account",       "onboarding",     "secure_run",     "connection",
    "chrome",        "device_owner",  "screen",         "overlay_present", "overlay_dismiss",
    "reserved",      "settle",        "embedded_reload", "delay",          "abandon",
};

}  // namespace

std::string_view request_name(const ExecutorRequest& request) { return kRequestNames[request.request_case()]; }

std::vector<InstanceChange::Change> to_changes(ExecutorRequests requests) {
  std::vector<InstanceChange::Change> changes;
  changes.reserve(requests.size());
  for (auto& request : requests) {
    if (const auto* delay = std::get_if<DelayRequest>(&request.value)) {
      changes.emplace_back(InstanceChange::Delay{delay->id, delay->seconds, delay->nanoseconds});
      continue;
    }
    // The kernel settles the instance's changes before the chain goes on: a
    // timer due at once finishes the id after this input's render.
    if (const auto* settle = std::get_if<SettleRequest>(&request.value)) {
      changes.emplace_back(InstanceChange::Delay{settle->id, 0, 0});
      continue;
    }
    if (const auto* abandon = std::get_if<AbandonRequest>(&request.value)) {
      changes.emplace_back(InstanceChange::ChainEnd{abandon->id});
      // The application side may hold the request too: it is told below.
    }
    const auto id = request.waiting_id();
    kernel::InstanceEvent event;
    event.name = std::string(request_name(request));
    event.word = request.request_case();
    event.action = id;
    event.request = std::make_shared<const ExecutorRequest>(std::move(request));
    changes.emplace_back(InstanceChange::ActionRequest{id, std::move(event)});
  }
  return changes;
}

// ------------------------------------------------------------- the host

JsonValue KernelActionHost::read_path(const std::vector<expression::PathSegment>& steps) const {
  const auto* root = steps.empty() ? nullptr : std::get_if<expression::PathSegment::Field>(&steps.front().step);
  if (root == nullptr) return JsonValue();
  if (root->name == "local" && steps.size() >= 2) {
    const auto* name = std::get_if<expression::PathSegment::Field>(&steps[1].step);
    if (name == nullptr) return JsonValue();
    auto it = screen_.locals.find(name->name);
    return it == screen_.locals.end() ? JsonValue() : expression::resolve_path_from(it->second, steps, 2);
  }
  if (root->name == "params") {
    return expression::resolve_path_from(JsonValue::from_object(screen_.params), steps, 1);
  }
  // TODO: the instance's binding roots (device, screen data, lookups,
  // overlays, credits) answer the other paths once instances mount them.
  return JsonValue();
}

void KernelActionHost::set_local(const std::string& name, JsonValue value) {
  screen_.locals.insert_or_assign(name, std::move(value));
  screen_.rerender = true;
  (void)running_;
  (void)instance_;
}

std::optional<double> KernelActionHost::motion_value(std::string_view, std::string_view) const {
  // TODO: the loaded definition's motion table.
  return std::nullopt;
}

ActionList KernelActionHost::mounted_actions() const {
  // TODO: the mounted screen's "mounted" list, once instances mount their
  // compiled screen.
  return nullptr;
}

bool KernelActionHost::provides(std::uint8_t) const {
  // The application side's dispatch finishes a request it cannot serve as
  // "unprovided"; every class is handed over.
  return true;
}

std::optional<std::uint64_t> KernelActionHost::current_chat() const {
  // TODO: the chat message of a chat-card mount.
  return std::nullopt;
}

bool KernelActionHost::instance_flag() const { return false; }

bool KernelActionHost::waits_for_overlay(std::string_view) const { return false; }

bool KernelActionHost::queue_reload(std::uint64_t, const ChainScope&) {
  // TODO: the screen-data session reloads the instance's data and finishes
  // the id; until it exists nothing is queued and the step finishes.
  return true;
}

void KernelActionHost::request_scroll(ScrollRequest) {
  // TODO: the instance keeps the scroll request for its next render.
}

void KernelActionHost::request_scroll_to_top() {
  // TODO: the instance keeps the scroll request for its next render.
}

ChainScope KernelActionHost::scope() const { return nullptr; }

LinkVerdict KernelActionHost::check_link(std::string_view url, std::uint8_t) const {
  // TODO: the render planner's link target check; until it is wired every
  // link is refused (never opened unchecked).
  LinkVerdict verdict;
  verdict.tag = 4;
  verdict.text = std::string(url);
  return verdict;
}

std::optional<PhotoList> KernelActionHost::build_photo_list(const JsonValue&, const JsonValue&,
                                                            std::optional<std::string_view>,
                                                            std::optional<std::string_view>) const {
  // TODO: the navigation shell's photo list builder.
  return std::nullopt;
}

// ---------------------------------------------------------- the program

KernelActions::KernelActions() : ids_(make_request_ids()) {}

void KernelActions::install(kernel::ProgramPorts& ports, std::shared_ptr<KernelActions> actions) {
  ports.finish_chain = [actions](kernel::Running& running, std::uint64_t instance, std::uint64_t id,
                                 kernel::ActionOutcome outcome) {
    return actions->finish(running, instance, id, std::move(outcome));
  };
  ports.cue_chain = [actions](kernel::Running& running, std::uint64_t instance, std::uint64_t id) {
    return actions->cue(running, instance, id);
  };
}

InstanceActions& KernelActions::of(kernel::MountedScreen& screen) {
  if (!screen.actions) screen.actions = std::make_shared<InstanceActions>(ids_);
  return *screen.actions;
}

std::vector<InstanceChange::Change> KernelActions::run(kernel::Running& running, std::uint64_t instance,
                                                       std::optional<std::uint64_t> node, const ActionList& list,
                                                       ChainBindings bindings) {
  auto it = running.instances.find(instance);
  if (it == running.instances.end()) return {};
  KernelActionHost host(running, instance, it->second);
  ExecutorRequests out;
  if (node) {
    of(it->second).run_event(*node, list, std::move(bindings), host, out);
  } else {
    of(it->second).run_list(list, std::move(bindings), host, out);
  }
  return to_changes(std::move(out));
}

std::vector<InstanceChange::Change> KernelActions::finish(kernel::Running& running, std::uint64_t instance,
                                                          std::uint64_t id, ActionOutcome outcome) {
  auto it = running.instances.find(instance);
  if (it == running.instances.end()) return {};
  KernelActionHost host(running, instance, it->second);
  ExecutorRequests out;
  of(it->second).run_chain(id, std::move(outcome), host, out);
  return to_changes(std::move(out));
}

std::vector<InstanceChange::Change> KernelActions::cue(kernel::Running& running, std::uint64_t instance,
                                                       std::uint64_t id) {
  auto it = running.instances.find(instance);
  if (it == running.instances.end()) return {};
  KernelActionHost host(running, instance, it->second);
  ExecutorRequests out;
  of(it->second).run_cue(id, host, out);
  return to_changes(std::move(out));
}

}  // namespace tavrin::interpreter::action
