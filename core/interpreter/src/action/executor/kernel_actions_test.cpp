#include "core/interpreter/src/action/executor/kernel_actions.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"

namespace tavrin::interpreter::action {
namespace {

using compile::testing::json_of;
using kernel::InputContext;
using kernel::InputEffects;
using kernel::KernelInput;
using kernel::KernelOutput;

const InputContext kContext{{1'700'000'000'000, 10, 0}, nullptr};

std::shared_ptr<kernel::DefinitionState> loaded() {
  auto state = std::make_shared<kernel::DefinitionState>();
  state->callbacks = std::make_shared<kernel::ProgramCallbacks>();
  return state;
}

// A running program whose chains run through the executor.
class KernelChains : public ::testing::Test, public compile::testing::CompileFixture {
 protected:
  KernelChains() : running(ports_with_actions(), loaded(), 5) {
    auto owner = std::make_shared<compile::DefinitionOwner>();
    owner->routes.insert("settings");
    scope.owner = owner;
    running.instances[3].params = *json_of(R"({"name": "Ada"})").as_object();
  }

  kernel::ProgramPorts ports_with_actions() {
    kernel::ProgramPorts ports;
    KernelActions::install(ports, actions);
    // The render step sees (and then clears) each instance's re-render mark.
    ports.render_instance = [this](kernel::Running&, std::uint64_t id, kernel::MountedScreen& instance) {
      if (instance.rerender) marked_for_render.push_back(id);
      return std::shared_ptr<const render::wire::InstanceMessage>();
    };
    return ports;
  }
  ActionList list(std::string_view text) {
    auto compiled = compile::action::compile_list(context, *json_of(text).as_array(), scope, false);
    EXPECT_TRUE(compiled) << (compiled ? "" : compiled.error());
    return compiled ? *compiled : nullptr;
  }
  std::vector<KernelOutput> start(std::string_view text, std::optional<std::uint64_t> node = 9) {
    InputEffects effects;
    running.push_instance_changes(effects, 3, actions->run(running, 3, node, list(text), nullptr));
    return running.build_outputs(kContext, std::move(effects), false);
  }
  std::vector<KernelOutput> input(KernelInput in, std::uint8_t expected = 1) {
    InputEffects effects;
    EXPECT_EQ(running.apply_input(std::move(in), kContext, effects), expected);
    return running.build_outputs(kContext, std::move(effects), false);
  }
  std::string local(const std::string& name) {
    auto& locals = running.instances.at(3).locals;
    auto it = locals.find(name);
    return it == locals.end() ? "<absent>" : json::to_text(it->second);
  }
  static const ExecutorRequest* request_of(const KernelOutput& output) {
    const auto* event = std::get_if<kernel::out::InstanceEventOut>(&output.value);
    return event && event->event.request ? event->event.request.get() : nullptr;
  }

  std::shared_ptr<KernelActions> actions = std::make_shared<KernelActions>();
  std::vector<std::uint64_t> marked_for_render;
  kernel::Running running;
};

TEST_F(KernelChains, AWaitingRequestLeavesAsAnInstanceEventAndItsAnswerResumesTheChain) {
  auto outputs = start(R"([{"action": "server_action", "name": "'greet ' + params.name", "result_local": "answer",
                            "busy_local": "busy"},
                           {"action": "set_local", "name": "done", "value": "local.answer.ok"}])");
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].kind(), 4);
  const auto* request = request_of(outputs[0]);
  ASSERT_NE(request, nullptr);
  const ServerActionRequest server = std::get<ServerActionRequest>(request->value);
  EXPECT_EQ(server.name, "greet Ada");
  EXPECT_EQ(running.pending_actions.at(server.id), 3u);
  EXPECT_EQ(local("busy"), "true");

  // The application side's answer carries a result object.
  marked_for_render.clear();
  outputs = input(KernelInput{kernel::in::FinishAction{server.id, {kernel::ActionOutcome::Result{json_of(R"({"ok": 7})")}}}});
  EXPECT_TRUE(outputs.empty());
  EXPECT_EQ(local("answer"), R"({"ok":7})");
  EXPECT_EQ(local("done"), "7");
  EXPECT_EQ(local("busy"), "false");
  EXPECT_EQ(marked_for_render, std::vector<std::uint64_t>{3});
  // The id is finished once.
  input(KernelInput{kernel::in::FinishAction{server.id, {}}}, 0);
}

TEST_F(KernelChains, DelaysAndSettlesWaitOnTheKernelsTimers) {
  auto outputs = start(R"([{"action": "delay", "ms": 1500}, {"action": "set_local", "name": "after", "value": "1"},
                           {"action": "secure_run", "procedure": "p"}, {"action": "pop"}])");
  ASSERT_EQ(outputs.size(), 1u);
  const auto& arm = std::get<kernel::out::TimerArm>(outputs[0].value);
  EXPECT_EQ(arm.seconds, 1u);
  EXPECT_EQ(arm.nanoseconds, 500'000'000u);
  EXPECT_EQ(local("after"), "<absent>");

  const auto timer = arm.timer;
  ASSERT_EQ(running.pending_actions.size(), 1u);
  const auto delay_id = running.pending_actions.begin()->first;
  EXPECT_TRUE(running.instances.at(3).actions->is_parked(delay_id));
  EXPECT_EQ(std::get<kernel::timer::ActionContinuation>(running.timers.at(timer).value).action, delay_id);
  outputs = input(KernelInput{kernel::in::TimerFired{timer}});
  EXPECT_EQ(local("after"), "1");
  ASSERT_EQ(outputs.size(), 1u);
  const auto id = *request_of(outputs[0])->waiting_id();

  // The secure run's answer is held until the instance settled: a timer due
  // at once, after which the pop leaves.
  outputs = input(KernelInput{kernel::in::FinishAction{id, {}}});
  ASSERT_EQ(outputs.size(), 1u);
  const auto& settle = std::get<kernel::out::TimerArm>(outputs[0].value);
  EXPECT_EQ(settle.seconds, 0u);
  outputs = input(KernelInput{kernel::in::TimerFired{settle.timer}});
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(std::get<ScreenRequest>(request_of(outputs[0])->value).request_case, 3u);
  EXPECT_TRUE(running.pending_actions.empty());
}

TEST_F(KernelChains, CuesRunTheWaitingStepsListAndLeaveItParked) {
  auto outputs = start(R"([{"action": "system_action", "kind": "copy_text", "params": {"text": "'a'"},
                            "on_cue": [{"action": "set_local", "name": "cued", "value": "true"}]}])");
  const auto id = *request_of(outputs[0])->waiting_id();
  EXPECT_EQ(std::get<SystemActionRequest>(request_of(outputs[0])->value).origin, 9u);
  input(KernelInput{kernel::in::CueAction{id}});
  EXPECT_EQ(local("cued"), "true");
  EXPECT_TRUE(running.pending_actions.contains(id));
  input(KernelInput{kernel::in::CueAction{id + 100}}, 0);
}

TEST_F(KernelChains, LinksAreRefusedUntilChecked) {
  const auto outputs = start(R"([{"action": "open_url", "url": "https://example.org",
                                   "on_failure": [{"action": "set_local", "name": "err", "value": "true"}]}])");
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(std::get<OsRequest>(request_of(outputs[0])->value).request_case, 5u);
  EXPECT_EQ(local("err"), "true");
}

}  // namespace
}  // namespace tavrin::interpreter::action
