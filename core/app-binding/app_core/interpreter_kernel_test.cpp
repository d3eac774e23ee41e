#include "core/app-binding/app_core/interpreter_kernel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/app-binding/app_core/testing/posted_jobs.h"
#include "core/app-binding/ui_thread_jobs.h"
#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/runtime/clock.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;
namespace ik = interpreter::kernel;

// The UI thread's queue; the test thread plays the UI thread.
using UiQueue = testing::PostedJobs;

class BytesOutput final : public WindowOutput {
 public:
  std::uint64_t window() const override { return 1; }
  void send_render(const std::vector<std::uint8_t>& bytes) override { sent.push_back(bytes); }
  std::vector<std::vector<std::uint8_t>> sent;
};

std::shared_ptr<ik::DefinitionState> loaded() {
  return std::make_shared<ik::DefinitionState>();
}

TEST(InterpreterKernelInAppCore, ProgramTimersFireOnTheUiThreadAndStopEndsTheTimerThread) {
  auto ui = std::make_shared<UiQueue>(20s);
  InterpreterKernelParts parts;
  parts.drawing_thread = ui;
  parts.definition = loaded();
  int ticks = 0;
  parts.ports.seen_tick = [&ticks](ik::Running&, const ik::ClockReading&) {
    return ticks++ == 0 ? std::optional<std::pair<std::uint64_t, std::uint32_t>>({0, 0}) : std::nullopt;
  };
  auto kernel = InterpreterKernel::start(std::move(parts));
  ASSERT_TRUE(kernel);
  kernel->set_app_activity(1);
  EXPECT_EQ(kernel->window_state_byte(), 1);
  EXPECT_EQ(kernel->program()->read([](const ik::Running* r) { return r->timers.size(); }), 1u);
  // The due callback reaches the UI thread and gives the kernel its timer.
  ASSERT_TRUE(ui->run_one());
  EXPECT_TRUE(kernel->program()->read([](const ik::Running* r) { return r->timers.empty(); }));

  auto ending = kernel->stop_timers();
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->name(), "interpreter-timers");
  auto clock = runtime::ManualClock::create();
  EXPECT_EQ(ending->wait_until(*clock, clock->now() + 1s), std::nullopt);
}

TEST(InterpreterKernelInAppCore, WindowsOpenOnlyWithALoadedDefinitionAndTheirChangesReachTheOutput) {
  InterpreterKernelParts parts;
  parts.ports.first_render = [](const ik::Running&, std::uint64_t, const ik::WindowState& window) {
    return std::optional<ik::WindowRender>(
        ik::WindowRender{{}, {}, {28, 2, static_cast<std::uint8_t>(window.record.metrics.width)}});
  };
  auto bare = InterpreterKernel::start(parts);
  auto output = std::make_shared<BytesOutput>();
  // Without a definition the program refuses windows.
  EXPECT_FALSE(bare->open_window(1, {7, 5, {}, {}}, output));
  parts.definition = loaded();
  auto kernel = InterpreterKernel::start(parts);
  ASSERT_TRUE(kernel->open_window(1, {7, 5, {}, {}}, output));
  EXPECT_FALSE(kernel->open_window(1, {7, 5, {}, {}}, output));
  EXPECT_EQ(output->sent, (std::vector<std::vector<std::uint8_t>>{{28, 2, 7}}));
  EXPECT_EQ(kernel->window_ids(), std::vector<std::uint64_t>{1});
  EXPECT_EQ(kernel->shell_window_ids(), std::vector<std::uint64_t>{1});
  kernel->set_pane_width(1, true, 320);
  EXPECT_EQ(kernel->pane_width(1), 320);
  kernel->close_window(1);
  EXPECT_TRUE(kernel->window_ids().empty());
  EXPECT_FALSE(kernel->is_closed());
}

// The program starts without a definition: it reads as "no program" and takes
// no window until the delivery hands it one.
TEST(InterpreterKernelInAppCore, ADeliveredDefinitionLetsWindowsOpen) {
  auto kernel = InterpreterKernel::start(InterpreterKernelParts{});
  ASSERT_TRUE(kernel);
  EXPECT_EQ(kernel->window_state_byte(), 2);
  EXPECT_FALSE(kernel->open_window(1, {7, 5, {}, {}}, nullptr));
  EXPECT_FALSE(kernel->deliver_definition(nullptr));
  EXPECT_TRUE(kernel->deliver_definition(std::make_shared<interpreter::compile::LoadedDefinition>()));
  EXPECT_EQ(kernel->window_state_byte(), 0);
  EXPECT_TRUE(kernel->open_window(1, {7, 5, {}, {}}, nullptr));
  EXPECT_EQ(kernel->window_ids(), std::vector<std::uint64_t>{1});
  (void)kernel->stop_timers();
  EXPECT_TRUE(kernel->is_closed());
  EXPECT_TRUE(kernel->window_ids().empty());
}

}  // namespace
}  // namespace tavrin::app_core
