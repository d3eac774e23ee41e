#pragma once

// The action executor inside the interpreter kernel: each mounted instance's
// executor state, the kernel's `ActionHost` over its instance record, and the
// executor's requests turned into the kernel's instance changes.
//
// Owner: the kernel's thread, under the kernel's lock.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/interpreter/src/action/executor/executor.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::action {

// The name of a request's case, carried as the name of the instance event.
[[nodiscard]] std::string_view request_name(const ExecutorRequest& request);

// Executor requests as instance changes, in order: a delay waits on the
// kernel's timer, an abandon ends the wait of its id, and every other request
// leaves as an instance event that carries it (with its id when the
// application side is to finish it).
[[nodiscard]] std::vector<kernel::InstanceChange::Change> to_changes(ExecutorRequests requests);

// The executor of a running program: one request-id counter shared by its
// instances.
class KernelActions : public std::enable_shared_from_this<KernelActions> {
 public:
  KernelActions();

  // Installs the chain ports (resume, cue) of the program.
  static void install(kernel::ProgramPorts& ports, std::shared_ptr<KernelActions> actions);

  // The instance's executor state, made on first use.
  InstanceActions& of(kernel::MountedScreen& screen);

  // Runs an action list for the event of `node` (none for a list that no
  // node started) in instance `instance`; its changes.
  [[nodiscard]] std::vector<kernel::InstanceChange::Change> run(kernel::Running& running, std::uint64_t instance,
                                                                std::optional<std::uint64_t> node,
                                                                const ActionList& list, ChainBindings bindings);
  [[nodiscard]] std::vector<kernel::InstanceChange::Change> finish(kernel::Running& running, std::uint64_t instance,
                                                                   std::uint64_t id, ActionOutcome outcome);
  [[nodiscard]] std::vector<kernel::InstanceChange::Change> cue(kernel::Running& running, std::uint64_t instance,
                                                                std::uint64_t id);

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> ids_;
};

// The kernel's instance as the executor sees it: its locals and parameters.
class KernelActionHost final : public ActionHost {
 public:
  KernelActionHost(kernel::Running& running, std::uint64_t instance, kernel::MountedScreen& screen)
      : running_(running), instance_(instance), screen_(screen) {}

  [[nodiscard]] JsonValue read_path(const std::vector<expression::PathSegment>& steps) const override;
  void set_local(const std::string& name, JsonValue value) override;
  [[nodiscard]] std::optional<double> motion_value(std::string_view group, std::string_view name) const override;
  [[nodiscard]] ActionList mounted_actions() const override;
  [[nodiscard]] bool provides(std::uint8_t capability) const override;
  [[nodiscard]] std::optional<std::uint64_t> current_chat() const override;
  [[nodiscard]] bool instance_flag() const override;
  [[nodiscard]] bool waits_for_overlay(std::string_view name) const override;
  bool queue_reload(std::uint64_t id, const ChainScope& scope) override;
  void request_scroll(ScrollRequest request) override;
  void request_scroll_to_top() override;
  [[nodiscard]] ChainScope scope() const override;
  [[nodiscard]] LinkVerdict check_link(std::string_view url, std::uint8_t mode) const override;
  [[nodiscard]] std::optional<PhotoList> build_photo_list(const JsonValue& photos, const JsonValue& index,
                                                          std::optional<std::string_view> path,
                                                          std::optional<std::string_view> path_field) const override;

 private:
  kernel::Running& running_;
  std::uint64_t instance_;
  kernel::MountedScreen& screen_;
};

}  // namespace tavrin::interpreter::action
