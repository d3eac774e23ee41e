#include "native/boundary/drawing_queue.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <thread>
#include <vector>

namespace tavrin::boundary {
namespace {

// An eventfd the test owns; `wakes()` reads (and clears) the posted count.
class WakeFd {
 public:
  WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeFd() { ::close(fd_); }
  [[nodiscard]] int fd() const { return fd_; }
  std::uint64_t wakes() {
    std::uint64_t count = 0;
    if (::read(fd_, &count, sizeof count) != sizeof count) return 0;
    return count;
  }

 private:
  int fd_;
};

// A wake eventfd numbered above 255 gets the wake itself; the descriptor
// that its low byte names gets nothing.
TEST(DrawingQueue, TheWakeGoesToAHighDescriptorWhole) {
  WakeFd low_byte;
  WakeFd original;
  const int high = ::fcntl(original.fd(), F_DUPFD_CLOEXEC, 256 + low_byte.fd());
  ASSERT_GE(high, 256);
  ASSERT_EQ(high & 0xFF, low_byte.fd() & 0xFF) << "the descriptor's low byte names the other eventfd";
  DrawingQueue queue(high, 0x8001);
  queue.push_one_shot([] {});
  EXPECT_EQ(original.wakes(), 1u);
  EXPECT_EQ(low_byte.wakes(), 0u);
  ::close(high);
}

TEST(DrawingQueueDeathTest, DrainOnAnotherThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WakeFd wake;
  DrawingQueue queue(wake.fd(), 0x8001);
  EXPECT_DEATH(std::thread([&] { (void)queue.drain(); }).join(),
               "the core takes DrawingQueue::drain on the thread that started it: DrawingQueue belongs to thread");
}

TEST(DrawingQueue, TwoPushesFromTwoThreadsPostOneWake) {
  WakeFd wake;
  DrawingQueue queue(wake.fd(), 0x8001);
  std::barrier together(2);
  auto pusher = [&] {
    together.arrive_and_wait();
    queue.push_one_shot([] {});
  };
  std::thread a(pusher), b(pusher);
  a.join();
  b.join();
  EXPECT_EQ(wake.wakes(), 1u);
  EXPECT_EQ(queue.drain().size(), 2u);
}

TEST(DrawingQueue, PushWhileJobsRunPostsANewWakeForTheNextTake) {
  WakeFd wake;
  DrawingQueue queue(wake.fd(), 0x8001);
  Surfaces surfaces;
  std::vector<int> ran;
  queue.push_one_shot([&] {
    ran.push_back(1);
    queue.push_one_shot([&] { ran.push_back(2); });
  });
  EXPECT_EQ(wake.wakes(), 1u);
  DrawingQueue::run(queue.drain(), surfaces);
  EXPECT_EQ(ran, (std::vector<int>{1}));
  EXPECT_EQ(wake.wakes(), 1u);
  DrawingQueue::run(queue.drain(), surfaces);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(DrawingQueue, FailedPostIsRetriedByTheNextPushAndKeepsOrder) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);  // a closed descriptor: the post fails
  DrawingQueue broken(fds[1], 0x8001);
  Surfaces surfaces;
  std::vector<int> ran;
  broken.push_one_shot([&] { ran.push_back(1); });
  broken.push_one_shot([&] { ran.push_back(2); });
  DrawingQueue::run(broken.drain(), surfaces);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  ::close(fds[0]);

  // With a working wake: the flag was cleared by the failure, so a later
  // push posts again.
  WakeFd wake;
  DrawingQueue queue(wake.fd(), 0x8001);
  queue.push_one_shot([] {});
  queue.push_one_shot([] {});
  EXPECT_EQ(wake.wakes(), 1u);
}

TEST(DrawingQueue, CallbackMessagesReachTheSurfacesInOrder) {
  WakeFd wake;
  DrawingQueue queue(wake.fd(), 0x8001);
  Surfaces surfaces;
  surfaces.push(drawing_wire::ToDrawing(drawing_wire::AccountEnded{}));
  queue.push_callback([] { return std::optional<drawing_wire::ToDrawing>(drawing_wire::ToDrawing(drawing_wire::AnswerLinkReceived{})); });
  queue.push_callback([] { return std::optional<drawing_wire::ToDrawing>(); });
  DrawingQueue::run(queue.drain(), surfaces);
  const auto batch = surfaces.collect(std::nullopt);
  ASSERT_EQ(batch.messages.size(), 2u);
  EXPECT_EQ(batch.messages[0].kind(), 5u);
  EXPECT_EQ(batch.messages[1].kind(), 61u);
  EXPECT_TRUE(surfaces.collect(std::nullopt).messages.empty());
}

// The app core's port queues its slots among the other jobs, in posting
// order, and a slot posted from another thread wakes the desktop once.
TEST(DrawingQueue, PortSlotsRunInPostingOrderOnTheTakingThread) {
  WakeFd wake;
  auto queue = std::make_shared<DrawingQueue>(wake.fd(), 0x8001);
  DrawingQueuePort port(queue);
  Surfaces surfaces;
  std::vector<int> ran;
  std::thread::id ran_on;
  queue->push_one_shot([&] { ran.push_back(1); });
  std::thread poster([&] {
    port.post(app_binding::UiThreadJobSlot::filled([&] {
      ran.push_back(2);
      ran_on = std::this_thread::get_id();
    }));
  });
  poster.join();
  queue->push_one_shot([&] { ran.push_back(3); });
  EXPECT_EQ(wake.wakes(), 1u);
  DrawingQueue::run(queue->drain(), surfaces);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// Once the session's queue is gone, a posted slot is released unrun: its
// job's values are freed and nothing reaches a dead queue.
TEST(DrawingQueue, PortReleasesSlotsAfterTheQueueIsGone) {
  WakeFd wake;
  auto queue = std::make_shared<DrawingQueue>(wake.fd(), 0x8001);
  DrawingQueuePort port(queue);
  queue.reset();
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  bool ran = false;
  port.post(app_binding::UiThreadJobSlot::filled([&ran, held = std::move(held)] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(wake.wakes(), 0u);
}

}  // namespace
}  // namespace tavrin::boundary
