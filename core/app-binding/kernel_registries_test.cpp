#include "core/app-binding/kernel_registries.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "core/app-binding/testing/binding_fakes.h"

namespace tavrin::app_binding {
namespace {

using testing::FakeKernel;

class RecordingGateListener final : public GateListener {
 public:
  RecordingGateListener(std::string name, std::vector<std::string>* calls, bool available = false)
      : name_(std::move(name)), calls_(calls), available_(available) {}
  void kernel_changed(KernelPort&) override { calls_->push_back(name_ + ".kernel_changed"); }
  void window_command(const WindowCommand& command) override {
    calls_->push_back(name_ + ".window_command " + std::to_string(command.command));
  }
  bool window_command_available(const WindowCommand&) override {
    calls_->push_back(name_ + ".available");
    return available_;
  }

 private:
  std::string name_;
  std::vector<std::string>* calls_;
  bool available_;
};

// A listener that uses none of the gate's operations.
class SilentGateListener final : public GateListener {};

class RecordingStanding final : public StandingListener {
 public:
  void standing_changed(const StandingReport& report) override { reports.push_back(report.standing.size()); }
  std::vector<std::size_t> reports;
};

TEST(KernelGate, DroppedListenersAreNotCalledAndLeaveAtTheNextSubscribe) {
  KernelGate gate;
  std::vector<std::string> calls;
  auto a = std::make_shared<RecordingGateListener>("a", &calls);
  auto b = std::make_shared<RecordingGateListener>("b", &calls);
  gate.subscribe(a);
  gate.subscribe(b);
  a.reset();
  EXPECT_EQ(gate.entries(), 2u);
  gate.window_command({3, 0});
  EXPECT_EQ(calls, std::vector<std::string>{"b.window_command 3"});
  EXPECT_EQ(gate.entries(), 1u);
  b.reset();
  auto c = std::make_shared<SilentGateListener>();
  gate.subscribe(c);
  EXPECT_EQ(gate.entries(), 1u);
}

TEST(KernelGate, AvailabilityAsksInOrderAndStopsAtTheFirstYes) {
  struct Case {
    std::vector<bool> answers;
    bool available;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {{}, false, {}},
      {{false, false}, false, {"l0.available", "l1.available"}},
      {{true, true}, true, {"l0.available"}},
      {{false, true, true}, true, {"l0.available", "l1.available"}},
  };
  for (const auto& c : cases) {
    KernelGate gate;
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<GateListener>> held;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      held.push_back(std::make_shared<RecordingGateListener>("l" + std::to_string(i), &calls, c.answers[i]));
      gate.subscribe(held.back());
    }
    EXPECT_EQ(gate.window_command_available({1, 0}), c.available);
    EXPECT_EQ(calls, c.asked);
  }
  // A listener that does not implement availability answers no.
  KernelGate gate;
  auto silent = std::make_shared<SilentGateListener>();
  gate.subscribe(silent);
  EXPECT_FALSE(gate.window_command_available({1, 0}));
}

TEST(KernelGate, AListenerSubscribedDuringANotificationIsToldFromTheNextOne) {
  KernelGate gate;
  std::vector<std::string> calls;
  auto late = std::make_shared<RecordingGateListener>("late", &calls);
  class Subscriber final : public GateListener {
   public:
    Subscriber(KernelGate* gate, std::shared_ptr<GateListener> other) : gate_(gate), other_(std::move(other)) {}
    void window_command(const WindowCommand&) override { gate_->subscribe(other_); }
    KernelGate* gate_;
    std::shared_ptr<GateListener> other_;
  };
  auto subscriber = std::make_shared<Subscriber>(&gate, late);
  gate.subscribe(subscriber);
  gate.window_command({1, 0});
  EXPECT_TRUE(calls.empty());
  gate.window_command({2, 0});
  EXPECT_EQ(calls, std::vector<std::string>{"late.window_command 2"});
}

TEST(KernelGate, AListenerMayDropItselfWhileBeingTold) {
  StandingListeners standing;
  class SelfDropping final : public StandingListener {
   public:
    void standing_changed(const StandingReport&) override {
      ++told;
      self.reset();
    }
    std::shared_ptr<StandingListener> self;
    int told = 0;
  };
  auto listener = std::make_shared<SelfDropping>();
  std::weak_ptr<SelfDropping> watch = listener;
  listener->self = listener;
  standing.subscribe(listener);
  listener.reset();
  standing.notify({});
  EXPECT_TRUE(watch.expired());
  standing.notify({});
  EXPECT_EQ(standing.entries(), 0u);
}

TEST(WindowCommands, TheGateHearsOnlyWhatTheKernelLeftAndWasNotSkipped) {
  struct Case {
    bool kernel_says;
    SkipGate skip;
    bool gate_says;
    bool told;
    bool available;
  };
  const std::vector<Case> cases = {
      {true, SkipGate::no, true, false, true},
      {true, SkipGate::yes, true, false, true},
      {false, SkipGate::yes, true, false, false},
      {false, SkipGate::no, true, true, true},
      {false, SkipGate::no, false, true, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    KernelGate gate;
    std::vector<std::string> calls;
    auto listener = std::make_shared<RecordingGateListener>("g", &calls, c.gate_says);
    gate.subscribe(listener);
    const auto kernel = [&c](const WindowCommand&) { return c.kernel_says; };
    route_window_command(kernel, c.skip, gate, {4, 0});
    EXPECT_EQ(!calls.empty(), c.told) << i;
    EXPECT_EQ(route_window_command_available(kernel, c.skip, gate, {4, 0}), c.available) << i;
  }
}

class RecordingHandler final : public GateHandler {
 public:
  void kernel_changed(KernelPort&) override { ++changed; }
  void output(GateOutput output) override { outputs.push_back(std::move(output)); }
  int changed = 0;
  std::vector<GateOutput> outputs;
};

TEST(GateHook, TellsTheHandlerThenTheGateOnlyWhileTheKernelIsThere) {
  auto kernel = std::make_shared<FakeKernel>();
  auto link = std::make_shared<KernelLink>(kernel);
  auto gate = std::make_shared<KernelGate>();
  auto handler = std::make_shared<RecordingHandler>();
  std::vector<std::string> calls;
  auto listener = std::make_shared<RecordingGateListener>("g", &calls);
  gate->subscribe(listener);
  GateHook hook(handler, link, gate);

  hook.kernel_changed();
  EXPECT_EQ(handler->changed, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"g.kernel_changed"});

  auto note = std::make_shared<int>(1);
  hook.output(note);
  EXPECT_EQ(handler->outputs.size(), 1u);
  EXPECT_EQ(calls.size(), 1u);

  link->close();
  hook.kernel_changed();
  auto other_link = std::make_shared<KernelLink>(std::weak_ptr<KernelPort>{});
  GateHook(handler, other_link, gate).kernel_changed();
  EXPECT_EQ(handler->changed, 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST(ArrivalListeners, TellEveryLiveListenerTheReport) {
  ArrivalListeners arrivals;
  class Recording final : public ArrivalListener {
   public:
    void arrived(const ArrivalReport& report) override { seen.push_back(report.name); }
    std::vector<std::string> seen;
  };
  auto a = std::make_shared<Recording>();
  auto b = std::make_shared<Recording>();
  arrivals.subscribe(a);
  arrivals.subscribe(b);
  arrivals.notify({ScreenInstanceId{4}, "message", {}});
  EXPECT_EQ(a->seen, std::vector<std::string>{"message"});
  EXPECT_EQ(b->seen, std::vector<std::string>{"message"});
}

TEST(StandingListeners, SubscribeWhileAnotherThreadNotifies) {
  StandingListeners standing;
  auto first = std::make_shared<RecordingStanding>();
  standing.subscribe(first);
  std::vector<std::shared_ptr<RecordingStanding>> added;
  for (int i = 0; i < 100; ++i) added.push_back(std::make_shared<RecordingStanding>());
  std::latch start(2);
  std::thread subscriber([&] {
    start.arrive_and_wait();
    for (auto& listener : added) standing.subscribe(listener);
  });
  start.arrive_and_wait();
  for (int i = 0; i < 100; ++i) standing.notify({{ScreenInstanceId{1}}});
  subscriber.join();
  EXPECT_EQ(first->reports.size(), 100u);
  EXPECT_EQ(standing.entries(), 101u);
}

TEST(KernelRefusal, TextForms) {
  struct Case {
    OfferOutcome outcome;
    std::string text;
  };
  const std::vector<Case> cases = {
      {OfferOutcome::performed(), "Performed"},
      {OfferOutcome::ignored(), "Ignored"},
      {OfferOutcome::refused(KernelRefusal::of_navigation(NavigationRefusal::UnwiredRoute)),
       "Refused(Navigation(UnwiredRoute))"},
      {OfferOutcome::refused(KernelRefusal::of_navigation(NavigationRefusal::CallPresentedInAnotherWindow)),
       "Refused(Navigation(CallPresentedInAnotherWindow))"},
      {OfferOutcome::refused(KernelRefusal::of_input(InputRefusal::ItemTakesNoInput)),
       "Refused(Input(ItemTakesNoInput))"},
      {OfferOutcome::refused(KernelRefusal::of(KernelRefusal::Case::KernelClosed)), "Refused(KernelClosed)"},
      {OfferOutcome::refused(KernelRefusal::of(KernelRefusal::Case::InstanceStandsInNoWindow)),
       "Refused(InstanceStandsInNoWindow)"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_text(c.outcome), c.text);
  EXPECT_EQ(to_text(KernelRefusal::of_navigation(NavigationRefusal::UnwiredRoute)), "Navigation(UnwiredRoute)");
  EXPECT_EQ(to_text(ShellPlace{MainShellPlace{}}), "MainShell");
  EXPECT_EQ(to_text(ShellPlace{PagePlace{ScreenInstanceId{12}, RenderNodeId{3}}}),
            "Page { instance: ScreenInstanceId(12), node: RenderNodeId(3) }");
}

}  // namespace
}  // namespace tavrin::app_binding
