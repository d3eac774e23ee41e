#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/json_text.h"
#include "core/interpreter/src/runtime/kernel/instance_access.h"

namespace tavrin::interpreter::kernel {
namespace {

using instance::InstanceHandle;
using json::JsonValue;

// What the instances' handlers were given, as short texts.
using Seen = std::shared_ptr<std::vector<std::string>>;

class Records final : public RecordsListener {
 public:
  void answered(const Boxed& record) override {
    answers.push_back(*std::static_pointer_cast<const AnsweredRecord>(record));
  }
  void rendered(const RenderRecord&) override {}
  std::vector<AnsweredRecord> answers;
};

class Sink final : public instance::PictureSink {
 public:
  bool notify(std::uint64_t token) override {
    notified.push_back(token);
    return true;
  }
  instance::Carried make_record(std::uint64_t token) override { return std::make_shared<const std::uint64_t>(token); }
  std::vector<std::uint64_t> notified;
};

// A program with a loaded definition, window 1 showing instance 4 (node 40
// of the window stands for it) and instance 6 mounted without a window.
// The handlers answer a change for the events "change" and "press" only.
struct Program {
  Seen seen = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<Records> records = std::make_shared<Records>();
  std::shared_ptr<Sink> sink = std::make_shared<Sink>();
  std::shared_ptr<Kernel> kernel;
  std::shared_ptr<KernelInstanceAccess> access;

  Program() {
    KernelSetup setup;
    setup.definition = std::make_shared<DefinitionState>();
    setup.ports.deliver_event = [seen = seen](Running&, std::uint64_t instance, const InstanceEvent& event) {
      seen->push_back(std::to_string(instance) + " " + event.name + " " + std::to_string(event.word) + " " +
                      json::to_text(event.value));
      std::vector<InstanceChange::Change> changes;
      if (event.name == "change" || event.name == "press") {
        changes.emplace_back(InstanceChange::NamedValue{event.name, event.value, {}});
      }
      return changes;
    };
    kernel = Kernel::create(std::move(setup));
    kernel->listen_records(records);
    kernel->edit([](Running* running) {
      running->windows[1].nodes = {4, 40};
      running->instances[4].screen = "inbox";
      running->instances[4].locals["phase_local"] = JsonValue::from_str("open");
      running->instances[6].screen = "card";
    });
    access = std::make_shared<KernelInstanceAccess>(kernel, sink);
  }
  InstanceHandle handle(std::uint64_t instance) { return InstanceHandle(access, instance); }
};

instance::Carried event(std::string name, JsonValue value = {}) {
  return std::make_shared<const InstanceEvent>(InstanceEvent{std::move(name), std::move(value), 0, std::nullopt});
}

instance::Carried dispatch(std::string name) {
  return std::make_shared<const DispatchRecord>(DispatchRecord{9, std::move(name)});
}

TEST(KernelInstanceEntries, AClosedKernelAnswersEveryEntryAsNotRunning) {
  Program program;
  program.kernel->shut_down();
  auto handle = program.handle(4);
  EXPECT_EQ(handle.deliver_event(40, event("press"), 1), 255);
  EXPECT_EQ(handle.scroll_measured(40, 10, 100, 1), 255);
  EXPECT_FALSE(handle.runtime_path_confirm(40, "runtime_path", 7));
  EXPECT_EQ(handle.runtime_path_take(40, "runtime_path", 7), nullptr);
  EXPECT_EQ(handle.attach_source(nullptr, "feed"), std::nullopt);
  EXPECT_EQ(handle.window_of(), std::nullopt);
  EXPECT_EQ(handle.get_local("phase_local"), std::nullopt);
  EXPECT_EQ(handle.offer("press", {}), 255);
  EXPECT_TRUE(program.seen->empty());
}

TEST(KernelInstanceEntries, EventsAndOffersReachAMountedInstancesHandlers) {
  Program program;
  auto mounted = program.handle(4);
  // The event's word becomes the node it happened on.
  EXPECT_EQ(mounted.deliver_event(40, event("press", JsonValue::from_number(2)), 1), 1);
  EXPECT_EQ(mounted.deliver_event(40, event("hover"), 1), 1) << "handled without changes is still taken";
  EXPECT_EQ(mounted.deliver_event(40, event("shown"), 1), 0) << "a reserved event name";
  EXPECT_EQ(mounted.deliver_event(40, nullptr, 1), 0);
  EXPECT_EQ(program.handle(5).deliver_event(40, event("press"), 1), 0) << "not mounted";
  EXPECT_EQ(mounted.offer("change", JsonValue::from_str("x")), 1);
  EXPECT_EQ(program.handle(5).offer("change", {}), 0);
  EXPECT_EQ(*program.seen, (std::vector<std::string>{"4 press 40 2", "4 hover 40 null", "4 change 0 \"x\""}));
  // The handlers' changes were queued and settled: the instance was touched.
  EXPECT_EQ(program.kernel->queued_outputs(), 0U);

  // A window that takes no input now refuses events on its nodes.
  program.kernel->edit([](Running* running) { running->windows.at(1).takes_input = false; });
  EXPECT_EQ(mounted.deliver_event(40, event("press"), 1), 2);
  EXPECT_EQ(program.seen->size(), 3U);
}

TEST(KernelInstanceEntries, AnswersMapTheHandlersResultAndReachTheRecordsListener) {
  Program program;
  auto mounted = program.handle(4);
  EXPECT_EQ(mounted.answer(dispatch("done"), 40), 0);
  EXPECT_EQ(mounted.answer(dispatch("press"), 40), 4) << "handlers that answer with changes";
  EXPECT_EQ(program.handle(5).answer(dispatch("done"), 40), 3) << "not mounted";
  program.kernel->edit([](Running* running) { running->windows.at(1).takes_input = false; });
  EXPECT_EQ(mounted.answer(dispatch("done"), 40), 0) << "refused";
  program.kernel->shut_down();
  EXPECT_EQ(mounted.answer(dispatch("done"), 40), 3) << "no program";

  const auto& answers = program.records->answers;
  ASSERT_EQ(answers.size(), 4U) << "an answer with changes makes no record";
  EXPECT_EQ(answers[0].name, "done");
  EXPECT_EQ(answers[0].screen, "inbox");
  EXPECT_EQ(answers[0].instance, 4U);
  EXPECT_EQ(answers[0].value, 40U);
  EXPECT_EQ(answers[0].kind, 9U);
  EXPECT_EQ(answers[0].result, 0);
  EXPECT_EQ(answers[1].screen, std::nullopt);
  EXPECT_EQ(answers[1].result, 3);
  EXPECT_EQ(answers[2].screen, "inbox");
  EXPECT_EQ(answers[2].result, 0);
  EXPECT_EQ(answers[3].screen, std::nullopt);
  EXPECT_EQ(answers[3].result, 3);
  // The refused and closed answers never reached the handlers.
  EXPECT_EQ(*program.seen, (std::vector<std::string>{"4 done 40 null", "4 press 40 null"}));
}

TEST(KernelInstanceEntries, RuntimePathsAreConfirmedOnlyForTheAskedToken) {
  Program program;
  program.kernel->edit([](Running* running) {
    running->instances.at(4).runtime_paths[{40, 0}] = {2, 7};
    running->instances.at(4).runtime_paths[{40, 1}] = {1, 8};
  });
  auto mounted = program.handle(4);
  EXPECT_TRUE(mounted.runtime_path_confirm(40, "runtime_path", 7));
  const auto record = mounted.runtime_path_take(40, "runtime_path", 7);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*std::static_pointer_cast<const std::uint64_t>(record), 7U);
  struct Case {
    std::uint64_t node;
    std::string prop;
    std::uint64_t token;
  };
  for (const auto& c : std::vector<Case>{{40, "runtime_path", 8},         // another token
                                         {40, "badge_runtime_path", 8},  // the slot is not asked yet
                                         {40, "path", 7},                // no such prop
                                         {41, "runtime_path", 7}}) {     // no slot at that node
    EXPECT_FALSE(mounted.runtime_path_confirm(c.node, c.prop, c.token)) << c.prop << " " << c.token;
    EXPECT_EQ(mounted.runtime_path_take(c.node, c.prop, c.token), nullptr);
  }
  EXPECT_FALSE(program.handle(6).runtime_path_confirm(40, "runtime_path", 7));
  EXPECT_EQ(program.sink->notified, (std::vector<std::uint64_t>{7}));

  // Without a picture sink nothing is confirmed.
  InstanceHandle unsunk(std::make_shared<KernelInstanceAccess>(program.kernel), 4);
  EXPECT_FALSE(unsunk.runtime_path_confirm(40, "runtime_path", 7));
}

TEST(KernelInstanceEntries, SourcesWindowsLocalsAndPagesOfARunningInstance) {
  Program program;
  auto mounted = program.handle(4);
  auto card = program.handle(6);
  EXPECT_EQ(mounted.attach_source(std::make_shared<const int>(1), "feed"), 1U);
  EXPECT_EQ(mounted.attach_source(std::make_shared<const int>(2), "typing"), 2U);
  EXPECT_EQ(card.attach_source(nullptr, "feed"), 1U) << "ids count per instance";
  EXPECT_EQ(program.handle(5).attach_source(nullptr, "feed"), std::nullopt);
  program.kernel->read([](const Running* running) {
    const auto& sources = running->instances.at(4).sources;
    ASSERT_EQ(sources.size(), 2U);
    EXPECT_EQ(sources.at(2).second, "typing");
  });

  EXPECT_EQ(mounted.window_of(), 1U);
  EXPECT_EQ(card.window_of(), std::nullopt) << "no window holds it";
  program.kernel->edit([](Running* running) { running->first_aliases[6] = 40; });
  EXPECT_EQ(card.window_of(), 1U) << "through the alias of the node it stands for";
  EXPECT_EQ(program.handle(40).window_of(), std::nullopt) << "a node that is no mounted instance";

  EXPECT_EQ(mounted.get_local("phase_local"), JsonValue::from_str("open"));
  EXPECT_EQ(mounted.get_local("error_local"), std::nullopt);

  EXPECT_EQ(mounted.scroll_measured(40, 10, 100, 1), 0);
  EXPECT_EQ(mounted.scroll_measured(40, 500, 100, 1), 0);
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
