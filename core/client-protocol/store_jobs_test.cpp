#include "core/client-protocol/store_jobs.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/client-protocol/testing/temp_dir.h"

namespace tavrin::client_protocol::storage {
namespace {

using testing::names_in;
using testing::read_text;
using testing::set_mtime;
using testing::TempDir;
using testing::write_text;

std::int64_t mtime_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mtim.tv_sec;
}

TEST(StoreJobs, TouchFileUpdatesAnExistingFileOnly) {
  TempDir dir;
  EXPECT_EQ(touch_file(dir / "missing.png", 3), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.png"));
  write_text(dir / "seen.png", "x");
  set_mtime(dir / "seen.png", 1000);
  auto touched = touch_file(dir / "seen.png", 9);
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->tag, 9u);
  EXPECT_EQ(touched->path, dir / "seen.png");
  EXPECT_GT(mtime_of(dir / "seen.png"), 1000);
}

TEST(StoreJobs, StoreFileAndTrimKeepsTheNewestWithinTheBudget) {
  TempDir dir;
  const auto images = dir / "previews";
  std::filesystem::create_directories(images / "sub");
  // 70 sparse files of 1 MiB, oldest first, plus a folder and a link that are
  // neither counted nor removed.
  for (int i = 0; i < 70; ++i) {
    const auto path = images / ("img-" + std::to_string(100 + i));
    write_text(path, "");
    std::filesystem::resize_file(path, 1 << 20);
    set_mtime(path, 1000 + i);
  }
  std::filesystem::create_symlink(images / "img-100", images / "link");
  const std::vector<std::uint8_t> bytes(1024, 7);
  auto stored = store_file_and_trim(images / "fresh", 5, bytes, images);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->tag, 5u);
  std::uint64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(images)) {
    if (entry.is_regular_file() && !entry.is_symlink()) total += entry.file_size();
  }
  EXPECT_LE(total, kImageFolderBudget);
  EXPECT_FALSE(std::filesystem::exists(images / "img-100"));
  EXPECT_FALSE(std::filesystem::exists(images / "img-106"));
  EXPECT_TRUE(std::filesystem::exists(images / "img-107"));
  EXPECT_TRUE(std::filesystem::exists(images / "fresh"));
  EXPECT_TRUE(std::filesystem::is_symlink(images / "link"));
  EXPECT_TRUE(std::filesystem::is_directory(images / "sub"));

  // A failed write still trims, gives nothing and leaves no ".part" file.
  for (int i = 0; i < 3; ++i) {
    const auto path = images / ("late-" + std::to_string(i));
    write_text(path, "");
    std::filesystem::resize_file(path, 1 << 20);
  }
  write_text(images / "blocker", "");
  EXPECT_EQ(store_file_and_trim(images / "blocker/inner", 6, bytes, images), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(images / "img-107"));
  for (const auto& name : names_in(images)) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST(StoreJobs, RemoveTreeCountsAMissingFolderAsRemovedButStopAndRemoveDoesNot) {
  TempDir dir;
  EXPECT_TRUE(remove_tree(dir / "missing"));
  write_text(dir / "pictures/a/b", "x");
  EXPECT_TRUE(remove_tree(dir / "pictures"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pictures"));

  StopFlag flag;
  auto removed = stop_and_remove_tree(flag, dir / "missing");
  ASSERT_TRUE(removed);
  ASSERT_FALSE(*removed);
  EXPECT_TRUE(removed->error().not_found());
  EXPECT_TRUE(flag.is_stopped());
  EXPECT_FALSE(flag.run_unless_stopped([] { return 1; }));
  EXPECT_EQ(stop_and_remove_tree(std::nullopt, std::nullopt), std::nullopt);
}

TEST(StoreJobs, CreateFolderAndReportTellsTheObserverOnlyOnSuccess) {
  TempDir dir;
  std::vector<std::string> told;
  auto observer = [&](std::string path) { told.push_back(std::move(path)); };
  ASSERT_TRUE(create_folder_and_report(dir / "a/b", observer));
  ASSERT_TRUE(create_folder_and_report(dir / "a/b", observer));
  write_text(dir / "file", "x");
  EXPECT_FALSE(create_folder_and_report(dir / "file/c", observer));
  EXPECT_EQ(told, (std::vector<std::string>{(dir / "a/b").string(), (dir / "a/b").string()}));
}

TEST(StoreJobs, PruneOtherAccountCachesStaysInsideTheAccountsFolder) {
  TempDir dir;
  const auto accounts = dir / "accounts";
  write_text(accounts / "current/cache/x", "1");
  write_text(accounts / "current/values.json", "{}");
  write_text(accounts / "other/cache/deep/y", "2");
  write_text(accounts / "other/records.json", "{}");
  write_text(accounts / "plain-file", "3");
  // A link posing as an account folder: what it points to is not ours.
  write_text(dir / "elsewhere/cache/precious", "4");
  std::filesystem::create_symlink(dir / "elsewhere", accounts / "linked");
  // A "cache" that is itself a link goes, its target stays.
  write_text(dir / "target/kept", "5");
  std::filesystem::create_directories(accounts / "third");
  std::filesystem::create_symlink(dir / "target", accounts / "third/cache");

  prune_other_account_caches(accounts, std::string("current"));
  EXPECT_TRUE(std::filesystem::exists(accounts / "current/cache/x"));
  EXPECT_FALSE(std::filesystem::exists(accounts / "other/cache"));
  EXPECT_TRUE(std::filesystem::exists(accounts / "other/records.json"));
  EXPECT_FALSE(std::filesystem::exists(accounts / "third/cache"));
  EXPECT_EQ(read_text(dir / "target/kept"), "5");
  EXPECT_EQ(read_text(dir / "elsewhere/cache/precious"), "4");
  EXPECT_EQ(read_text(accounts / "plain-file"), "3");

  prune_other_account_caches(accounts, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(accounts / "current/cache"));
  EXPECT_TRUE(std::filesystem::exists(accounts / "current/values.json"));
  prune_other_account_caches(dir / "missing", std::nullopt);
}

TEST(StoreJobs, EmptyFolderRemovesFilesAndKeepsSubFolders) {
  TempDir dir;
  write_text(dir / "pending/a.json", "1");
  write_text(dir / "pending/sub/b.json", "2");
  write_text(dir / "outside", "3");
  std::filesystem::create_symlink(dir / "outside", dir / "pending/link");
  empty_folder(dir / "pending");
  EXPECT_EQ(names_in(dir / "pending"), std::vector<std::string>{"sub"});
  EXPECT_EQ(read_text(dir / "outside"), "3");
  empty_folder(dir / "missing");
}

TEST(StoreJobs, ListPendingReportsKeepsJsonFilesOldestFirstAndClearsTheRest) {
  TempDir dir;
  const auto pending = dir / "telemetry-pending";
  write_text(pending / "b.json", "B");
  write_text(pending / "a.json", "A");
  write_text(pending / "ab.json", "AB");
  write_text(pending / "old.json", "OLD");
  write_text(pending / ".json", "DOT");
  write_text(pending / "note.txt", "T");
  write_text(pending / "json", "J");
  write_text(pending / "bad\xff.json", "U");
  write_text(pending / "folder.json/x", "F");
  write_text(dir / "outside.json", "O");
  std::filesystem::create_symlink(dir / "outside.json", pending / "link.json");
  for (const char* name : {"b.json", "a.json", "ab.json", ".json"}) set_mtime(pending / name, 2000);
  set_mtime(pending / "old.json", 1000);

  const auto reports = list_pending_reports(pending);
  EXPECT_EQ(reports, (std::vector<PendingReport>{
                         {"old.json", "OLD"}, {".json", "DOT"}, {"a.json", "A"}, {"ab.json", "AB"}, {"b.json", "B"}}));
  EXPECT_EQ(names_in(pending), (std::vector<std::string>{".json", "a.json", "ab.json", "b.json", "folder.json",
                                                         "old.json"}));
  EXPECT_EQ(read_text(dir / "outside.json"), "O");
  EXPECT_TRUE(list_pending_reports(dir / "missing").empty());
  EXPECT_TRUE(write_file(pending / "c.json", std::vector<std::uint8_t>{'{', '}'}));
  EXPECT_EQ(read_text(pending / "c.json"), "{}");
}

class MemoryStore final : public KeyedValueStore {
 public:
  Expected<std::optional<std::string>> get(std::string_view key) override {
    if (fail_get) return fail("store_failed", "get");
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Expected<void> set(std::string_view key, std::string value) override {
    ++sets;
    if (fail_set) return fail("store_failed", "set");
    values[std::string(key)] = std::move(value);
    return {};
  }
  std::map<std::string, std::string> values;
  bool fail_get = false;
  bool fail_set = false;
  int sets = 0;
};

TEST(StoreJobs, LoadOrStoreDeviceId) {
  const std::string fresh = "11111111-2222-4333-8444-555555555555";
  const std::string stored = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
  struct Case {
    std::optional<std::string> value;
    std::string expected;
    bool writes;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, fresh, true},
           {R"({"device_id":")" + stored + "\"}", stored, false},
           {R"({"device_id":"not-a-uuid"})", fresh, true},
           {R"({"device_id":5})", fresh, true},
           {R"(["x"])", fresh, true},
           {"not json", fresh, true},
       }) {
    MemoryStore store;
    if (c.value) store.values[std::string(kDeviceIdKey)] = *c.value;
    auto id = load_or_store_device_id(store, fresh);
    ASSERT_TRUE(id) << c.value.value_or("(none)");
    EXPECT_EQ(*id, c.expected);
    EXPECT_EQ(store.sets, c.writes ? 1 : 0);
    if (c.writes) {
      EXPECT_EQ(store.values[std::string(kDeviceIdKey)], R"({"device_id":")" + fresh + "\"}");
    }
  }
  MemoryStore broken;
  broken.fail_get = true;
  EXPECT_FALSE(load_or_store_device_id(broken, fresh));
  MemoryStore read_only;
  read_only.fail_set = true;
  EXPECT_FALSE(load_or_store_device_id(read_only, fresh));
}

TEST(StoreJobs, WaitForStoreReply) {
  {
    auto [sender, receiver] = runtime::oneshot<int>();
    { auto dropped = std::move(sender); }
    EXPECT_TRUE(wait_for_store_reply(std::move(receiver)));
  }
  {
    auto [sender, receiver] = runtime::oneshot<int>();
    std::thread replier([s = std::move(sender)]() mutable { (void)std::move(s).send(1); });
    EXPECT_FALSE(wait_for_store_reply(std::move(receiver)));
    replier.join();
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::storage
