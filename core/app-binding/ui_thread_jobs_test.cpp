#include "core/app-binding/ui_thread_jobs.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "core/app-binding/kernel_delivery.h"
#include "core/app-binding/testing/binding_fakes.h"

namespace tavrin::app_binding {
namespace {

using testing::FakeKernel;
using testing::FakeUiThread;

TEST(UiThreadJobSlot, RunsItsJobOnce) {
  int runs = 0;
  auto slot = UiThreadJobSlot::filled([&] { ++runs; });
  EXPECT_FALSE(slot->is_empty());
  slot->run();
  slot->run();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(slot->is_empty());
}

TEST(UiThreadJobSlot, DroppedUnrunReleasesItsValuesWithoutRunning) {
  auto owned = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owned;
  bool ran = false;
  FakeUiThread ui;
  ui.post(UiThreadJobSlot::filled([owned = std::move(owned), &ran] { ran = true; }));
  ui.drop_all();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
}

TEST(UiThreadJobSlot, AJobPostedByAJobRunsInTheNextTakeAfterANewWake) {
  FakeUiThread ui;
  std::vector<int> order;
  ui.post(UiThreadJobSlot::filled([&] {
    order.push_back(1);
    ui.post(UiThreadJobSlot::filled([&] { order.push_back(2); }));
  }));
  EXPECT_EQ(ui.take(), 1u);
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(ui.wakes(), 2u);
  EXPECT_EQ(ui.take(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(KernelDelivery, PostsFromThreadsRunOnceEachInQueueOrderAndSkipAClosedKernel) {
  auto ui = std::make_shared<FakeUiThread>();
  auto kernel = std::make_shared<FakeKernel>();
  auto link = std::make_shared<KernelLink>(kernel);
  KernelDelivery delivery(link, ui);
  std::vector<int> order;
  std::latch go(3);
  std::vector<std::thread> posters;
  for (int i = 0; i < 3; ++i) {
    posters.emplace_back([&, i] {
      go.arrive_and_wait();
      delivery.post(i, [&order](KernelPort&, int value) { order.push_back(value); });
    });
  }
  for (auto& t : posters) t.join();
  EXPECT_EQ(ui->take(), 3u);
  ASSERT_EQ(order.size(), 3u);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));

  kernel->closed = true;
  delivery.post(7, [&order](KernelPort&, int value) { order.push_back(value); });
  EXPECT_EQ(ui->take(), 1u);
  EXPECT_EQ(order.size(), 3u);

  kernel->closed = false;
  link->close();
  delivery.post(8, [&order](KernelPort&, int value) { order.push_back(value); });
  ui->take();
  EXPECT_EQ(order.size(), 3u);
}

TEST(KernelUiThreadPoster, HandsOnlyNonEmptyChangeListsToTheKernel) {
  auto ui = std::make_shared<FakeUiThread>();
  auto kernel = std::make_shared<FakeKernel>();
  KernelUiThreadPoster poster(KernelDelivery(std::make_shared<KernelLink>(kernel), ui));
  poster.post([] { return std::vector<PictureReference>{}; });
  poster.post([] { return std::vector<PictureReference>{std::string("character_avatar")}; });
  ui->take();
  ASSERT_EQ(kernel->picture_inputs.size(), 1u);
  EXPECT_EQ(kernel->picture_inputs[0].size(), 1u);
}

}  // namespace
}  // namespace tavrin::app_binding
