#include "core/interpreter/src/runtime/kernel/kernel.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/interpreter/src/runtime/kernel/instance_access.h"

namespace tavrin::interpreter::kernel {
namespace {

// What the kernel carried out, in order, as short texts.
using Log = std::shared_ptr<std::vector<std::string>>;

class LogSink final : public RenderSink {
 public:
  LogSink(Log log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
  void send(const std::vector<std::uint8_t>& bytes) override {
    log_->push_back(name_ + ":" + std::to_string(bytes.empty() ? 0 : bytes.front()));
    if (on_send) {
      auto run = std::move(on_send);
      run();
    }
  }
  std::function<void()> on_send;

 private:
  Log log_;
  std::string name_;
};

class LogListener final : public DeliveryMomentListener {
 public:
  explicit LogListener(Log log) : log_(std::move(log)) {}
  void signal(std::uint8_t code) override { log_->push_back("signal:" + std::to_string(code)); }
  void state(bool code, std::uint8_t flag) override {
    log_->push_back("state:" + std::to_string(code) + "," + std::to_string(flag));
  }
  void account_opened(const Boxed&) override { log_->push_back("account:opened"); }
  void account_admitted() override { log_->push_back("account:admitted"); }
  void account_released() override { log_->push_back("account:released"); }

 private:
  Log log_;
};

class LogCallbacks final : public ProgramCallbacks {
 public:
  explicit LogCallbacks(Log log) : log_(std::move(log)) {}
  void instance_left(std::uint64_t instance) override { log_->push_back("left:" + std::to_string(instance)); }
  void fault(const KernelFault& fault) override {
    std::string text = "fault:" + std::to_string(fault.fault_case);
    for (const auto& [kind, note] : fault.notes) text += " " + std::to_string(kind) + "=" + note.value_or("-");
    log_->push_back(text);
  }
  void announce(const Boxed&) override { log_->push_back("announce"); }
  void window_input_changed(const WindowInputChange& change) override {
    log_->push_back("input:" + std::to_string(change.window) + (change.record ? "" : " gone"));
  }

 private:
  Log log_;
};

class FixedClock final : public KernelClock {
 public:
  ClockReading read() const override { return {1'700'000'000'000, 10, 0}; }
};

// A kernel with a loaded definition whose shell plans what the test scripts.
struct Harness {
  Log log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<LogCallbacks> callbacks = std::make_shared<LogCallbacks>(log);
  std::deque<std::vector<DeliverySignal>> signals;
  std::function<std::optional<ShellStep>(std::uint64_t, const ShellEvent&)> plan;
  std::function<std::vector<InstanceChange::Change>(std::uint64_t, const ActionOutcome&)> chain;
  std::shared_ptr<Kernel> kernel;

  explicit Harness(bool loaded = true) {
    KernelSetup setup;
    setup.clock = std::make_shared<FixedClock>();
    if (loaded) {
      setup.definition = std::make_shared<DefinitionState>();
      setup.definition->callbacks = callbacks;
    }
    setup.ports.first_render = [](const Running&, std::uint64_t window, const WindowState&) {
      return std::optional<WindowRender>(WindowRender{{window * 10}, {}, {static_cast<std::uint8_t>(window)}});
    };
    setup.ports.plan_step = [this](const Running&, std::uint64_t window, const WindowState&, const ShellEvent& event) {
      return plan ? plan(window, event) : std::nullopt;
    };
    setup.ports.run_chain = [this](Running&, std::uint64_t instance, ActionOutcome outcome) {
      return chain ? chain(instance, outcome) : std::vector<InstanceChange::Change>{};
    };
    setup.ports.delivery_moments = [this](Running&) {
      if (signals.empty()) return std::vector<DeliverySignal>{};
      auto next = std::move(signals.front());
      signals.pop_front();
      return next;
    };
    kernel = Kernel::create(std::move(setup));
    kernel->listen_delivery_moments(std::make_shared<LogListener>(log));
  }

  std::shared_ptr<LogSink> sink(std::string name) { return std::make_shared<LogSink>(log, std::move(name)); }
};

TEST(InterpreterKernelDoor, InputsFromAnotherThreadEndTheProcess) {
  Harness harness;
  EXPECT_DEATH(
      {
        std::thread other([&] { harness.kernel->set_text_scale(2); });
        other.join();
      },
      "the kernel takes its inputs on the thread that started it");
}

TEST(InterpreterKernelDoor, ASecondListenerInASlotEndsTheProcessWithTheSlotsSentence) {
  struct Case {
    std::function<void(Kernel&)> listen;
    const char* sentence;
  };
  struct Arrivals final : ScreenArrivalListener {
    void arrived(const ScreenArrival&) override {}
  };
  struct Dismissals final : DismissalListener {
    void dismissed(const PresentationDismissal&) override {}
  };
  struct Places final : PanelPlaceListener {
    void unheld(const std::set<std::string>&) override {}
  };
  struct Records final : RecordsListener {
    void answered(const Boxed&) override {}
    void rendered(const RenderRecord&) override {}
  };
  const std::vector<Case> cases = {
      {[](Kernel& k) { k.listen_records(std::make_shared<Records>()); }, "one listener hears the records of a kernel"},
      {[](Kernel& k) { k.listen_screen_arrivals(std::make_shared<Arrivals>()); },
       "one listener hears the screen arrivals of a kernel"},
      {[](Kernel& k) { k.listen_presentation_dismissals(std::make_shared<Dismissals>()); },
       "one listener hears the host presentation dismissals of a kernel"},
      {[](Kernel& k) { k.listen_panel_places(std::make_shared<Places>()); },
       "one listener hears the protected panel places without a holder of a kernel"},
      {[](Kernel& k) { k.listen_delivery_moments(nullptr); }, "one listener hears the delivery moments of a kernel"},
  };
  for (const auto& slot : cases) {
    Harness harness;
    // The delivery-moment slot is written at creation; the others once here.
    if (std::string(slot.sentence).find("delivery") == std::string::npos) slot.listen(*harness.kernel);
    EXPECT_DEATH(slot.listen(*harness.kernel), slot.sentence);
  }
}

TEST(InterpreterKernelDoor, AClosedKernelAnswers255AndDropsEveryPayload) {
  Harness harness;
  ASSERT_TRUE(harness.kernel->open_window(1, WindowRecord{}, harness.sink("w1")));
  harness.log->clear();
  EXPECT_EQ(harness.kernel->shut_down(), 1);
  EXPECT_TRUE(harness.kernel->is_closed());
  // The close unmounted nothing but closed the window; nothing more is sent.
  auto sink = harness.sink("w2");
  EXPECT_EQ(harness.kernel->take_input(false, KernelInput{in::OpenWindow{2, {}, sink}}), 255);
  EXPECT_EQ(sink.use_count(), 1);
  EXPECT_EQ(harness.kernel->shut_down(), 255);
  EXPECT_TRUE(harness.kernel->window_ids().empty());
  EXPECT_EQ(harness.kernel->app_activity(), 2);
  EXPECT_EQ(harness.kernel->queued_outputs(), 0u);
  EXPECT_TRUE(harness.log->empty());
}

// Reads have fixed empty answers without a definition or after the close,
// and never change the program.
TEST(InterpreterKernelDoor, ReadsGiveEmptyAnswersWithoutADefinitionOrAfterTheClose) {
  Harness bare(false);
  EXPECT_EQ(bare.kernel->app_activity(), 2);
  EXPECT_FALSE(bare.kernel->call_window().has_value());
  EXPECT_FALSE(bare.kernel->has_component("tasks"));
  EXPECT_FALSE(bare.kernel->delivery_moment_flag().has_value());
  EXPECT_FALSE(bare.kernel->window_command_available(1, 0, 0));

  Harness harness;
  // No windows: a delivery moment; windows and an active app: none.
  EXPECT_EQ(harness.kernel->delivery_moment_flag(), true);
  ASSERT_TRUE(harness.kernel->open_window(1, WindowRecord{{}, 0}, harness.sink("w1")));
  ASSERT_TRUE(harness.kernel->open_window(2, WindowRecord{{}, 3}, harness.sink("w2")));
  EXPECT_EQ(harness.kernel->delivery_moment_flag(), false);
  EXPECT_EQ(harness.kernel->set_app_activity(1), 1);
  EXPECT_EQ(harness.kernel->delivery_moment_flag(), true);
  EXPECT_EQ(harness.kernel->set_window_visible(2, true), 1);
  EXPECT_EQ(harness.kernel->take_input(false, KernelInput{in::SetWindowFlag{1, 0}}), 1);
  EXPECT_EQ(harness.kernel->window_ids(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(harness.kernel->visible_window_ids(), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(harness.kernel->shell_window_ids(), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(harness.kernel->flagged_window_ids(), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(harness.kernel->shut_down(), 1);
  EXPECT_TRUE(harness.kernel->window_ids().empty());
  EXPECT_TRUE(harness.kernel->visible_window_ids().empty());
  EXPECT_EQ(harness.kernel->end_call_screen(), 13);
}

TEST(InterpreterKernelDoor, InstanceQueriesReadOneInstanceWithoutAnInput) {
  Harness harness;
  ASSERT_TRUE(harness.kernel->open_window(1, WindowRecord{}, harness.sink("w1")));
  ASSERT_TRUE(harness.kernel->open_window(2, WindowRecord{}, harness.sink("w2")));
  harness.kernel->edit([](Running* running) {
    auto& screen = running->instances[7];
    screen.locals.emplace("draft", json::JsonValue::from_str("hello"));
    screen.sight = 5;
    screen.language = 1;
    running->instances[8].sight = 3;
    // Both windows hold instance 7; window 2 shows it, window 1 no longer.
    running->windows.at(2).slot_kinds[7] = 4;
    running->windows.at(2).nodes.insert(7);
    running->windows.at(1).slot_kinds[7] = 2;
  });
  EXPECT_EQ(harness.kernel->instance_local(7, "draft"), json::JsonValue::from_str("hello"));
  EXPECT_FALSE(harness.kernel->instance_local(7, "other").has_value());
  EXPECT_FALSE(harness.kernel->instance_local(9, "draft").has_value());
  EXPECT_EQ(harness.kernel->instance_slot(7), (InstanceSlot{1, 7, 2, false}));
  EXPECT_FALSE(harness.kernel->instance_slot(8).has_value());

  // The time text: the formatter at the kernel's clock in the instance's
  // language; only a visible instance keeps the next-change moment.
  clock_text::ClockFormat elapsed;
  elapsed.kind = 1;
  elapsed.anchor = 1'700'000'000'000.0 - 65'000;
  const auto expected = clock_text::format(elapsed, 1'700'000'000'000, 1);
  ASSERT_TRUE(expected.next_change.has_value());
  EXPECT_EQ(harness.kernel->time_text(7, elapsed), expected);
  auto still = harness.kernel->time_text(8, elapsed);
  EXPECT_EQ(still.text, clock_text::format(elapsed, 1'700'000'000'000, 0).text);
  EXPECT_FALSE(still.next_change.has_value());
  EXPECT_EQ(harness.kernel->time_text(9, elapsed), clock_text::ClockText{});
  EXPECT_EQ(harness.kernel->shut_down(), 1);
  EXPECT_FALSE(harness.kernel->instance_local(7, "draft").has_value());
  EXPECT_EQ(harness.kernel->time_text(7, elapsed), clock_text::ClockText{});
}

TEST(InterpreterKernelDoor, TheCallScreenEndsThroughTheFirstWindowInACall) {
  Harness harness;
  ASSERT_TRUE(harness.kernel->open_window(1, WindowRecord{}, harness.sink("w1")));
  ASSERT_TRUE(harness.kernel->open_window(2, WindowRecord{}, harness.sink("w2")));
  std::vector<std::pair<std::uint64_t, std::uint8_t>> asked;
  std::uint8_t outcome = 9;
  harness.plan = [&](std::uint64_t window, const ShellEvent& event) -> std::optional<ShellStep> {
    asked.emplace_back(window, event.event_case);
    ShellStep step;
    step.outcome = outcome;
    step.call_phase = 0;
    return step;
  };
  // No window in a call: ignored, nothing planned.
  EXPECT_EQ(harness.kernel->end_call_screen(), 15);
  EXPECT_TRUE(asked.empty());
  harness.kernel->edit([](Running* running) {
    running->windows.at(2).call_phase = 3;
  });
  EXPECT_EQ(harness.kernel->call_window(), 2u);
  EXPECT_EQ(harness.kernel->end_call_screen(), 14);
  EXPECT_EQ(asked, (std::vector<std::pair<std::uint64_t, std::uint8_t>>{{2, 40}}));
  // The step left the call: no call window is left.
  EXPECT_FALSE(harness.kernel->call_window().has_value());
  harness.kernel->edit([](Running* running) { running->windows.at(1).call_phase = 1; });
  outcome = 10;
  EXPECT_EQ(harness.kernel->end_call_screen(), 15);
  harness.kernel->edit([](Running* running) { running->windows.at(1).call_phase = 1; });
  outcome = 4;
  EXPECT_EQ(harness.kernel->end_call_screen(), 4);
}

TEST(InterpreterKernelDoor, APressAtANodeOfAWindowThatTakesNoInputIsRefusedWith2) {
  Harness harness;
  ASSERT_TRUE(harness.kernel->open_window(1, WindowRecord{}, harness.sink("w1")));
  // Window 1's render holds node 10.
  EXPECT_EQ(harness.kernel->take_input(false, KernelInput{in::DeliverValue{{}, "v", 10, 5}}), 0);
  harness.signals.push_back({{3, 0}});
  harness.kernel->edit([](Running* running) { running->windows.at(1).takes_input = false; });
  EXPECT_EQ(harness.kernel->take_input(false, KernelInput{in::DeliverValue{{}, "v", 10, 5}}), 2);
  // Nothing was built for it: the scripted signal is still waiting.
  EXPECT_EQ(harness.signals.size(), 1u);
  // A node that no window holds is never refused.
  EXPECT_EQ(harness.kernel->take_input(false, KernelInput{in::DeliverValue{{}, "v", 99, 5}}), 0);
}

TEST(InterpreterKernelDoor, InputsGivenDuringADrainJoinItBehindWhatWasQueued) {
  Harness harness;
  auto first = harness.sink("w1");
  first->on_send = [&] {
    // Nested: applied at once, its outputs carried out by the outer drain.
    EXPECT_TRUE(harness.kernel->open_window(2, WindowRecord{}, harness.sink("w2")));
    harness.log->push_back("nested returned");
  };
  harness.signals = {{{3, 0}}, {{4, 0}}};
  ASSERT_TRUE(harness.kernel->open_window(1, WindowRecord{}, first));
  EXPECT_EQ(*harness.log, (std::vector<std::string>{"w1:1", "nested returned", "signal:3", "w2:2", "signal:4"}));
}

TEST(InterpreterKernelDoor, DeliverySignalsReachTheListenerAndCode6StartsScopeSources) {
  Harness harness;
  harness.signals = {{{0, 1}, {1, 0}, {6, 0}}, {{7, 0}}};
  EXPECT_EQ(harness.kernel->set_text_scale(1.5), 1);
  // The second script entry came from the input that code 6 gave.
  EXPECT_EQ(*harness.log, (std::vector<std::string>{"state:0,1", "state:1,0", "signal:6", "signal:7"}));
  EXPECT_EQ(harness.kernel->read([](const Running* r) { return r->text_scale; }), 1.5);
}

TEST(InterpreterKernelDoor, AnEventWhoseActionNobodyProvidesFinishesItOnceAsUnprovided) {
  struct Place final : InstancePlace {
    bool deliver_event(std::uint64_t, std::uint8_t, const InstanceEvent&) override { return true; }
  };
  Harness harness;
  std::vector<std::string> outcomes;
  auto place = std::make_shared<Place>();
  harness.kernel->edit([&](Running* running) {
    running->instances[7].place = place;
    running->pending_actions[40] = 7;
  });
  // The instance asks for an action that its place cannot provide.
  harness.chain = [&, asked = false](std::uint64_t, const ActionOutcome& outcome) mutable {
    if (auto* failed = std::get_if<ActionOutcome::Failed>(&outcome.value)) outcomes.push_back(failed->text);
    if (asked) return std::vector<InstanceChange::Change>{};
    asked = true;
    return std::vector<InstanceChange::Change>{InstanceChange::ActionRequest{41, InstanceEvent{"open", {}, 0, 41}}};
  };
  EXPECT_EQ(harness.kernel->finish_action(40, ActionOutcome{ActionOutcome::Done{}}), 1);
  EXPECT_EQ(outcomes, std::vector<std::string>{"unprovided"});
  EXPECT_TRUE(harness.kernel->read([](const Running* r) { return r->pending_actions.empty(); }));
}

TEST(InterpreterKernelDoor, InstanceHandlesGiveTheirInputsThroughTheDoor) {
  Harness harness;
  harness.kernel->edit([](Running* running) { running->instances[4]; });
  auto access = std::make_shared<KernelInstanceAccess>(harness.kernel);
  instance::InstanceHandle mounted(access, 4);
  instance::InstanceHandle missing(access, 5);
  EXPECT_EQ(mounted.set_local(0, "phase_local", json::JsonValue::from_number(2)), 1);
  EXPECT_EQ(missing.set_local(0, "phase_local", json::JsonValue::from_number(2)), 0);
  EXPECT_EQ(harness.kernel->read([](const Running* r) { return r->instances.at(4).locals.at("phase_local"); }),
            json::JsonValue::from_number(2));
  EXPECT_EQ(mounted.holds_node(1), 0);
  harness.kernel->shut_down();
  EXPECT_EQ(mounted.set_local(0, "phase_local", {}), 255);
  EXPECT_EQ(mounted.holds_node(1), 255);
  EXPECT_FALSE(mounted.complete(1));
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
