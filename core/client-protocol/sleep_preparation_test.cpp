#include "core/client-protocol/sleep_preparation.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

class NoBatches final : public telemetry_uploader::UploaderLogic {
 public:
  void take_pending(std::vector<storage::PendingReport>) override {}
  void flush_step() override {}
};

struct SleepFixture {
  runtime::testing::TestRuntime rt;
  std::shared_ptr<RuntimeHandle> handle;
  SleepFixture() {
    auto guard = rt.runtime->enter();
    handle = RuntimeHandle::start(RuntimeConfig{}, rt.handle());
  }
};

TEST(SleepPreparation, ACallThatNeverSettlesUsesTheWholeLimit) {
  SleepFixture f;
  auto [uploader, commands] = runtime::unbounded_channel<telemetry_uploader::UploaderCommand>();
  int hang_ups = 0;
  SleepPorts ports;
  ports.hang_up = [&hang_ups] { ++hang_ups; };
  ports.call_settled = [] { return runtime::pending(); };
  ports.uploader.emplace(uploader);
  SleepOutcome outcome;
  auto task = f.rt.handle().spawn([](std::shared_ptr<RuntimeShared> shared, SleepPorts ports,
                                     SleepOutcome* out) -> runtime::Async<void> {
    *out = co_await prepare_for_sleep(std::move(shared), std::move(ports));
  }(f.handle->shared(), ports, &outcome));
  ASSERT_TRUE(f.rt.clock->wait_for_sleepers(1));
  EXPECT_EQ(hang_ups, 1);
  EXPECT_TRUE(f.handle->shared()->host_state().suspended);
  f.rt.clock->advance(std::chrono::milliseconds(1499));
  EXPECT_FALSE(task.is_finished());
  f.rt.clock->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(task.join_blocking(std::chrono::seconds(20)).has_value());
  EXPECT_FALSE(outcome.call_settled);
  // The flush had no time left and nobody answered it.
  EXPECT_FALSE(outcome.flushed.has_value());
  // Both flushes reached the uploader: the first without an acknowledgement.
  auto first = commands.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(std::get<telemetry_uploader::command::Flush>(*first).acknowledgement.has_value());
  EXPECT_TRUE(commands.try_recv().has_value());
}

TEST(SleepPreparation, ASettledCallLeavesTheFlushItsTime) {
  SleepFixture f;
  testing::TempDir dir;
  auto [uploader, commands] = runtime::unbounded_channel<telemetry_uploader::UploaderCommand>();
  auto task = f.rt.handle().spawn(
      telemetry_uploader::run(dir.path(), nullptr, std::move(commands), std::make_shared<NoBatches>()));
  SleepPorts ports;
  ports.uploader.emplace(uploader);
  const auto outcome = f.rt.run(prepare_for_sleep(f.handle->shared(), std::move(ports)));
  EXPECT_TRUE(outcome.call_settled);
  EXPECT_EQ(outcome.flushed, std::optional<std::uint8_t>(telemetry_uploader::kFolderUsable));
  { auto gone = std::move(uploader); }
  EXPECT_TRUE(task.join_blocking(std::chrono::seconds(20)).has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
