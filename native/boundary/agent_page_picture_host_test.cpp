#include "native/boundary/agent_page_picture_host.h"

#include <gtest/gtest.h>

#include "core/app-binding/picture_store.h"
#include "core/app-binding/testing/binding_fakes.h"
#include "core/app-binding/testing/picture_fakes.h"
#include "core/base/json_text.h"
#include "core/runtime/clock.h"

namespace tavrin::boundary {
namespace {

using app_binding::AgentPageState;
using app_binding::LoaderItem;
using app_binding::PictureStore;
using drawing_wire::PagePicturePlace;

constexpr std::string_view kTwoPictures = R"([
  {"type": "figure", "media": "https://pics.test/ready.png"},
  {"type": "prose", "markdown": "between"},
  {"type": "figure", "media": "https://pics.test/later.png"}
])";

// A real picture store with an account attached whose page source answers
// from `pages`; the loader hears which picture addresses stand.
class AgentPagePictureHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    made = PictureStore::create(
        std::make_shared<app_binding::KernelUiThreadPoster>(app_binding::KernelDelivery(link, ui)),
        runtime::ManualClock::create(), nullptr, folders, "/data");
    pages->states["https://pics.test/ready.png"] = {AgentPageState::Kind::Available, nullptr};
    pages->states["https://pics.test/later.png"] = {AgentPageState::Kind::Pending, std::make_shared<int>(1)};
    made.store->attach({loader, nullptr, nullptr, nullptr, pages, nullptr});
    ui->take();
  }

  std::shared_ptr<const app_core::AgentPagePictureSet> page(std::string_view text) {
    auto blocks = json::parse_text(text);
    EXPECT_TRUE(blocks.has_value());
    return std::make_shared<app_core::AgentPagePictureSet>(*blocks, made.store);
  }

  // The addresses the loader was last told stand, after the store's refresh.
  std::vector<std::string> stood_addresses() {
    ui->take();
    std::vector<std::string> told;
    if (loader->wants.empty()) return told;
    for (const auto& item : loader->wants.back()) {
      if (item.kind == LoaderItem::Kind::AgentPage) told.push_back(item.text);
    }
    return told;
  }

  std::shared_ptr<app_binding::testing::FakeUiThread> ui = std::make_shared<app_binding::testing::FakeUiThread>();
  std::shared_ptr<app_binding::testing::FakeKernel> kernel = std::make_shared<app_binding::testing::FakeKernel>();
  std::shared_ptr<app_binding::KernelLink> link = std::make_shared<app_binding::KernelLink>(kernel);
  std::shared_ptr<app_binding::testing::FakeFolderService> folders =
      std::make_shared<app_binding::testing::FakeFolderService>();
  std::shared_ptr<app_binding::testing::FakeLoader> loader = std::make_shared<app_binding::testing::FakeLoader>();
  std::shared_ptr<app_binding::testing::FakeAgentPages> pages =
      std::make_shared<app_binding::testing::FakeAgentPages>();
  PictureStore::Made made;
  AgentPagePictureHost host;
};

TEST_F(AgentPagePictureHostTest, APictureStandsOnlyWhenWantedAtAPlaceItsPageNamesIt) {
  host.stand(1, page(kTwoPictures), std::nullopt);
  EXPECT_TRUE(stood_addresses().empty()) << "standing the page stands no picture yet";
  const std::vector<std::pair<std::uint64_t, PagePicturePlace>> names_nothing = {
      {1, {1, std::nullopt}},  // the prose block
      {1, {0, 0U}},            // an item of a block that has none
      {1, {9, std::nullopt}},  // past the page's blocks
      {2, {0, std::nullopt}},  // a number the desktop never stood
  };
  for (const auto& [number, place] : names_nothing) host.wanted(number, place);
  EXPECT_TRUE(stood_addresses().empty());
  host.wanted(1, {2, std::nullopt});
  host.wanted(1, {2, std::nullopt});
  EXPECT_EQ(stood_addresses(), (std::vector<std::string>{"https://pics.test/later.png"}));
}

TEST_F(AgentPagePictureHostTest, TheAskedPictureIsItsFileOnlyOnceItsPageCanBeRead) {
  host.stand(3, page(kTwoPictures), std::string("sheets/habits"));
  const auto ready = host.ready_picture(3, {0, std::nullopt});
  ASSERT_TRUE(ready.has_value()) << "asking stands a picture that was not wanted yet";
  EXPECT_EQ(ready->file.path, "https://pics.test/ready.png#https://pics.test/ready.png");
  EXPECT_EQ(ready->format, 1);
  EXPECT_FALSE(host.ready_picture(3, {2, std::nullopt}).has_value()) << "pending";
  EXPECT_FALSE(host.ready_picture(3, {1, std::nullopt}).has_value()) << "no picture there";
  EXPECT_FALSE(host.ready_picture(4, {0, std::nullopt}).has_value()) << "no page under 4";
  host.let_go(3);
  EXPECT_FALSE(host.ready_picture(3, {0, std::nullopt}).has_value());
}

TEST_F(AgentPagePictureHostTest, StandsGoWithTheirPageItsReplacementOrAnUnreadablePicture) {
  host.stand(1, page(kTwoPictures), std::nullopt);
  host.wanted(1, {0, std::nullopt});
  host.wanted(1, {2, std::nullopt});
  EXPECT_EQ(stood_addresses().size(), 2U);

  // The desktop could not read one: its stand goes, and wanting it again
  // stands it afresh.
  host.unreadable(1, {2, std::nullopt});
  EXPECT_EQ(stood_addresses(), (std::vector<std::string>{"https://pics.test/ready.png"}));
  host.wanted(1, {2, std::nullopt});
  EXPECT_EQ(stood_addresses().size(), 2U);

  // A page standing afresh under the number keeps only what it names.
  host.stand(1, page(R"([{"type": "figure", "media": "https://pics.test/ready.png"}])"), std::nullopt);
  host.wanted(1, {0, std::nullopt});
  EXPECT_EQ(stood_addresses(), (std::vector<std::string>{"https://pics.test/ready.png"}));

  host.let_go(1);
  host.let_go(1);
  host.let_go(7);
  EXPECT_TRUE(stood_addresses().empty());
  EXPECT_EQ(host.pages(), 0U);
}

TEST_F(AgentPagePictureHostTest, AHeldPageAnswersItsControlPathAndNoOtherDoes) {
  host.stand(1, page("[]"), std::nullopt);
  host.stand(2, page("[]"), std::string("/sheets/habits"));
  EXPECT_EQ(host.control_path(1), std::optional<std::string>(""));
  EXPECT_EQ(host.control_path(2), std::optional<std::string>("/sheets/habits"));
  EXPECT_EQ(host.control_path(3), std::nullopt);
  host.let_go(2);
  EXPECT_EQ(host.control_path(2), std::nullopt);
}

}  // namespace
}  // namespace tavrin::boundary
