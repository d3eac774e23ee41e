#include "core/app-binding/app_core/agent_page_picture_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/picture_store.h"
#include "core/app-binding/testing/binding_fakes.h"
#include "core/app-binding/testing/picture_fakes.h"
#include "core/base/json_text.h"
#include "core/runtime/clock.h"

namespace tavrin::app_core {
namespace {

using app_binding::KernelDelivery;
using app_binding::KernelLink;
using app_binding::KernelUiThreadPoster;
using app_binding::PictureStore;
namespace fakes = app_binding::testing;

json::JsonValue page(std::string_view text) {
  auto parsed = json::parse_text(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.has_value() ? *parsed : json::JsonValue();
}

// Block 0 a figure, block 1 a collection of three items, block 2 a prose
// block with no picture, block 3 a figure showing the first figure's picture
// again.
constexpr std::string_view kPage = R"([
  {"type": "figure", "media": "https://pics.test/a.png"},
  {"type": "collection", "items": [
    {"title": "one", "media": "https://pics.test/b.png"},
    {"title": "two", "media": "pictures/c.png"},
    {"title": "three"}]},
  {"type": "prose", "markdown": "words"},
  {"type": "figure", "media": "https://pics.test/a.png"}])";

class AgentPagePictureSets : public ::testing::Test {
 protected:
  void SetUp() override {
    made = PictureStore::create(std::make_shared<KernelUiThreadPoster>(KernelDelivery(link, ui)),
                                runtime::ManualClock::create(), nullptr, folders, "/data");
    made.store->attach({loader, nullptr, nullptr, nullptr, pages, nullptr});
  }

  std::shared_ptr<fakes::FakeUiThread> ui = std::make_shared<fakes::FakeUiThread>();
  std::shared_ptr<KernelLink> link = std::make_shared<KernelLink>(std::make_shared<fakes::FakeKernel>());
  std::shared_ptr<fakes::FakeFolderService> folders = std::make_shared<fakes::FakeFolderService>();
  std::shared_ptr<fakes::FakeLoader> loader = std::make_shared<fakes::FakeLoader>();
  std::shared_ptr<fakes::FakeAgentPages> pages = std::make_shared<fakes::FakeAgentPages>();
  PictureStore::Made made;
};

TEST_F(AgentPagePictureSets, APictureStandsOnlyAtThePlaceThePageNamesIt) {
  const AgentPagePictureSet set(page(kPage), made.store);
  EXPECT_EQ(set.size(), 4U);
  EXPECT_EQ(set.address_at({0, std::nullopt}), "https://pics.test/a.png");
  EXPECT_EQ(set.address_at({1, 1}), "pictures/c.png");
  EXPECT_EQ(set.address_at({1, 2}), std::nullopt);
  EXPECT_EQ(set.address_at({3, std::nullopt}), "https://pics.test/a.png");

  struct Case {
    std::string key;
    std::uint32_t block;
    std::optional<std::uint32_t> item;
    bool stands;
  };
  for (const auto& c : std::vector<Case>{
           {"https://pics.test/a.png", 0, std::nullopt, true},
           {"https://pics.test/a.png", 3, std::nullopt, true},   // named twice
           {"https://pics.test/a.png", 1, std::nullopt, false},  // not at that block
           {"https://pics.test/a.png", 0, 0, false},             // a block's picture has no item
           {"https://pics.test/b.png", 1, 0, true},
           {"https://pics.test/b.png", 1, std::nullopt, false},  // an item's picture needs its item
           {"https://pics.test/b.png", 1, 1, false},
           {"pictures/c.png", 1, 1, false},                      // no web address
           {"https://pics.test/z.png", 1, 2, false},             // not on the page
       }) {
    const auto stand = set.picture(c.key, c.block, c.item);
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(!stand->is_closed(), c.stands) << c.key << " at " << c.block;
    if (c.stands) {
      EXPECT_EQ(stand->key(), c.key);
      EXPECT_EQ(stand->picture_file("f")->file.path, c.key + "#f");
    }
  }
}

TEST_F(AgentPagePictureSets, NothingStandsOnceTheStoreIsDetachedOrGoneOrForAnythingButAPage) {
  const AgentPagePictureSet set(page(kPage), made.store);
  made.store->detach();
  EXPECT_TRUE(set.picture("https://pics.test/a.png", 0, std::nullopt)->is_closed());
  made.store->attach({loader, nullptr, nullptr, nullptr, pages, nullptr});
  EXPECT_FALSE(set.picture("https://pics.test/a.png", 0, std::nullopt)->is_closed());
  made = {};
  EXPECT_TRUE(set.picture("https://pics.test/a.png", 0, std::nullopt)->is_closed());

  for (const auto* text : {"{}", "null", "[]", R"([{"type": "figure"}, 3])"}) {
    const AgentPagePictureSet none(page(text), {});
    EXPECT_EQ(none.size(), 0U) << text;
    EXPECT_TRUE(none.picture("https://pics.test/a.png", 0, std::nullopt)->is_closed());
  }
}

}  // namespace
}  // namespace tavrin::app_core
