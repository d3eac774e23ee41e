#include "core/app-binding/picture_store.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "core/app-binding/testing/binding_fakes.h"
#include "core/app-binding/testing/picture_fakes.h"
#include "core/runtime/clock.h"

namespace tavrin::app_binding {
namespace {

using testing::FakeCharacter;
using testing::FakeContacts;
using testing::FakeFolderService;
using testing::FakeIconDrawer;
using testing::FakeKernel;
using testing::FakeLoader;
using testing::FakeSiteIcons;
using testing::FakeUiThread;
using testing::png_bytes;

const FolderState kWaiting{FolderState::Kind::Waiting, 0};
const FolderState kFailed{FolderState::Kind::Failed, 0};
FolderState ready(std::uint64_t handle) { return {FolderState::Kind::Ready, handle}; }

WantedPicture node(PictureReference reference, std::uint32_t side = 0) {
  return {std::make_shared<const PictureReference>(std::move(reference)), side};
}

class PictureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { make(nullptr); }

  void make(std::shared_ptr<MiniAppIconDrawer> drawer) {
    link = std::make_shared<KernelLink>(kernel);
    poster = std::make_shared<KernelUiThreadPoster>(KernelDelivery(link, ui));
    made = PictureStore::create(poster, clock, std::move(drawer), folders, "/data");
    store = made.store;
  }

  AccountPictureSources sources() {
    return {loader, character, site_icons, contacts, nullptr, nullptr};
  }

  // Runs the queued UI-thread jobs; returns the kernel inputs they made.
  std::vector<std::vector<PictureReference>> take_inputs() {
    kernel->picture_inputs.clear();
    ui->take();
    return kernel->picture_inputs;
  }

  std::shared_ptr<FakeUiThread> ui = std::make_shared<FakeUiThread>();
  std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
  std::shared_ptr<KernelLink> link;
  std::shared_ptr<UiThreadPoster> poster;
  std::shared_ptr<runtime::ManualClock> clock = runtime::ManualClock::create();
  std::shared_ptr<FakeFolderService> folders = std::make_shared<FakeFolderService>();
  std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
  std::shared_ptr<FakeCharacter> character = std::make_shared<FakeCharacter>();
  std::shared_ptr<FakeSiteIcons> site_icons = std::make_shared<FakeSiteIcons>();
  std::shared_ptr<FakeContacts> contacts = std::make_shared<FakeContacts>();
  PictureStore::Made made;
  std::shared_ptr<PictureStore> store;
};

TEST_F(PictureStoreTest, RegistersWithTheImagesFolderAndHoldsTheRegistrationWeakly) {
  EXPECT_EQ(folders->folder, "/data/images");
  EXPECT_EQ(folders->listener.lock(), store);
  const FolderPictureRef picture{"a", std::nullopt, "s"};
  folders->registration->states[picture] = ready(1);
  made.registration.reset();
  folders->registration.reset();
  // With the registration gone, folder pictures are known to no source.
  EXPECT_EQ(store->state_of(picture, 0), PictureAnswer::none());
}

TEST_F(PictureStoreTest, FolderPicturesKeepTheirNumberAcrossDetachAndReattachAndTheFirstIsOne) {
  const FolderPictureRef picture{"id-1", std::pair<std::string, std::string>{"x", "y"}, "chat:1"};
  folders->registration->states[picture] = kWaiting;
  EXPECT_EQ(store->state_of(picture, 0), PictureAnswer::waiting());
  folders->registration->states[picture] = ready(9);
  EXPECT_EQ(store->state_of(picture, 0), PictureAnswer::ready(1));
  EXPECT_EQ(store->state_of(picture, 64), PictureAnswer::ready(1));
  store->attach(sources());
  store->detach();
  store->attach(sources());
  EXPECT_EQ(store->state_of(picture, 0), PictureAnswer::ready(1));
  // Detached, a folder picture is still answered.
  store->detach();
  EXPECT_EQ(store->state_of(picture, 0), PictureAnswer::ready(1));
  folders->registration->states[picture] = kFailed;
  EXPECT_EQ(store->state_of(picture, 0), PictureAnswer::failed());
}

TEST_F(PictureStoreTest, NumbersAreNeverGivenTwiceAcrossTablesAndAttaches) {
  store->attach(sources());
  std::set<std::uint64_t> given;
  const auto give = [&given](PictureAnswer answer) {
    ASSERT_EQ(answer.kind, PictureAnswer::Kind::Ready);
    EXPECT_TRUE(given.insert(answer.number).second) << answer.number;
  };
  for (int i = 0; i < 3; ++i) {
    const FolderPictureRef picture{"f" + std::to_string(i), std::nullopt, "s"};
    folders->registration->states[picture] = ready(100 + i);
    give(store->state_of(picture, 0));
    loader->states["https://x.test/" + std::to_string(i)] = ready(200 + i);
    give(store->state_of(PictureReference{"https://x.test/" + std::to_string(i)}, 0));
    store->detach();
    store->attach(sources());
  }
  contacts->listener({{"c1", "p1", png_bytes(1)}});
  EXPECT_TRUE(given.insert(*store->contact_number("c1")).second);
  EXPECT_EQ(*given.rbegin(), given.size());
}

TEST_F(PictureStoreTest, ContactsKeepTheirNumberUntilTheirPictureTextChanges) {
  store->attach(sources());
  contacts->listener({{"c1", "p1", png_bytes(1)}, {"c2", "q1", png_bytes(2)}});
  const auto c1 = *store->contact_number("c1");
  const auto c2 = *store->contact_number("c2");
  contacts->listener({{"c1", "p1", png_bytes(1)}, {"c2", "q2", png_bytes(3)}});
  EXPECT_EQ(*store->contact_number("c1"), c1);
  const auto c2_new = *store->contact_number("c2");
  EXPECT_NE(c2_new, c2);
  EXPECT_GT(c2_new, c1);
  // The old number is answered no more; the new one gives the new bytes.
  EXPECT_FALSE(store->held_file(c2).has_value());
  const auto held = store->held_file(c2_new);
  ASSERT_TRUE(held.has_value());
  const auto& bytes = std::get<std::shared_ptr<const std::vector<std::uint8_t>>>(held->content);
  EXPECT_EQ(bytes->back(), 3);
}

TEST_F(PictureStoreTest, IssueAttachmentsAnswerByTheirPictureAndKeepTheirNumber) {
  auto issues = std::make_shared<testing::FakeIssueAttachments>();
  auto with_issues = sources();
  with_issues.issue_attachments = issues;
  store->attach(with_issues);
  store->wanted({node(PictureReference{"issue_attachments_queue/a"}), node(PictureReference{"issue_attachments_queue/b"})});
  take_inputs();
  issues->listener({{"a", "pa", png_bytes(1)}, {"b", "", std::nullopt}});
  const auto a = store->state_of(PictureReference{"issue_attachments_queue/a"}, 0);
  EXPECT_EQ(a.kind, PictureAnswer::Kind::Ready);
  EXPECT_EQ(store->state_of(PictureReference{"issue_attachments_queue/b"}, 0), PictureAnswer::failed());
  EXPECT_EQ(store->state_of(PictureReference{"issue_attachments_queue/c"}, 0), PictureAnswer::none());
  EXPECT_EQ(take_inputs().at(0).size(), 2u);
  // Reported again unchanged: same number, nothing published; dropped: none.
  issues->listener({{"a", "pa", png_bytes(1)}});
  EXPECT_EQ(store->state_of(PictureReference{"issue_attachments_queue/a"}, 0), a);
  EXPECT_EQ(store->state_of(PictureReference{"issue_attachments_queue/b"}, 0), PictureAnswer::none());
  EXPECT_EQ(take_inputs().at(0), std::vector<PictureReference>{PictureReference{"issue_attachments_queue/b"}});
  store->detach();
  EXPECT_EQ(store->state_of(PictureReference{"issue_attachments_queue/a"}, 0), PictureAnswer::none());
  EXPECT_FALSE(store->held_file(a.number).has_value());
}

TEST_F(PictureStoreTest, StateOfByKindWhileDetachedAndAttached) {
  struct Case {
    std::string reference;
    PictureAnswer detached;
    PictureAnswer attached;
  };
  loader->states["https://a.test/p.png"] = kWaiting;
  loader->states["0123abcd-0123-4567-89AB-0123456789ab"] = kFailed;
  const std::vector<Case> cases = {
      {"character_avatar", PictureAnswer::none(), PictureAnswer::waiting()},
      {"site_icon/example.com", PictureAnswer::none(), PictureAnswer::none()},
      {"https://a.test/p.png", PictureAnswer::none(), PictureAnswer::waiting()},
      {"0123abcd-0123-4567-89AB-0123456789ab", PictureAnswer::none(), PictureAnswer::failed()},
      {"issue_attachments_queue/1", PictureAnswer::none(), PictureAnswer::none()},
      {"profile_avatar", PictureAnswer::none(), PictureAnswer::none()},
      {"attachments_queue/1", PictureAnswer::none(), PictureAnswer::none()},
      {"contact_thumbnail/1", PictureAnswer::none(), PictureAnswer::none()},
      {"screenshot_capture", PictureAnswer::none(), PictureAnswer::none()},
      {"mini_app_icon/notes", PictureAnswer::none(), PictureAnswer::none()},
      {"nothing-known", PictureAnswer::none(), PictureAnswer::none()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store->state_of(PictureReference{c.reference}, 32), c.detached) << c.reference;
  }
  store->attach(sources());
  for (const auto& c : cases) {
    EXPECT_EQ(store->state_of(PictureReference{c.reference}, 32), c.attached) << c.reference;
  }
}

TEST_F(PictureStoreTest, AWebPictureHandleKeepsItsNumberAndANewHandleGetsANewOne) {
  store->attach(sources());
  const PictureReference web{"https://a.test/p.png"};
  loader->states["https://a.test/p.png"] = ready(5);
  const auto first = store->state_of(web, 0);
  EXPECT_EQ(store->state_of(web, 0), first);
  loader->states["https://a.test/p.png"] = ready(6);
  const auto changed = store->state_of(web, 0);
  EXPECT_EQ(changed.kind, PictureAnswer::Kind::Ready);
  EXPECT_NE(changed.number, first.number);
  const auto held = store->held_file(changed.number);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->format, 2);
  EXPECT_EQ(std::get<std::shared_ptr<HeldPictureFile>>(held->content)->file().path, "/data/loaded/6");
  // Detached, the loader's pictures are not given out.
  store->detach();
  EXPECT_FALSE(store->held_file(changed.number).has_value());
}

// Ports that answer synchronously and call back into the store while they
// answer: the store asks them with its lock released, so nothing deadlocks.
TEST_F(PictureStoreTest, SynchronousPortsMayCallBackIntoTheStore) {
  class ReentrantFolder final : public ImageFolderRegistration {
   public:
    FolderState state(const FolderPictureRef& picture) override {
      if (auto held = store.lock()) held->folder_changed({picture});
      return {FolderState::Kind::Ready, 3};
    }
    std::optional<FilePicture> picture_file(const FolderPictureRef&) override { return std::nullopt; }
    void unreadable(const FolderPictureRef&) override {}
    std::weak_ptr<PictureStore> store;
  };
  class ReentrantLoader final : public AccountPictureLoader {
   public:
    void want(LoaderWants) override {}
    FolderState state(const std::string&) override {
      if (auto held = store.lock()) (void)held->contact_number("someone");
      return {FolderState::Kind::Ready, 8};
    }
    std::optional<FilePicture> picture_file(std::uint64_t) override { return std::nullopt; }
    void unreadable(const std::string&) override {}
    void listen(std::function<void(std::vector<std::string>)>) override {}
    std::weak_ptr<PictureStore> store;
  };
  class ReentrantPages final : public AgentPagePictureSource {
   public:
    AgentPageState page_state(const std::string&) override {
      if (auto held = store.lock()) (void)held->contact_number("someone");
      return {};
    }
    std::optional<FilePicture> picture_file(const std::string&, const std::string&) override { return std::nullopt; }
    std::weak_ptr<PictureStore> store;
  };
  auto folder = std::make_shared<ReentrantFolder>();
  auto reentrant_loader = std::make_shared<ReentrantLoader>();
  auto pages = std::make_shared<ReentrantPages>();
  struct Service final : ImageFolderService {
    std::shared_ptr<ImageFolderRegistration> register_listener(std::string,
                                                               std::weak_ptr<ImageFolderListener>) override {
      return registration;
    }
    std::shared_ptr<ImageFolderRegistration> registration;
  };
  auto reentrant_service = std::make_shared<Service>();
  reentrant_service->registration = folder;
  auto built = PictureStore::create(poster, clock, nullptr, reentrant_service, "/data");
  folder->store = built.store;
  reentrant_loader->store = built.store;
  pages->store = built.store;
  built.store->attach({reentrant_loader, nullptr, nullptr, nullptr, pages, nullptr});

  const FolderPictureRef picture{"id", std::nullopt, "s"};
  EXPECT_EQ(built.store->state_of(picture, 0).kind, PictureAnswer::Kind::Ready);
  EXPECT_EQ(built.store->state_of(PictureReference{"https://a.test/p.png"}, 0).kind, PictureAnswer::Kind::Ready);
  const auto stand = PictureStore::stand_pictures(built.store, "https://a.test/page");
  EXPECT_NE(stand, nullptr);
}

using PictureStoreDeathTest = PictureStoreTest;

// The picture port belongs to the UI thread that built the store.
TEST_F(PictureStoreDeathTest, ThePicturePortOnAnotherThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([&] { (void)store->state_of(PictureReference{"character_avatar"}, 0); }).join(),
               "the core takes PictureStore::state_of on the thread that started it: PictureStore belongs to thread");
  EXPECT_DEATH(std::thread([&] { store->unreadable(1); }).join(),
               "the core takes PictureStore::unreadable on the thread that started it");
}

TEST_F(PictureStoreTest, HeldFileOfAFolderPictureHoldsItsFile) {
  const FolderPictureRef picture{"id", std::nullopt, "s"};
  folders->registration->states[picture] = ready(1);
  const auto number = store->state_of(picture, 0).number;
  std::weak_ptr<const void> hold = folders->registration->hold;
  auto held = store->held_file(number);
  folders->registration->hold.reset();
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->format, 1);
  EXPECT_FALSE(hold.expired());
  EXPECT_EQ(HeldPictureFile::text(), "HeldPictureFile");
  held.reset();
  EXPECT_TRUE(hold.expired());
  EXPECT_FALSE(store->held_file(number + 1).has_value());
}

TEST_F(PictureStoreTest, TwoPublishesBeforeTheUiThreadRunsMakeOneFlushInSetOrder) {
  const FolderPictureRef a{"a", std::nullopt, "s"};
  const FolderPictureRef b{"b", std::nullopt, "s"};
  store->wanted({node(b), node(a)});
  store->folder_changed({b, a});
  store->folder_changed({a, FolderPictureRef{"unwanted", std::nullopt, "s"}});
  EXPECT_EQ(ui->queued(), 1u);
  const auto inputs = take_inputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0], (std::vector<PictureReference>{a, b}));
  // After the flush the flag is clear again: the next publish queues again.
  store->folder_changed({a});
  EXPECT_EQ(ui->queued(), 1u);
}

TEST_F(PictureStoreTest, TheChangeSetOrdersFolderPicturesFirstThenTextsBytewise) {
  const FolderPictureRef no_pair{"id", std::nullopt, "z"};
  const FolderPictureRef with_pair{"id", std::pair<std::string, std::string>{"a", "b"}, "a"};
  loader->states["https://b.test"] = kWaiting;
  store->attach(sources());
  store->wanted({node(PictureReference{"https://b.test"}), node(PictureReference{"https://b.test/x"}),
                 node(with_pair), node(no_pair), node(PictureReference{"character_avatar"})});
  take_inputs();
  store->folder_changed({with_pair, no_pair});
  store->detach();
  const auto inputs = take_inputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0], (std::vector<PictureReference>{no_pair, with_pair, PictureReference{"character_avatar"},
                                                      PictureReference{"https://b.test"},
                                                      PictureReference{"https://b.test/x"}}));
}

TEST_F(PictureStoreTest, LoaderIsToldItsWantedSetOnlyWhenItChanges) {
  store->attach(sources());
  ASSERT_EQ(loader->wants.size(), 1u);
  EXPECT_TRUE(loader->wants[0].empty());
  store->wanted({node(PictureReference{"https://a.test/1"}), node(PictureReference{"attachments/9"})});
  store->wanted({node(PictureReference{"attachments/9"}), node(PictureReference{"https://a.test/1"}, 40)});
  ASSERT_EQ(loader->wants.size(), 2u);
  EXPECT_EQ(loader->wants[1], (LoaderWants{{LoaderItem::Kind::WebPicture, "https://a.test/1"},
                                           {LoaderItem::Kind::StoredPicture, "attachments/9"}}));
}

TEST_F(PictureStoreTest, LateCompletionsOfAnOlderAttachChangeNothingAndPublishNothing) {
  enum class Then { detach, reattach };
  for (const Then then : {Then::detach, Then::reattach}) {
    SCOPED_TRACE(then == Then::detach ? "detach" : "reattach");
    auto sites = std::make_shared<FakeSiteIcons>();
    auto old_character = std::make_shared<FakeCharacter>();
    auto old_loader = std::make_shared<FakeLoader>();
    store->wanted({node(PictureReference{"site_icon/example.com"}), node(PictureReference{"character_avatar"}, 32),
                   node(PictureReference{"https://a.test/1"})});
    store->attach({old_loader, old_character, sites, nullptr, nullptr, nullptr});
    ASSERT_EQ(sites->loads.size(), 1u);
    old_character->listener(NamedLook{1, 2, 3});
    ASSERT_EQ(old_character->draws.size(), 1u);
    auto old_look_listener = old_character->listener;
    auto old_addresses = old_loader->listener;
    if (then == Then::detach) {
      store->detach();
    } else {
      store->attach(sources());
    }
    take_inputs();
    sites->loads[0].second({SiteIconLoad::Kind::Icon, "icon-1", png_bytes(1)});
    old_character->draws[0].done(png_bytes(2));
    old_look_listener(NamedLook{4, 5, 6});
    old_addresses({"https://a.test/1"});
    EXPECT_EQ(ui->queued(), 0u);
    EXPECT_EQ(store->state_of(PictureReference{"site_icon/example.com"}, 0).kind,
              then == Then::detach ? PictureAnswer::Kind::None : PictureAnswer::Kind::Waiting);
    EXPECT_NE(store->state_of(PictureReference{"character_avatar"}, 32).kind, PictureAnswer::Kind::Ready);
    store->detach();
    take_inputs();
  }
}

TEST_F(PictureStoreTest, CallbacksOfAStoreThatIsGoneDoNothing) {
  store->attach(sources());
  store->wanted({node(PictureReference{"site_icon/example.com"})});
  ASSERT_EQ(site_icons->loads.size(), 1u);
  std::weak_ptr<PictureStore> watch = store;
  store.reset();
  made.store.reset();
  EXPECT_TRUE(watch.expired());
  site_icons->loads[0].second({SiteIconLoad::Kind::Icon, "icon", png_bytes(1)});
  contacts->listener({{"c", "p", png_bytes(1)}});
}

TEST_F(PictureStoreTest, SiteIconsLoadOncePerHostAndAnswerByLoad) {
  store->attach(sources());
  store->wanted({node(PictureReference{"site_icon/example.com"}), node(PictureReference{"vault_login_icon/example.com"}),
                 node(PictureReference{"site_icon/none.test"}), node(PictureReference{"site_icon/bad.test"})});
  ASSERT_EQ(site_icons->loads.size(), 3u);
  take_inputs();
  for (auto& [host, done] : site_icons->loads) {
    if (host == "example.com") done({SiteIconLoad::Kind::Icon, "icon-1", png_bytes(1)});
    if (host == "none.test") done({SiteIconLoad::Kind::NoIcon, {}, {}});
    if (host == "bad.test") done({SiteIconLoad::Kind::Failed, {}, {}});
  }
  const auto inputs = take_inputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].size(), 4u);
  const auto icon = store->state_of(PictureReference{"vault_login_icon/example.com"}, 0);
  EXPECT_EQ(icon.kind, PictureAnswer::Kind::Ready);
  EXPECT_EQ(store->state_of(PictureReference{"site_icon/example.com"}, 0), icon);
  EXPECT_EQ(store->state_of(PictureReference{"site_icon/none.test"}, 0), PictureAnswer::none());
  EXPECT_EQ(store->state_of(PictureReference{"site_icon/bad.test"}, 0), PictureAnswer::failed());
  EXPECT_EQ(store->state_of(PictureReference{"site_icon/other.test"}, 0), PictureAnswer::none());
  // The desktop failing to read the icon marks it failed and tells the kernel.
  store->unreadable(icon.number);
  EXPECT_EQ(store->state_of(PictureReference{"site_icon/example.com"}, 0), PictureAnswer::failed());
  EXPECT_EQ(take_inputs().size(), 1u);
}

TEST_F(PictureStoreTest, UnreadableGoesToTheSourceOfFolderAndLoaderPictures) {
  const FolderPictureRef picture{"id", std::nullopt, "s"};
  folders->registration->states[picture] = ready(1);
  const auto folder_number = store->state_of(picture, 0).number;
  store->unreadable(folder_number);
  EXPECT_EQ(folders->registration->unreadables, std::vector<FolderPictureRef>{picture});
  store->attach(sources());
  loader->states["https://a.test/p"] = ready(3);
  const auto web_number = store->state_of(PictureReference{"https://a.test/p"}, 0).number;
  store->unreadable(web_number);
  EXPECT_EQ(loader->unreadables, std::vector<std::string>{"https://a.test/p"});
  store->unreadable(web_number + 100);  // never given: nothing happens
  EXPECT_EQ(ui->queued(), 0u);
}

TEST_F(PictureStoreTest, CharacterAvatarIsDrawnPerSideAndAnEqualLookChangesNothing) {
  store->attach(sources());
  store->wanted({node(PictureReference{"character_avatar"}, 48)});
  EXPECT_TRUE(character->draws.empty());  // no look yet
  character->listener(NamedLook{255, 1, 1});
  ASSERT_EQ(character->draws.size(), 1u);
  EXPECT_EQ(character->draws[0].side, 48u);
  EXPECT_EQ(store->state_of(PictureReference{"character_avatar"}, 0), PictureAnswer::waiting());
  character->draws[0].done(png_bytes(1));
  const auto drawn = store->state_of(PictureReference{"character_avatar"}, 48);
  EXPECT_EQ(drawn.kind, PictureAnswer::Kind::Ready);
  take_inputs();
  // Another look without a glyph is the same look, whatever its other indices.
  character->listener(NamedLook{255, 9, 9});
  EXPECT_EQ(character->draws.size(), 1u);
  EXPECT_EQ(ui->queued(), 0u);
  EXPECT_EQ(store->state_of(PictureReference{"character_avatar"}, 48), drawn);
  // A different look redraws; a drawing of the old look that ends late is dropped.
  character->listener(ColouredLook{0x112233});
  ASSERT_EQ(character->draws.size(), 2u);
  EXPECT_EQ(store->state_of(PictureReference{"character_avatar"}, 48), PictureAnswer::waiting());
  EXPECT_FALSE(store->held_file(drawn.number).has_value());
  character->draws[0].done(png_bytes(3));
  EXPECT_EQ(store->state_of(PictureReference{"character_avatar"}, 48), PictureAnswer::waiting());
  character->draws[1].done(png_bytes(4));
  const auto redrawn = store->state_of(PictureReference{"character_avatar"}, 48);
  EXPECT_EQ(redrawn.kind, PictureAnswer::Kind::Ready);
  EXPECT_GT(redrawn.number, drawn.number);
}

TEST(FigureLooks, Equality) {
  struct Case {
    FigureLook a;
    FigureLook b;
    bool same;
  };
  const std::vector<Case> cases = {
      {NamedLook{255, 1, 2}, NamedLook{255, 3, 4}, true},
      {NamedLook{1, 2, 3}, NamedLook{1, 2, 3}, true},
      {NamedLook{1, 2, 3}, NamedLook{1, 2, 4}, false},
      {NamedLook{255, 2, 3}, NamedLook{1, 2, 3}, false},
      {ColouredLook{0x010203}, ColouredLook{0x010203}, true},
      {ColouredLook{0x010203}, ColouredLook{0x010204}, false},
      {PreparedLook{"a"}, PreparedLook{"a"}, true},
      {PreparedLook{"a"}, PreparedLook{"b"}, false},
      {ColouredLook{0}, PreparedLook{""}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(same_look(cases[i].a, cases[i].b), cases[i].same) << i;
    EXPECT_EQ(same_look(cases[i].b, cases[i].a), cases[i].same) << i;
  }
}

class MiniAppIconTest : public PictureStoreTest {
 protected:
  void SetUp() override { make(drawer); }
  std::shared_ptr<FakeIconDrawer> drawer = std::make_shared<FakeIconDrawer>();
};

TEST_F(MiniAppIconTest, BeforeTheBrightnessIsToldIconsWaitAndNoneIsDrawn) {
  store->attach(sources());
  loader->states["https://icons.test/ready.png"] = ready(11);
  store->mini_apps_listed({{"notes", std::nullopt, "notes-light", "notes-dark"},
                           {"maps", "https://icons.test/ready.png", "maps-light", "maps-dark"}});
  store->wanted({node(PictureReference{"mini_app_icon/notes"}, 24), node(PictureReference{"mini_app_icon/maps"}, 24)});
  EXPECT_EQ(store->state_of(PictureReference{"mini_app_icon/notes"}, 24), PictureAnswer::waiting());
  EXPECT_EQ(store->state_of(PictureReference{"mini_app_icon/maps"}, 24).kind, PictureAnswer::Kind::Ready);
  EXPECT_EQ(store->state_of(PictureReference{"mini_app_icon/unlisted"}, 24), PictureAnswer::none());
  EXPECT_TRUE(drawer->draws.empty());
  // The icon text of a wanted mini app is part of the loader's set.
  EXPECT_TRUE(loader->wants.back().contains({LoaderItem::Kind::WebPicture, "https://icons.test/ready.png"}));

  take_inputs();
  store->set_brightness(true);
  ASSERT_EQ(drawer->draws.size(), 2u);
  EXPECT_EQ(drawer->draws[0].variant, "maps-dark");
  EXPECT_EQ(drawer->draws[1].variant, "notes-dark");
  EXPECT_EQ(take_inputs().size(), 1u);
  store->set_brightness(true);  // unchanged: nothing
  EXPECT_EQ(ui->queued(), 0u);
  drawer->draws[1].done(png_bytes(1));
  const auto icon = store->state_of(PictureReference{"mini_app_icon/notes"}, 24);
  EXPECT_EQ(icon.kind, PictureAnswer::Kind::Ready);
  EXPECT_EQ(store->state_of(PictureReference{"mini_app_icon/notes"}, 0), PictureAnswer::waiting());
  EXPECT_EQ(take_inputs()[0], std::vector<PictureReference>{PictureReference{"mini_app_icon/notes"}});
  // The same drawing again changes nothing.
  drawer->draws[1].done(png_bytes(1));
  EXPECT_EQ(ui->queued(), 0u);
  // Unreadable marks the icon failed and publishes it, also while detached.
  store->detach();
  take_inputs();
  store->unreadable(icon.number);
  EXPECT_EQ(store->state_of(PictureReference{"mini_app_icon/notes"}, 24), PictureAnswer::failed());
  EXPECT_EQ(take_inputs().size(), 1u);
}

TEST_F(PictureStoreTest, WithoutIconDrawingAMiniAppWithoutAReadyIconAnswersNone) {
  store->mini_apps_listed({{"notes", std::nullopt, "l", "d"}});
  store->set_brightness(false);
  EXPECT_EQ(store->state_of(PictureReference{"mini_app_icon/notes"}, 24), PictureAnswer::none());
}

TEST_F(PictureStoreTest, PublishesFromManyThreadsJoinOneFlushWithoutLosingChanges) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<WantedPicture> nodes;
  std::vector<std::vector<FolderPictureRef>> batches(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      FolderPictureRef picture{std::to_string(t) + "-" + std::to_string(i), std::nullopt, "s"};
      nodes.push_back(node(picture));
      batches[t].push_back(picture);
    }
  }
  store->wanted(nodes);
  std::latch start(kThreads + 1);
  std::vector<std::thread> threads;
  std::size_t seen = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (const auto& picture : batches[t]) store->folder_changed({picture});
    });
  }
  start.arrive_and_wait();
  for (int round = 0; round < 20; ++round) {
    for (const auto& input : take_inputs()) seen += input.size();
  }
  for (auto& thread : threads) thread.join();
  for (const auto& input : take_inputs()) seen += input.size();
  // Each reference was published once: it reaches the kernel exactly once.
  EXPECT_EQ(seen, static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(ui->queued(), 0u);
}

}  // namespace
}  // namespace tavrin::app_binding
