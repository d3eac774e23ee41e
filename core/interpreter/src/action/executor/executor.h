#pragma once

// The action chain executor: runs one mounted instance's action lists step by
// step, parks a chain that waits for the application side under a request id,
// and resumes it when the kernel hands back the outcome for that id.
//
// The executor never reaches the application side itself: every request is
// appended, in the order the steps ran, to the output list the caller hands
// in (`ExecutorRequests`). It reads and writes the instance through
// `ActionHost`.
//
// Owner: the kernel's thread, under the kernel's lock. Only the request-id
// counter is shared (atomic).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/action/executor/agent_action_kind.h"
#include "core/interpreter/src/action/executor/executor_requests.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/expression/expression.h"
#include "core/interpreter/src/runtime/kernel/kernel_types.h"

namespace tavrin::interpreter::instance {
struct DestinationInstance;
}

namespace tavrin::interpreter::action {

using compile::ActionList;
using compile::CompiledAction;
using kernel::ActionOutcome;

// Named values a chain's expressions can read before the instance's roots.
using ChainBindings = std::shared_ptr<const std::vector<std::pair<std::string, JsonValue>>>;
// The nested-navigation entry a chain was started in.
using ChainScope = std::shared_ptr<const instance::DestinationInstance>;

// A scroll-to-anchor request an instance keeps until it scrolls; the margin
// is evaluated then, with the chain's bindings and scope.
struct ScrollRequest {
  std::string anchor;
  bool align_bottom = false;
  expression::ExpressionBox margin;
  ChainBindings bindings;
  ChainScope scope;
};

// What the executor asks of the kernel's instance.
class ActionHost {
 public:
  virtual ~ActionHost() = default;
  // The value of a binding path (computed steps already resolved); null when
  // absent.
  [[nodiscard]] virtual JsonValue read_path(const std::vector<expression::PathSegment>& steps) const = 0;
  virtual void set_local(const std::string& name, JsonValue value) = 0;
  // A named motion parameter of the running program, in seconds.
  [[nodiscard]] virtual std::optional<double> motion_value(std::string_view group, std::string_view name) const = 0;
  [[nodiscard]] virtual ActionList mounted_actions() const = 0;
  [[nodiscard]] virtual bool provides(std::uint8_t capability) const = 0;
  // The chat message the instance is shown in.
  [[nodiscard]] virtual std::optional<std::uint64_t> current_chat() const = 0;
  [[nodiscard]] virtual bool instance_flag() const = 0;
  [[nodiscard]] virtual bool waits_for_overlay(std::string_view name) const = 0;
  // True when no reload was queued (the step then finishes at once).
  virtual bool queue_reload(std::uint64_t id, const ChainScope& scope) = 0;
  virtual void request_scroll(ScrollRequest request) = 0;
  virtual void request_scroll_to_top() = 0;
  [[nodiscard]] virtual ChainScope scope() const = 0;
  // The link check for a link an action opens, in open mode 0 (in the app,
  // origin fixed), 1 (fixed origin, shown otherwise) or 2 (origin not fixed).
  [[nodiscard]] virtual LinkVerdict check_link(std::string_view url, std::uint8_t mode) const = 0;
  // The photo list of an "open_photo_viewer" step; none when it cannot be
  // built.
  [[nodiscard]] virtual std::optional<PhotoList> build_photo_list(const JsonValue& photos, const JsonValue& index,
                                                                  std::optional<std::string_view> path,
                                                                  std::optional<std::string_view> path_field) const = 0;
};

// One step of an action list.
struct StepRef {
  ActionList list;
  std::size_t index = 0;
  std::optional<AgentActionKind> kind;
  [[nodiscard]] const CompiledAction& action() const { return (*list)[index]; }
};

struct ListFrame {
  ActionList steps;
  std::size_t next = 0;
};
struct SequenceFrame {
  std::optional<std::string> failure;
  ActionList steps;
  std::size_t next = 0;
  StepRef parent;
};
using ChainFrame = std::variant<ListFrame, SequenceFrame>;

struct ActionChain {
  std::optional<std::uint64_t> generation;
  std::optional<std::uint64_t> origin;
  std::vector<ChainFrame> frames;
  ChainBindings bindings;
  ChainScope scope;
  bool ran_server_step = false;
};

struct ParkedChain {
  ActionChain chain;
  std::optional<ScreenRequest> follow_up;
  std::optional<std::string> failure_label;
  // Present only while the chain waits on a settle request.
  std::optional<ActionOutcome> resolved;
  StepRef step;
};

// The executor state of one mounted instance.
class InstanceActions {
 public:
  explicit InstanceActions(std::shared_ptr<std::atomic<std::uint64_t>> ids);

  // Parked chains in the order they were parked.
  [[nodiscard]] const std::vector<std::pair<std::uint64_t, ParkedChain>>& parked() const noexcept { return parked_; }
  [[nodiscard]] bool is_parked(std::uint64_t id) const;
  [[nodiscard]] std::uint64_t generation() const noexcept { return generation_; }
  [[nodiscard]] bool mounting() const noexcept { return mounting_; }
  // Whether a chain started by a node event waits on a server step.
  [[nodiscard]] bool server_call_in_progress() const;

  // A chain with no generation and no origin.
  void run_list(const ActionList& list, ChainBindings bindings, ActionHost& host, ExecutorRequests& out);
  // A chain started by the event of node `node`.
  void run_event(std::uint64_t node, const ActionList& list, ChainBindings bindings, ActionHost& host,
                 ExecutorRequests& out);
  // The instance's mounted list under a new generation; chains of earlier
  // mounts are abandoned.
  void run_mounted(ActionHost& host, ExecutorRequests& out);
  // The "on_cue" list of the step parked under `id`, as a new chain.
  void run_cue(std::uint64_t id, ActionHost& host, ExecutorRequests& out);
  // A message action from the chat side: `tell_character` with its text, or
  // `tap_prompt` with the prompt's texts (text, label, origin, extra).
  struct TellCharacter {
    std::string text;
  };
  struct TapPrompt {
    std::string text;
    std::string label;
    std::string origin;
    std::optional<std::string> extra;
  };
  void run_message(std::optional<std::uint64_t> origin, const std::variant<TellCharacter, TapPrompt>& message,
                   ActionHost& host, ExecutorRequests& out);
  // Resumes the chain parked under `id`; an unknown id is ignored.
  void run_chain(std::uint64_t id, ActionOutcome outcome, ActionHost& host, ExecutorRequests& out);
  // Drops the chains started in the nested-navigation entry `scope_id`.
  void abandon_scope(std::uint64_t scope_id, ExecutorRequests& out);
  // Drops every parked chain (the instance is unmounted).
  void abandon_all(ExecutorRequests& out);

  // A fresh request id (never 0).
  [[nodiscard]] std::uint64_t next_id();

 private:
  friend struct StepRunner;
  void run(ActionChain chain, ActionHost& host, ExecutorRequests& out);
  void finish_step(ActionChain& chain, const StepRef& step, const std::optional<std::string>& failure,
                   ActionHost& host);
  void park(std::uint64_t id, ParkedChain parked, ExecutorRequests& out);
  void abandon(std::uint64_t id, const ParkedChain& parked, ExecutorRequests& out) const;
  void remount(ActionHost& host, ExecutorRequests& out);

  std::shared_ptr<std::atomic<std::uint64_t>> ids_;
  std::vector<std::pair<std::uint64_t, ParkedChain>> parked_;
  std::uint64_t generation_ = 0;
  bool mounting_ = false;
};

// A counter for request ids whose first id is 1.
[[nodiscard]] std::shared_ptr<std::atomic<std::uint64_t>> make_request_ids();

}  // namespace tavrin::interpreter::action
