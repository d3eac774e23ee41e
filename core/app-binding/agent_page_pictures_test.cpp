#include "core/app-binding/agent_page_pictures.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "core/app-binding/picture_store.h"
#include "core/app-binding/testing/binding_fakes.h"
#include "core/app-binding/testing/picture_fakes.h"
#include "core/runtime/clock.h"

namespace tavrin::app_binding {
namespace {

using testing::FakeAgentPages;
using testing::FakeFolderService;
using testing::FakeKernel;
using testing::FakeLoader;
using testing::FakeUiThread;

class AgentPagePicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    made = PictureStore::create(std::make_shared<KernelUiThreadPoster>(KernelDelivery(link, ui)),
                                runtime::ManualClock::create(), nullptr, folders, "/data");
    store = made.store;
  }
  void attach() { store->attach({loader, nullptr, nullptr, nullptr, pages, nullptr}); }
  std::shared_ptr<AgentPageStand> stand(const std::string& address) {
    return PictureStore::stand_pictures(store, address);
  }
  // The pages the loader was last told.
  std::vector<std::string> last_told_pages() {
    std::vector<std::string> told;
    for (const auto& item : loader->wants.back()) {
      if (item.kind == LoaderItem::Kind::AgentPage) told.push_back(item.text);
    }
    return told;
  }

  std::shared_ptr<FakeUiThread> ui = std::make_shared<FakeUiThread>();
  std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
  std::shared_ptr<KernelLink> link = std::make_shared<KernelLink>(kernel);
  std::shared_ptr<FakeFolderService> folders = std::make_shared<FakeFolderService>();
  std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
  std::shared_ptr<FakeAgentPages> pages = std::make_shared<FakeAgentPages>();
  PictureStore::Made made;
  std::shared_ptr<PictureStore> store;
};

TEST_F(AgentPagePicturesTest, PageKeysAreWebAddressesOfEitherCase) {
  attach();
  struct Case {
    std::string address;
    bool live;
  };
  const std::vector<Case> cases = {
      {"https://pages.test/a", true}, {"HTTPS://pages.test/a", true}, {"Http://", true},
      {"ftp://pages.test/a", false},  {"pages.test", false},          {"", false},
  };
  for (const auto& c : cases) {
    const auto made_stand = stand(c.address);
    EXPECT_EQ(!made_stand->is_closed(), c.live) << c.address;
    if (c.live) {
      EXPECT_EQ(made_stand->key(), c.address);
    }
    if (!c.live) {
      EXPECT_TRUE(made_stand->watch()->read().closed);
      EXPECT_EQ(made_stand->watch()->read().value, StandWatch::kAbsent);
    }
  }
}

TEST_F(AgentPagePicturesTest, AStandOfADetachedOrMissingStoreIsClosedAndLetsNothingGo) {
  auto closed = stand("https://pages.test/a");
  EXPECT_TRUE(closed->is_closed());
  EXPECT_FALSE(closed->picture_file("x").has_value());
  closed.reset();
  EXPECT_EQ(ui->queued(), 0u);
  std::weak_ptr<PictureStore> gone;
  EXPECT_TRUE(PictureStore::stand_pictures(gone, "https://pages.test/a")->is_closed());
}

TEST_F(AgentPagePicturesTest, TheWatchStartsWithTheSourcesAnswer) {
  auto handle = std::make_shared<int>(3);
  pages->states["https://a.test"] = {AgentPageState::Kind::Available, nullptr};
  pages->states["https://p.test"] = {AgentPageState::Kind::Pending, handle};
  attach();
  EXPECT_EQ(stand("https://a.test")->watch()->read().value, StandWatch::kAvailable);
  const auto pending = stand("https://p.test");
  EXPECT_EQ(pending->watch()->read().value, StandWatch::kPending);
  EXPECT_EQ(pending->watch()->read().pending, handle);
  EXPECT_EQ(stand("https://none.test")->watch()->read().value, StandWatch::kAbsent);
  EXPECT_EQ(pending->picture_file("logo")->file.path, "https://p.test#logo");
}

TEST_F(AgentPagePicturesTest, ManyStandsQueueOneRefreshAndTheLoaderHearsThePages) {
  attach();
  const auto told_before = loader->wants.size();
  std::vector<std::shared_ptr<AgentPageStand>> stands;
  for (int i = 0; i < 5; ++i) stands.push_back(stand("https://a.test/" + std::to_string(i % 2)));
  EXPECT_EQ(ui->queued(), 1u);
  ui->take();
  EXPECT_TRUE(kernel->picture_inputs.empty());
  ASSERT_EQ(loader->wants.size(), told_before + 1);
  EXPECT_EQ(last_told_pages(), (std::vector<std::string>{"https://a.test/0", "https://a.test/1"}));
  // Stand numbers count from 0 per attach.
  EXPECT_EQ(stands[0]->number(), 0u);
  EXPECT_EQ(stands[4]->number(), 4u);
}

TEST_F(AgentPagePicturesTest, LettingGoTheLastStandOfAPageRemovesIt) {
  attach();
  auto first = stand("https://a.test");
  auto second = stand("https://a.test");
  ui->take();
  const auto told = loader->wants.size();
  auto first_watch = first->watch();
  first.reset();
  EXPECT_TRUE(first_watch->read().closed);
  EXPECT_FALSE(second->watch()->read().closed);
  ui->take();
  // The page stays stood: the set is unchanged, so the loader hears nothing.
  EXPECT_EQ(loader->wants.size(), told);
  second.reset();
  ui->take();
  ASSERT_EQ(loader->wants.size(), told + 1);
  EXPECT_TRUE(last_told_pages().empty());
}

TEST_F(AgentPagePicturesTest, ChangedAddressesWakeTheWatchesOfTheirPage) {
  pages->states["https://a.test"] = {AgentPageState::Kind::Pending, std::make_shared<int>(1)};
  attach();
  auto one = stand("https://a.test");
  auto two = stand("https://a.test");
  auto other = stand("https://b.test");
  int woken = 0;
  const auto seen = one->watch()->read().version;
  one->watch()->when_changed(seen, [&woken] { ++woken; });
  EXPECT_EQ(woken, 0);
  pages->states["https://a.test"] = {AgentPageState::Kind::Available, nullptr};
  loader->listener({"https://a.test"});
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(one->watch()->read().value, StandWatch::kAvailable);
  EXPECT_EQ(two->watch()->read().value, StandWatch::kAvailable);
  EXPECT_EQ(other->watch()->read().value, StandWatch::kAbsent);
  // Asking with an older version wakes at once.
  one->watch()->when_changed(seen, [&woken] { ++woken; });
  EXPECT_EQ(woken, 2);
}

TEST_F(AgentPagePicturesTest, DetachClosesEveryStandAndLettingItGoAfterwardsDoesNothing) {
  attach();
  auto live = stand("https://a.test");
  ui->take();
  int woken = 0;
  live->watch()->when_changed(live->watch()->read().version, [&woken] { ++woken; });
  store->detach();
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(live->watch()->read().closed);
  attach();
  // The same page under the same stand number, in the new attach.
  auto fresh = stand("https://a.test");
  EXPECT_EQ(fresh->number(), live->number());
  ui->take();
  const auto told = loader->wants.size();
  live.reset();  // of the older attach: nothing
  EXPECT_EQ(ui->queued(), 0u);
  EXPECT_FALSE(fresh->watch()->read().closed);
  EXPECT_EQ(loader->wants.size(), told);
  EXPECT_EQ(last_told_pages(), std::vector<std::string>{"https://a.test"});
}

TEST_F(AgentPagePicturesTest, StandsLetGoOnOtherThreadsWhileTheUiThreadStandsMore) {
  attach();
  constexpr int kStands = 64;
  std::vector<std::shared_ptr<AgentPageStand>> stands;
  for (int i = 0; i < kStands; ++i) stands.push_back(stand("https://a.test/" + std::to_string(i % 4)));
  std::latch start(2);
  std::thread dropper([&] {
    start.arrive_and_wait();
    for (auto& held : stands) held.reset();
  });
  start.arrive_and_wait();
  std::vector<std::shared_ptr<AgentPageStand>> kept;
  for (int i = 0; i < 16; ++i) {
    kept.push_back(stand("https://b.test"));
    ui->take();
  }
  dropper.join();
  ui->take();
  EXPECT_EQ(last_told_pages(), std::vector<std::string>{"https://b.test"});
}

}  // namespace
}  // namespace tavrin::app_binding
