#include "core/client-protocol/account_opening.h"

#include <gtest/gtest.h>

#include "core/account-folder-name/account_folder_name.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

using testing::TempDir;
using testing::write_text;

struct OpeningFixture {
  runtime::testing::TestRuntime rt;
  TempDir dir;
  std::shared_ptr<RuntimeShared> shared;
  std::vector<std::string> observed;

  OpeningFixture() {
    RuntimeConfig config;
    config.data_folder = dir.path().string();
    config.folder_observer = [this](std::string path) { observed.push_back(std::move(path)); };
    shared = std::make_shared<RuntimeShared>(std::move(config), rt.handle());
  }
  std::filesystem::path account_folder(const std::string& id) const {
    return dir.path() / "client-protocol" / "accounts" / *account_folder_name::folder_name(id);
  }
  std::shared_ptr<AccountRuntime> open(const std::string& id) {
    return rt.run(open_account_runtime(shared, id, AccountRequestContext{}, true, DistributionPorts{}));
  }
};

TEST(AccountOpening, ReadsStoredScopeAndWiresTheAccount) {
  OpeningFixture f;
  write_text(f.account_folder("alice") / "cache" / "values.json",
             R"({"account.state":{"user_id":"alice","account_rev":3},)"
             R"("account.submissions":[{"kind":"display_name","target":"t1","value":"A"},)"
             R"({"kind":"nickname","target":"t2","value":"B"},7,)"
             R"({"kind":"birthday","target":"t3","value":"2000-01-01"}]})");
  auto account = f.open("alice");
  ASSERT_TRUE(account && account->parts());
  const AccountParts& parts = *account->parts();
  ASSERT_TRUE(parts.stored.answer.has_value());
  ASSERT_EQ(parts.stored.submissions.size(), 2u);
  EXPECT_EQ(parts.stored.submissions[0].target, "t1");
  EXPECT_EQ(parts.stored.submissions[1].kind, account_scope::SubmissionKind::birthday);
  const auto cache = f.account_folder("alice") / "cache";
  EXPECT_EQ(f.observed, std::vector<std::string>{cache.string()});
  EXPECT_EQ(parts.chat_files->folder, cache / "chat-files");
  EXPECT_EQ(parts.chat_files->budget, kChatFilesBudget);
  EXPECT_EQ(parts.chat_animations->folder, cache / "chat-animations");
  EXPECT_EQ(parts.chat_animations->budget, kChatAnimationsBudget);
  EXPECT_EQ(parts.link_preview_images, cache / "link-preview-images");

  // The mirror session heard of the opening first; then the distribution
  // carries a pushed item into the event seat and the mirror session.
  auto events = parts.event_seat->take();
  ASSERT_TRUE(events.has_value());
  auto budget = StreamBudget::create();
  ASSERT_TRUE(parts.stream_outlet->send(StreamItem{StreamEventItem{"sync", R"({"v":1,"rev":4})"}, budget->take(1)}));
  auto seated = f.rt.run([](runtime::UnboundedReceiver<SeatedAccountEvent>& receiver) -> runtime::Async<SeatedAccountEvent> {
    auto next = co_await receiver.recv();
    co_return std::move(*next);
  }(*events));
  EXPECT_TRUE(seated.event == AccountEvent{EventSync{4}});
  auto first = parts.mirror_inputs->try_recv();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(std::holds_alternative<MirrorAccountOpened>(*first));
  EXPECT_EQ(std::get<MirrorAccountOpened>(*first).account_id, "alice");
  EXPECT_TRUE(std::get<MirrorAccountOpened>(*first).flag);
  auto second = parts.mirror_inputs->try_recv();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<MirrorSyncRevision>(*second));
}

TEST(AccountOpening, ForeignStateFolderlessIdsAndSerials) {
  OpeningFixture f;
  write_text(f.account_folder("bob") / "cache" / "values.json",
             R"({"account.state":{"user_id":"alice"},"account.submissions":{"kind":"birthday"}})");
  auto bob = f.open("bob");
  EXPECT_FALSE(bob->parts()->stored.answer.has_value());
  EXPECT_TRUE(bob->parts()->stored.submissions.empty());

  // An id that names no folder opens fully, keeping nothing on disk.
  auto odd = f.open("not/a folder");
  ASSERT_TRUE(odd && odd->parts());
  EXPECT_FALSE(odd->parts()->files.folder.has_value());
  EXPECT_FALSE(odd->parts()->chat_files->folder.has_value());
  EXPECT_FALSE(odd->parts()->link_preview_images.has_value());
  EXPECT_EQ(odd->tasks().size(), 1u);

  auto third = f.open("bob");
  EXPECT_EQ(odd->parts()->serial, bob->parts()->serial + 1);
  EXPECT_EQ(third->parts()->serial, bob->parts()->serial + 2);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
