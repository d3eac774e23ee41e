#include "core/client-protocol/telemetry_pending.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::telemetry_uploader {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The batching logic of the test: each flush cuts two batches, queued as
// writes on the uploader's channel.
class TwoBatches final : public UploaderLogic {
 public:
  std::mutex mutex;
  std::vector<std::string> taken;
  std::optional<runtime::UnboundedSender<UploaderCommand>> sender;
  int flushes = 0;

  void take_pending(std::vector<storage::PendingReport> reports) override {
    std::lock_guard lock(mutex);
    for (const auto& report : reports) taken.push_back(report.name);
  }
  void flush_step() override {
    std::lock_guard lock(mutex);
    ++flushes;
    for (int i = 0; i < 2; ++i) {
      const std::string name = "batch-" + std::to_string(flushes) + "-" + std::to_string(i) + ".json";
      (void)sender->send(command::Write{name, {'[', ']'}});
    }
  }
};

TEST(TelemetryUploaderTask, AcknowledgesAFlushAfterItsWrites) {
  runtime::testing::TestRuntime rt;
  TempDir dir;
  write_text(dir / "client-protocol" / "telemetry-pending" / "old.json", "[1]");
  write_text(dir / "client-protocol" / "telemetry-pending" / "stray.log", "");
  auto logic = std::make_shared<TwoBatches>();
  auto [sender, receiver] = runtime::unbounded_channel<UploaderCommand>();
  logic->sender.emplace(sender);
  std::vector<std::string> observed;
  auto task = rt.handle().spawn(run(dir / "client-protocol",
                                              [&observed](std::string path) { observed.push_back(std::move(path)); },
                                              std::move(receiver), logic));

  auto [ack, acked] = runtime::oneshot<std::uint8_t>();
  ASSERT_TRUE(sender.send(command::Flush{std::move(ack)}));
  EXPECT_EQ(acked.blocking_recv(), std::optional<std::uint8_t>(kFolderUsable));
  const auto folder = dir / "client-protocol" / "telemetry-pending";
  // The acknowledgement came after both batches were on the disk.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"batch-1-0.json", "batch-1-1.json", "old.json"}));
  EXPECT_EQ(read_text(folder / "batch-1-1.json"), "[]");
  {
    std::lock_guard lock(logic->mutex);
    EXPECT_EQ(logic->taken, std::vector<std::string>{"old.json"});
  }
  EXPECT_EQ(observed, std::vector<std::string>{folder.string()});

  ASSERT_TRUE(sender.send(command::Remove{"old.json"}));
  ASSERT_TRUE(sender.send(command::Clear{}));
  auto [ack2, acked2] = runtime::oneshot<std::uint8_t>();
  ASSERT_TRUE(sender.send(command::Flush{std::move(ack2)}));
  EXPECT_EQ(acked2.blocking_recv(), std::optional<std::uint8_t>(kFolderUsable));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"batch-2-0.json", "batch-2-1.json"}));

  // The task ends once every sender is gone.
  logic->sender.reset();
  { auto gone = std::move(sender); }
  EXPECT_TRUE(task.join_blocking(std::chrono::seconds(20)).has_value());
}

TEST(TelemetryUploaderTask, AnUnusableFolderStillAcknowledgesWithItsFailure) {
  runtime::testing::TestRuntime rt;
  TempDir dir;
  // The client folder is a file: the pending folder cannot be made.
  write_text(dir / "client-protocol", "not a folder");
  auto logic = std::make_shared<TwoBatches>();
  auto [sender, receiver] = runtime::unbounded_channel<UploaderCommand>();
  logic->sender.emplace(sender);
  auto task = rt.handle().spawn(run(dir / "client-protocol", nullptr, std::move(receiver), logic));
  auto [ack, acked] = runtime::oneshot<std::uint8_t>();
  ASSERT_TRUE(sender.send(command::Flush{std::move(ack)}));
  const auto kind = acked.blocking_recv();
  ASSERT_TRUE(kind.has_value());
  EXPECT_NE(*kind, kFolderUsable);
  EXPECT_EQ(*kind, ENOTDIR);
  logic->sender.reset();
  { auto gone = std::move(sender); }
  EXPECT_TRUE(task.join_blocking(std::chrono::seconds(20)).has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol::telemetry_uploader
