#include "core/client-protocol/stop_flag.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>

#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol {
namespace {

// An open file descriptor that closes itself when released.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool fd_is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(StopFlag, RunsStepsUntilStoppedAndReleasesRefusedOnes) {
  StopFlag flag;
  EXPECT_EQ(flag.run_unless_stopped([] { return 3; }), 3);
  EXPECT_TRUE(flag.run_unless_stopped([] {}));
  auto copy = flag;
  copy.stop();
  copy.stop();  // a second stop is the same as one
  EXPECT_TRUE(flag.is_stopped());

  const int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  std::atomic<bool> ran{false};
  auto refused = flag.run_unless_stopped([file = OwnedFd(fd), &ran] {
    ran = true;
    return ::write(file.get(), "x", 1);
  });
  EXPECT_EQ(refused, std::nullopt);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(fd_is_open(fd));  // the handle it was given is closed
}

TEST(StopFlag, AStepThatFailsReturnsItsErrorAndLeavesTheFlagRunning) {
  StopFlag flag;
  auto renamed = flag.run_unless_stopped([] {
    return std::rename("/nonexistent/tavrin-a", "/nonexistent/tavrin-b");
  });
  ASSERT_TRUE(renamed);
  EXPECT_NE(*renamed, 0);
  EXPECT_FALSE(flag.is_stopped());
}

TEST(StopFlag, StopWaitsForTheStepInProgressAndRefusesTheNextOne) {
  // A blocking job writes, then flushes; the stop arrives during the write.
  runtime::testing::TestRuntime rt;
  StopFlag flag;
  auto in_write = std::make_shared<std::latch>(1);
  auto finish_write = std::make_shared<std::latch>(1);
  auto stop_returned = std::make_shared<std::latch>(1);
  auto wrote = std::make_shared<std::atomic<bool>>(false);
  auto job = [flag, in_write, finish_write, stop_returned, wrote] {
    const bool write_ran = flag.run_unless_stopped([&] {
      in_write->count_down();
      finish_write->wait();
      *wrote = true;
    });
    stop_returned->wait();
    const bool flush_ran = flag.run_unless_stopped([] {});
    return std::make_pair(write_ran, flush_ran);
  };
  auto [result_tx, result_rx] = runtime::oneshot<std::pair<bool, bool>>();
  rt.handle().spawn([](decltype(job) j, runtime::OneshotSender<std::pair<bool, bool>> out) -> runtime::Async<void> {
    auto result = co_await runtime::run_blocking(std::move(j));
    (void)std::move(out).send(result.value_or(std::make_pair(false, false)));
  }(job, std::move(result_tx)));
  in_write->wait();
  std::atomic<bool> wrote_when_stop_returned{false};
  std::thread stopper([&] {
    flag.stop();
    wrote_when_stop_returned = wrote->load();
  });
  finish_write->count_down();
  stopper.join();
  EXPECT_TRUE(wrote_when_stop_returned);  // stop waited for the write
  stop_returned->count_down();
  EXPECT_EQ(result_rx.blocking_recv(), std::make_pair(true, false));
}

TEST(StopFlag, TwoJobsNeverInterleaveTheirGuardedSteps) {
  StopFlag flag;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto worker = [&] {
    for (int i = 0; i < 2000; ++i) {
      (void)flag.run_unless_stopped([&] {
        if (inside.fetch_add(1) != 0) overlapped = true;
        inside.fetch_sub(1);
      });
    }
  };
  std::thread a(worker);
  std::thread b(worker);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace tavrin::client_protocol
