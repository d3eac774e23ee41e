#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/base/json_text.h"
#include "core/interpreter/src/expression/expression.h"
#include "core/interpreter/src/runtime/kernel/instance_access.h"

namespace tavrin::interpreter::kernel {
namespace {

using json::JsonValue;
namespace sd = screen_data;
namespace so = screen_data::session_output;

// A monotonic clock the test moves by hand.
class HandClock final : public KernelClock {
 public:
  ClockReading read() const override { return {1'700'000'000'000, seconds.load(), 0}; }
  std::atomic<std::uint64_t> seconds{100};
};

// The host requests the kernel hands out: the session's requests unboxed.
class HostLog final : public HostRequestHandler {
 public:
  void handle(std::uint8_t sub_kind, const Boxed& request) override {
    if (sub_kind == 0) {
      outputs.push_back(*std::static_pointer_cast<const sd::SessionOutput>(request));
    } else {
      others.push_back(sub_kind);
    }
  }
  template <class T>
  std::vector<T> all() const {
    std::vector<T> found;
    for (const auto& output : outputs) {
      if (const auto* it = std::get_if<T>(&output)) found.push_back(*it);
    }
    return found;
  }
  std::vector<sd::SessionOutput> outputs;
  std::vector<std::uint8_t> others;
};

class EmptyScope final : public expression::EvaluationScope {
 public:
  JsonValue resolve_path(const std::vector<expression::PathSegment>&) const override { return {}; }
};

// A program with instance 4 mounted (no window) whose screen declares the
// screen data of the source "feed", optionally after a start delay.
struct DataProgram {
  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
  std::shared_ptr<HostLog> host = std::make_shared<HostLog>();
  std::shared_ptr<std::vector<std::uint32_t>> numbers = std::make_shared<std::vector<std::uint32_t>>();
  std::shared_ptr<Kernel> kernel;
  std::shared_ptr<KernelInstanceAccess> access;

  explicit DataProgram(std::optional<std::pair<std::uint64_t, std::uint32_t>> delay = std::nullopt) {
    KernelSetup setup;
    setup.clock = clock;
    setup.host_requests = host;
    setup.definition = std::make_shared<DefinitionState>();
    setup.ports.deliver_event = [numbers = numbers](Running&, std::uint64_t, const InstanceEvent& event) {
      numbers->push_back(event.number);
      return std::vector<InstanceChange::Change>{};
    };
    kernel = Kernel::create(std::move(setup));
    access = std::make_shared<KernelInstanceAccess>(kernel);
    kernel->edit([&](Running* running) {
      running->instances[4].screen = "inbox";
      running->screen_sources->register_source("feed", sd::SourceTemplate{"/api/feed", {}});
      sd::ScreenDataMount mount;
      mount.data.emplace();
      mount.data->kind = "feed";
      mount.data->debounce = delay;
      InputEffects effects;
      const InputContext context{clock->read(), kernel.get()};
      EXPECT_EQ(running->mount_screen_data(4, std::move(mount), EmptyScope(), context, effects), 1);
      EXPECT_EQ(running->mount_screen_data(5, sd::ScreenDataMount{}, EmptyScope(), context, effects), 0)
          << "instance 5 is not mounted";
      // The mount's requests are carried out like any input's.
      for (KernelOutput& output : effects.take_outputs()) {
        if (auto* request = std::get_if<out::HostRequest>(&output.value)) {
          host->handle(request->sub_kind, request->request);
        }
      }
    });
  }

  std::uint8_t answer(std::uint64_t request, std::string text) {
    auto arrival = std::make_shared<const sd::ScreenDataArrival>(sd::arrival::Body{
        "etag", sd::CachePolicy::max_age(60, 0), *json::parse(text), std::make_shared<const std::string>(text)});
    return kernel->take_input(false, KernelInput{in::ScreenDataAnswer{request, arrival}});
  }
  std::optional<sd::InstanceView> view() {
    return kernel->read([](const Running* running) -> std::optional<sd::InstanceView> {
      return running->screen_data->instance_view(*running->instances.at(4).screen_data);
    });
  }
};

TEST(KernelScreenData, AnswersReachTheMountedInstanceAndItsListPages) {
  DataProgram program;
  ASSERT_EQ(program.host->all<so::FetchRequest>().size(), 1U);
  const auto first = program.host->all<so::FetchRequest>()[0].fetch;
  EXPECT_EQ(first.target, "/api/feed?_language=en");

  program.clock->seconds += 2;
  EXPECT_EQ(program.answer(first.request_id, R"({"items":[1,2],"cursor":"c2"})"), 1);
  EXPECT_TRUE(program.kernel->read([](const Running* running) { return running->instances.at(4).data_loaded; }));
  const auto timing = program.host->all<so::LoadTiming>();
  ASSERT_EQ(timing.size(), 1U);
  EXPECT_EQ(timing[0].request, (sd::Duration{2, 0})) << "the kernel's clock times the load";
  ASSERT_TRUE(program.view() && program.view()->data);
  EXPECT_EQ(json::to_text(std::get<JsonValue>(*program.view()->data)), R"({"items":[1,2],"cursor":"c2"})");

  // Scrolled near the end of the list: input 24 asks for the next page.
  instance::InstanceHandle handle(program.access, 4);
  EXPECT_EQ(handle.scroll_measured(40, 500, 100, 1), 0) << "far from the end";
  EXPECT_EQ(handle.scroll_measured(40, 150, 100, 1), 1);
  const auto fetches = program.host->all<so::FetchRequest>();
  ASSERT_EQ(fetches.size(), 2U);
  EXPECT_EQ(fetches[1].fetch.target, "/api/feed?cursor=c2&_language=en");
  EXPECT_EQ(handle.scroll_measured(40, 150, 100, 1), 0) << "one page at a time";
  EXPECT_EQ(program.answer(fetches[1].fetch.request_id, R"({"items":[3]})"), 1);
  EXPECT_EQ(json::to_text(std::get<JsonValue>(*program.view()->data)), R"({"items":[1,2,3]})");
  EXPECT_EQ(handle.scroll_measured(40, 150, 100, 1), 0) << "the last page has no cursor";

  // An answer the session cannot read is refused.
  EXPECT_EQ(program.kernel->take_input(false, KernelInput{in::ScreenDataAnswer{1, nullptr}}), 0);
}

TEST(KernelScreenData, ReloadsTimersAndUnmountsGoThroughTheSession) {
  DataProgram program({{0, 250'000'000}});
  EXPECT_TRUE(program.host->all<so::FetchRequest>().empty()) << "the start waits for its delay";
  const auto fire_start = [&] {
    const auto timer = program.kernel->read([](const Running* running) -> std::optional<std::uint64_t> {
      for (const auto& [id, entry] : running->timers) {
        if (std::holds_alternative<timer::ScreenData>(entry.value)) return id;
      }
      return std::nullopt;
    });
    ASSERT_TRUE(timer);
    EXPECT_EQ(program.kernel->take_input(false, KernelInput{in::TimerFired{*timer}}), 1);
  };
  fire_start();
  ASSERT_EQ(program.host->all<so::FetchRequest>().size(), 1U);
  const std::uint64_t first = program.host->all<so::FetchRequest>()[0].fetch.request_id;

  // Changed sources fetch again (after the delay) and acknowledge the
  // change.
  EXPECT_EQ(program.kernel->take_input(false, KernelInput{in::ScreenSourcesChanged{{"feed"}, true, 9}}), 1);
  fire_start();
  ASSERT_EQ(program.host->all<so::FetchTakeBack>().size(), 1U);
  EXPECT_EQ(program.host->all<so::FetchTakeBack>()[0].request_id, first);
  EXPECT_EQ(program.host->others, (std::vector<std::uint8_t>{3}));

  // The language reaches the requests made after it.
  EXPECT_EQ(program.kernel->take_input(false, KernelInput{in::SetScreenDataLanguage{"ko"}}), 1);
  EXPECT_EQ(program.kernel->take_input(false, KernelInput{in::RefreshScreenData{}}), 1);
  fire_start();
  const auto fetches = program.host->all<so::FetchRequest>();
  ASSERT_EQ(fetches.size(), 3U);
  EXPECT_EQ(fetches.back().fetch.target, "/api/feed?_language=ko");

  // Unmounting the instance releases its screen data: its fetch is taken
  // back and the session forgets it.
  EXPECT_EQ(program.kernel->take_input(false, KernelInput{in::UnmountInstance{4}}), 1);
  EXPECT_TRUE(program.kernel->read([](const Running* running) {
    return running->screen_data->instances().empty() && running->screen_data->loads_in_flight() == 0;
  }));
  EXPECT_EQ(program.host->all<so::FetchTakeBack>().back().request_id, fetches.back().fetch.request_id);
}

TEST(KernelScreenData, HeldNodesAndEventNumbersReachTheInstance) {
  DataProgram program;
  instance::InstanceHandle handle(program.access, 4);
  EXPECT_EQ(handle.holds_node(40), 0) << "no tree planned yet";

  auto tree = std::make_shared<instance::MountedInstance>();
  auto node = std::make_unique<instance::MountedNode>();
  node->render_id = 40;
  tree->root.content = std::move(node);
  program.kernel->edit([&](Running* running) { running->instances.at(4).tree = tree; });
  EXPECT_EQ(handle.holds_node(40), 1);
  EXPECT_EQ(handle.holds_node(41), 0);
  EXPECT_EQ(instance::InstanceHandle(program.access, 7).holds_node(40), 0) << "not mounted";
  EXPECT_EQ(handle.scroll_measured(41, 10, 100, 1), 0) << "a node the instance does not hold pages nothing";

  const auto event = std::make_shared<const InstanceEvent>(InstanceEvent{"press", {}, 0, std::nullopt});
  EXPECT_EQ(handle.deliver_event(40, event, 3), 1);
  EXPECT_EQ(*program.numbers, (std::vector<std::uint32_t>{3}));

  program.kernel->shut_down();
  EXPECT_EQ(handle.holds_node(40), 255);
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
