// The render end of a kernel turn: every mounted instance's render step is
// asked in ascending id after the settle pass, and what it yields goes out
// as one render-wire message per instance, a whole tree or a transaction.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/interpreter/src/render/wire/wire_records.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {
namespace {

namespace rw = render::wire;

const InputContext kContext{{1'700'000'000'000, 10, 0}, nullptr};

std::shared_ptr<DefinitionState> loaded() {
  auto state = std::make_shared<DefinitionState>();
  state->callbacks = std::make_shared<ProgramCallbacks>();
  return state;
}

// A first render gives a whole tree of one node; later renders give a
// transaction only when the instance was marked for re-rendering.
std::shared_ptr<const rw::InstanceMessage> render_step(std::map<std::uint64_t, int>& renders, std::uint64_t id,
                                               const MountedScreen& screen) {
  if (renders[id]++ == 0) {
    auto node = std::make_shared<rw::EmittedNode>();
    node->id = 1;
    node->atom = screen.screen;
    rw::WholeTree tree;
    tree.region_roots = {rw::NodeRef(node)};
    return std::make_shared<const rw::InstanceMessage>(rw::InstanceMessage{tree});
  }
  if (!screen.rerender) return nullptr;
  rw::Transaction transaction;
  transaction.changes = {rw::ChangeRemove{1, std::nullopt}};
  return std::make_shared<const rw::InstanceMessage>(rw::InstanceMessage{transaction});
}

TEST(InterpreterRenderPass, FirstRenderIsAWholeTreeThenTransactionsWhenMarked) {
  std::map<std::uint64_t, int> renders;
  std::vector<std::uint64_t> asked;
  ProgramPorts ports;
  ports.render_instance = [&](Running&, std::uint64_t id, MountedScreen& screen) {
    asked.push_back(id);
    return render_step(renders, id, screen);
  };
  Running running(std::move(ports), loaded(), 0);
  running.instances[9].screen = "login";
  running.instances[4].screen = "splash";

  auto render_of = [](const KernelOutput& output) { return std::get<out::InstanceRender>(output.value); };
  auto outputs = running.build_outputs(kContext, InputEffects{}, false);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{4, 9}));
  const auto first = render_of(outputs[0]);
  EXPECT_EQ(first.key, 4u);
  EXPECT_EQ(first.record.label, "splash");
  EXPECT_FALSE(first.record.transaction);
  // [28, 3, {0: [[0, {0: 1, 1: "splash"}]], 3: 0}]
  const std::vector<std::uint8_t> whole = {0x83, 0x18, 0x1C, 0x03, 0xA2, 0x00, 0x81, 0x82, 0x00, 0xA2, 0x00, 0x01,
                                           0x01, 0x66, 's',  'p',  'l',  'a',  's',  'h',  0x03, 0x00};
  EXPECT_EQ(first.bytes, whole);
  EXPECT_EQ(render_of(outputs[1]).key, 9u);

  // Nothing marked: no message. Marked: a transaction, and the mark is spent.
  EXPECT_TRUE(running.build_outputs(kContext, InputEffects{}, false).empty());
  running.instances[9].rerender = true;
  outputs = running.build_outputs(kContext, InputEffects{}, false);
  ASSERT_EQ(outputs.size(), 1u);
  const auto second = render_of(outputs[0]);
  EXPECT_EQ(second.key, 9u);
  EXPECT_TRUE(second.record.transaction);
  EXPECT_EQ(second.bytes, (std::vector<std::uint8_t>{0x83, 0x18, 0x1C, 0x00, 0xA1, 0x00, 0x81, 0x83, 0x06, 0x01, 0xF6}));
  EXPECT_FALSE(running.instances[9].rerender);
}

TEST(InterpreterRenderPass, WithoutARenderStepNothingIsSent) {
  Running running(ProgramPorts{}, loaded(), 0);
  running.instances[3].screen = "home";
  EXPECT_TRUE(running.build_outputs(kContext, InputEffects{}, false).empty());
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
